// Unit Qmcmd: the port state and port opening, the radio command frames with
// the parameter record, and the connect/read/write exchanges. Program-lifetime
// state, GUI thread only. No Qt here and no window: the windows are reached
// through QmcmdView, which the forms implement (QmcmdFormView.h), radioctl
// implements without windows and tests fake.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scheduler.h"
#include "serial_port.h"

namespace orvcom {

// ---- What the command layer does to the windows ---------------------------

// Controls of the main window (Form1) and the port dialog (Serial_Form).
enum class QmCtl {
  ComboChnn,
  ComboAirBaud,
  ComboRadioSerBaud,
  ComboRadioParity,
  EditModelVer,
  EditID,
  Speed_W,
  FileWrite,
  Check_AutoTrtt,
  Comb_ComNo,     // port dialog
  ComboBaudRate,  // port dialog
  ComboParity,    // port dialog
};

enum class QmTimer { Timer_SdCmd, Timer_RecCmd, Timer_RecData, Timer_TrttData };

// How an exchange or a port open ended: told to the view just before the
// message that shows it.
enum class QmOutcome : std::uint8_t {
  ReadDone,
  WriteDone,
  NoRadio,             // the connect scan heard no radio at any setting
  ReadFailed,          // no valid reply to the read
  WriteFailed,         // no acknowledgement of the write
  NoIdlePort,          // the search found no port to open
  PortOpenFailed,      // the chosen port did not open
  PortSettingsFailed,  // the port refused the line settings
  PortStillSending,    // the port still sends what was queued before its close
};

// Bytes given to a line, in runs, oldest first: whether the TX counter
// counted them (an error test's echo is not).
struct SentRun {
  std::size_t bytes = 0;
  bool counted = false;
};

// What a close takes from the terminal: the bytes still to send, and the
// runs of the last bytes written followed by these, so that bytes a close
// loses are taken off the counter only where they were counted.
struct UnsentOutput {
  std::string bytes;
  std::vector<SentRun> runs;
  std::uint64_t countEpoch = 0;  // counters reset since then keep what they have
};

// Counted bytes among the last n of runs; bytes older than the runs were
// never recorded and are not taken off.
std::size_t CountedInLast(const std::vector<SentRun>& runs, std::size_t n);

class QmcmdView {
 public:
  virtual ~QmcmdView() = default;

  // Combo boxes: -1 = no selection; an index beyond the items selects none.
  virtual int ItemIndex(QmCtl c) = 0;
  virtual void SetItemIndex(QmCtl c, int index) = 0;
  // Edit text, or the shown text of a combo box (UTF-8).
  virtual std::string Text(QmCtl c) = 0;
  virtual void SetText(QmCtl c, const std::string& text) = 0;
  virtual void SetEnabled(QmCtl c, bool enabled) = 0;
  virtual bool IsChecked(QmCtl c) = 0;

  virtual void SetTimer(QmTimer t, bool enabled) = 0;

  // Form1's StatusBar1, panels 0..5.
  virtual std::string PanelText(int panel) = 0;
  virtual void SetPanelText(int panel, const std::string& text) = 0;

  // How what runs ended, before its message shows.
  virtual void Ended(QmOutcome outcome) { (void)outcome; }
  // The application's information box: application title, OK.
  virtual void ShowInfo(const std::string& text) = 0;
  // A message box without owner window, own caption, OK.
  virtual void ShowPlainBox(const std::string& text, const std::string& caption) = 0;
  // As ShowPlainBox with Retry and Cancel; true for Retry.
  virtual bool AskRetryCancel(const std::string& text, const std::string& caption) = 0;

  // Progress window Form_Progress (modeless, no window buttons).
  virtual void ProgressSetPhase(const std::string& caption, const std::string& label,
                                int maximum) = 0;
  virtual void ProgressSetPosition(int position) = 0;
  virtual void ProgressShow() = 0;
  virtual void ProgressClose() = 0;

