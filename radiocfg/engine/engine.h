// The radio engine: command set, timer-driven sequencer, receive handler and
// field mapping. Runs on the GUI thread only; talks to the window through
// FormView and to the port through SerialLink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands.h"
#include "field_mapping.h"
#include "form_view.h"
#include "serial_link.h"

namespace radiocfg {

class Engine;

// The bytes of a parameter write, each checked against what its field shows.
struct ParamWrite {
  std::uint8_t channel = 0;
  std::uint32_t address = 0;
  std::uint8_t airRate = 0;
  std::uint8_t power = 0;
  std::uint8_t voxSquelch = 0;
  std::uint8_t hold = 0;
  std::uint8_t serial = 0;
};

// What the production page plugs into the engine: the test-mode replies, the
// entry handshake and the adjustment send of the timer. The defaults do what
// the engine can do alone (nothing for the replies, the plain set-adjustment
// request for the send).
class CalibrationHooks {
 public:
  virtual ~CalibrationHooks() = default;
  virtual void ApplyLevelStored(Engine& engine, int value);
  virtual void ApplyLevel(Engine& engine, int value);
  // slider 1..7 (TrackBar1..TrackBar7)
  virtual void ApplyAdjustment(Engine& engine, int slider, int value);
  // A block starting with 0x06 (not a valid frame) while CalEntryPending.
  virtual void HandleTestModeAck(Engine& engine);
  // Timer step of OpSendAdjustment. A SerialFailure thrown here makes the
  // step run again at the next tick.
  virtual void SendAdjustment(Engine& engine);
};

class Engine {
 public:
  // CurrentOp codes.
  enum : std::uint8_t {
    OpNone = 0,
    OpReadParams = 1,
    OpWriteParams = 2,
    OpReadChannels = 3,
    OpWriteChannels = 4,
    OpTestEntryWait = 5,
    OpSendAdjustment = 6,
    OpSendTestPoint = 7,
  };
  static constexpr int kRxMax = 1023;

  Engine(FormView& view, SerialLink& link);

  // nullptr = the defaults of CalibrationHooks. Not owned.
  void SetCalibrationHooks(CalibrationHooks* hooks);

  // Radio buttons of the parameter page.
  void Button7Click();  // find radio
  void Button2Click();  // read parameters
  void Button3Click();  // write parameters
  void Button5Click();  // read channels
  void Button4Click();  // write channels

  // Status when the device went away while the port was open.
  static constexpr const char* kLineLost = "串口已断开!";

  // Every 500 ms. A failed search write is rethrown (SerialFailure) after the
  // rest of the tick has run, for the window's error report.
  void Timer1Timer();
  void OnCommReceive(int port);  // one receive notification

  // Starts operation `op` (CurrentOp = op, StepCount = 0). The button of an
  // operation it replaces is enabled again. The production page uses it for
  // operations 5..7.
  void StartOperation(std::uint8_t op);
  // Ends the running operation without completing it (its button is enabled).
  void CancelOperation();

  // Writes n bytes through the link and logs "<- " + hex. Throws
  // SerialFailure (nothing logged then).
  void SendFrame(const std::uint8_t* data, std::size_t n);
  // One classified reply onto the screen and the state.
  void ApplyReply(const Reply& reply);
  // The plain set-adjustment request for SliderNo, TestPoint, SliderPos.
  void SendAdjustmentRequest();

  FormView& view() { return view_; }
  SerialLink& link() { return link_; }

  // Engine state, all zero at construction.
  std::array<std::uint8_t, 1024> RxBlock{};
  std::int32_t RxCount = 0;
  bool FindActive = false;
  bool RadioFound = false;
  // Search attempts have their own counter so that a search and an operation
  // running in the same ticks both make all their steps.
  std::int16_t FindStep = 0;
  std::int16_t StepCount = 0;
  std::uint8_t CurrentOp = 0;
  std::uint8_t LastParamCmd = 0;
  std::uint8_t TestPoint = 0;
  std::uint8_t LevelRow = 0;
  std::int32_t SliderNo = 0;
  std::int32_t SliderPos = 0;
  bool SliderHold = false;
  bool CalEntryPending = false;
  std::int32_t AckCount = 0;
  bool TxTestUsed = false;
  // Replies classified since the running operation started: an operation
  // that heard none ends with a no-answer status instead of its completion.
  std::int32_t OpReplies = 0;
  // A write sends the values its button found: an edit made while it runs
  // changes neither what goes out nor when the write stops. WriteRefusal
  // says why those values cannot be sent ("" when they can); the write then
  // stops before its first frame.
  ParamWrite WriteValues{};
  std::array<std::uint16_t, 16> ChannelCodes{};
  std::string WriteRefusal;
  // The write step answered by the bare accept/refuse frame whose request
  // went out last (parameters 1, 2, 3, 6; channels 1..8), and one bit per
  // step the radio refused: a write the radio refused in part does not end
  // with its completion text.
  int LastWriteStep = 0;
  std::uint32_t RefusedSteps = 0;
  // What the radio said since the last operation started (also after it
  // ended, until the next one): refusals are the write-refused frame, a
  // power or VOX write result other than 0 and the power read 0xFF;
  // acceptances the write-accepted frame and the results 0. RefusalStatus is
  // the status the first refusal showed.
  std::int32_t OpRefusals = 0;
  std::int32_t OpAcceptances = 0;
  std::string RefusalStatus;
  // How the last operation ended.
  enum class Outcome : std::uint8_t {
    Running,    // or none yet; the production page's steps leave it so
    Completed,  // its completion status
    NoAnswer,   // no reply at all
    Refused,    // the radio refused steps (RefusedSteps)
    Stopped,    // ended before it finished (WriteRefusal, replaced, cancelled)
  };
  Outcome LastOutcome = Outcome::Running;
  // Shared transmit buffer; bytes 0 and 1 stay 55 AA.
  std::array<std::uint8_t, 11> TxFrame{0x55, 0xAA};

 private:
  void SearchAttempt();
  void OperationStep();
  bool ReadParamsStep(int step);
  bool WriteParamsStep(int step);
  bool CheckChannelFields(int channel, std::uint16_t codes[2], std::string& refusal);
  bool WriteChannelStep(int channel);
  void FinishOperation(const char* button, const char* status, const char* noAnswer,
                       const char* refused = nullptr);
  void NoteRefusal(int step);
  void NoteAnswer(bool accepted, const char* status);
  void AbortOperation(const std::string& status);
  bool DropLostLine();
  void SendTx(std::size_t n) { SendFrame(TxFrame.data(), n); }

  FormView& view_;
  SerialLink& link_;
  CalibrationHooks defaultHooks_;
  CalibrationHooks* hooks_ = &defaultHooks_;
};

// Reads every field of the parameter page that a write sends. False, with the
// status that names the first field whose value the radio would not get as
// shown (not a number, beyond its byte, no item of its list).
bool ReadParamWrite(const FormView& view, ParamWrite& out, std::string& refusal);

// The captions of the window's fields that write step `step` of operation
// `op` sends ("空中波特率", "信道3"), joined by "、"; "" for none.
std::string WriteStepCaption(std::uint8_t op, int step);

// The button that an operation disables while it runs ("" for none).
const char* OperationButton(std::uint8_t op);

}  // namespace radiocfg