  // Timer_SdCmd and Timer_RecCmd start afresh: their next ticks come one
  // interval from now, the sender's first.
  virtual void RestartExchangeTimers() {}
  // Bytes the terminal still holds for the port that is being closed: a
  // draining close (handOver) sends them after what the driver holds, any
  // other close throws them away.
  virtual UnsentOutput TakeUnsentOutput(bool handOver) {
    (void)handOver;
    return {};
  }
  // Bytes counted as sent that a close had to throw away, in the counters of
  // countEpoch. Called from the drain's own thread as well.
  virtual void OutputLost(std::size_t counted, std::uint64_t countEpoch) {
    (void)counted;
    (void)countEpoch;
  }
};

// Whoever creates the windows (or runs the layer without them) installs the
// view; nullptr uninstalls it. Without a view nothing is shown.
void SetQmcmdView(QmcmdView* view);
QmcmdView* InstalledQmcmdView();
QmcmdView& Qmview();

// ---- The open port's arrivals -------------------------------------------------

// The loop on which the open port is watched and the request after a reply
// is timed; nullptr (the default): nothing is watched, and the exchange
// advances on its ticks alone.
void SetQmcmdScheduler(serialcomm::Scheduler* scheduler);

// What may own the open port: its arrivals go to the owner alone.
enum class PortActivity : std::uint8_t { None, Exchange, Terminal, RegisterTest };

// `activity` owns the open port from now on, in place of whoever did:
// onArrival runs whenever new bytes reach the port (nullptr: it wants none
// now). True when arrivals are delivered (a loop is installed and the port
// can be watched). A close of the port ends every ownership.
bool OwnPort(PortActivity activity, std::function<void()> onArrival);
// Nobody owns the port any more, if `activity` still did.
void LeavePort(PortActivity activity);
PortActivity PortOwner();

// Owns the port for its lifetime, then gives it back to whoever owned it
// before (the register test's exchanges, amid the terminal's).
class PortLoan {
 public:
  explicit PortLoan(PortActivity activity);
  ~PortLoan();
  PortLoan(const PortLoan&) = delete;
  PortLoan& operator=(const PortLoan&) = delete;

 private:
  PortActivity activity_;
  PortActivity before_;
  std::function<void()> beforeArrival_;
};

// ---- Port state -------------------------------------------------------------

// The open port; valid (non-null) exactly when a port is open.
extern std::unique_ptr<serialcomm::SerialLine> PortHandle;
extern std::uint8_t PortNumber;   // n of the last COMn opened or chosen; 0 after closing
extern std::uint8_t BaudIndex;    // 0 19200, 1 9600, 2 4800, 3 2400, 4 1200, 5 300
extern std::uint8_t ParityIndex;  // 0 none, 1 odd, 2 even
extern std::uint8_t TimeoutBase;  // 6 until line settings are applied, then BaudIndex + 8
// Kept by ApplyScanSettings between calls.
extern std::string ScanBaudText;
extern std::string ScanParityText;

// How "COMn" is opened. nullptr (the default) means a DirectoryPortOpener over
// the default port map directory; tests install in-process peers.
extern serialcomm::PortOpener* ComPortOpener;

inline bool IsPortOpen() {
  return PortHandle != nullptr;
}

// Baud and parity tables; out-of-range indices give 0 / "" / Parity::None.
int BaudRateOf(int baudIndex);
std::string BaudTextOf(int baudIndex);
std::string ParityLetterOf(int parityIndex);

// Opens COMn for reading and writing, not shared. Any port still open is
// closed first. Does not touch PortNumber or the windows.
bool OpenPort(int n);
// What the port directory knows of COMn (device path or network address,
// and a description), for the port list's tooltip; empty if nothing.
std::string PortToolTip(int n);
// Closes the port without any window effect: PortHandle invalid, PortNumber 0.
// With drain, what was written (and what the terminal still holds) leaves
// first, on a thread of its own, for at most its line time plus a margin;
// the port is closed after it. Otherwise both queues are thrown away.
void ReleasePort(bool drain = false);
// COMn's output is still draining after a close: ms left at most, else 0.
long PortDrainLeftMs(int n);
bool PortDrainRunning();
// Waits until every drain has ended, each for at most its bound.
void WaitForPortDrains();
// The user's close (Speed_C, Seri_C_M, exit): when a port is open, close it,
// panel 3 "Disconnect"/"已断开", Timer_RecData off. Nothing when closed.
void ClosePort();
// What any close shows: panel 3 "Disconnect"/"已断开", Timer_RecData off.
void ShowPortClosed();
// First of COM1..COM8 that opens: PortNumber n, BaudIndex 1, ParityIndex 0.
// A port still open is closed before the search.
void FindIdlePort();
// Fixed settings from BaudIndex/ParityIndex; panels 1 and 2. False when the
// port refused them (message shown, port closed).
bool ApplyLineSettings();
// The connect scan's stepping settings; panels 1 to 3 and the dialog's lists.
void ApplyScanSettings();
// The port dialog's OK (Serial_Form Button1Click) without closing the dialog:
// comboIndex is Comb_ComNo's item index, baudItem/parityItem those of
// ComboBaudRate/ComboParity. True when the port is open and the dialog may
// close; false after the open-error message.
bool DialogOpenPort(int comboIndex, int baudItem, int parityItem);

// ---- Command frames and the parameter record --------------------------------

struct TRadioParams {
  std::uint8_t Model = 0;
  std::uint8_t Version = 0;
  std::uint8_t AirRate = 0;
  std::uint8_t Channel = 0;
  std::array<std::uint8_t, 3> RadioId{};  // packed BCD
};
extern TRadioParams RadioParams;
// The last read's values exactly as the radio sent them, before the record's
// and the window's rules (ID bytes above 0x99 as 0, channel above 128 as 1).
extern TRadioParams RadioParamsSent;

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kReadSteps = 4;
inline constexpr int kWriteSteps = 4;
extern const std::array<std::array<std::uint8_t, 7>, kReadSteps> ReadRequests;
extern const std::array<std::array<std::uint8_t, 5>, kWriteSteps> WriteTemplates;
extern const std::array<int, kReadSteps> ReadReplyMinimum;  // 8, 7, 7, 9
inline constexpr int kWriteAckLength = 6;
extern const std::array<std::uint8_t, kWriteAckLength> WriteAck;  // 55 AA 02 20 00 22

Bytes BuildReadRequest(int step);
// A write frame from its template with the given data bytes behind the
// template's fifth byte... and the sum: step 0 air rate (data = r), 1 radio ID
// (d0 d1 d2), 2 channel (c, then zeros), 3 serial mode (m).
Bytes MakeWriteFrame(int step, const std::vector<std::uint8_t>& data);
// The write frame of a step with its data taken from the main window.
Bytes BuildWriteRequest(int step);

bool CheckIdentifyReply(const std::uint8_t* buf, std::size_t n);
bool ParseReadReply(int step, const std::uint8_t* buf, std::size_t n);
bool IsWriteAck(const std::uint8_t* buf, std::size_t n);
void ShowRadioParams();

std::string ModelVersionText(std::uint8_t version);  // "ORVCOM1.2"
std::string RadioIdToText(const std::array<std::uint8_t, 3>& id);
// Six characters to packed BCD; a shorter text is padded with '0'.
std::array<std::uint8_t, 3> TextToRadioId(const std::string& text);
// Baud item index (above 5 gives 1) plus 0x20 odd / 0x30 even, modulo 256.
std::uint8_t SerialModeByte(int baudItem, int parityItem);

// ---- Exchanges ---------------------------------------------------------------

extern bool ReplyOk;
extern bool WriteMode;
extern bool Connecting;
extern std::int32_t StepIndex;
extern std::uint8_t TriesLeft;
extern std::int32_t TickCount;
// The error mask read on the last receiver tick (serialcomm::LineError bits).
extern unsigned LastLineErrors;
inline constexpr int kConnectTries = 19;

// Speed_R / FileRead (write = false) and Speed_W / FileWrite (write = true).
void BeginExchange(bool write);
bool StartConnect();
void StartRead();
void StartWrite();
// Timer_SdCmd and Timer_RecCmd ticks.
void OnSendTick();
void OnRecvTick();
// New bytes on the line (the port's owner while an exchange runs): a complete reply is taken as
// the receiver's tick would take it, and the next request follows once the
// line has been quiet for two characters (OnSendDue).
void OnPortArrival();
void OnSendDue();
void OnConnectPoll(std::size_t n, unsigned errors);
bool OnReadReply();   // true when the sequence has failed
bool OnWriteReply();  // true when the sequence has failed
void OnExchangeFailed();
// The line reported a hang-up (or the port is gone) while an exchange ran.
void OnPortLost();

void StopTerminalTimers();
void ResumeTerminalTimers();

// Back to the state at program start (tests).
void ResetQmcmdState();

}  // namespace orvcom
