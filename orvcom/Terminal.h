// State and logic of the main window's data terminal: receive ticks, manual
// and automatic sends, byte counters and the error-rate test. The handlers in
// Qm_srdo_terminal.cpp move data between this and the controls.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "Qmcmd.h"
#include "TermText.h"

namespace serialcomm {
class SerialLine;
}

namespace orvcom {

struct TerminalState {
  static constexpr std::size_t kChunkMax = 1024;  // bytes per read
  // Most bytes one receive tick reads; more waits for the next tick. Bounds
  // the work of a tick at full line speed.
  static constexpr std::size_t kTickReadMax = 256 * kChunkMax;
  static constexpr std::size_t kManualHexMax = 1000;  // hex send buffer, manual send
  static constexpr std::size_t kAutoHexMax = 1024;    // hex send buffer, automatic send
  static constexpr int kIdleTicksBeforeEcho = 5;      // empty ticks that are still waiting
  static constexpr int kTriggerSend = 1000;           // AutoSendTicks that make a send due
  // Most bytes that wait for a line that takes nothing in: a send that does
  // not fit behind them is refused, so a stalled line never grows memory.
  static constexpr std::size_t kSendQueueMax = 64 * 1024;

  std::int32_t TxTotal = 0;
  std::int32_t RxTotal = 0;
  bool StopDisplay = false;
  std::int32_t AutoSendTicks = 0;
  std::int32_t IdleTicks = 0;
  bool ErrTestActive = false;
  // Bytes received while the test runs, since the last echo or send; all of
  // them, zero bytes included, so that an echo returns exactly what came.
  std::string EchoText;
  std::int32_t SentCount = 0;
  std::int32_t SuccessCount = 0;
  std::int32_t RecErrCount = 0;
  float SuccessRate = 0.0f;
  // Bytes of the last automatic send: the reply of a cycle is judged
  // against what was sent, not against the send area as it is now.
  std::string LastSent;
  // Text view of received data across chunks, and the port it came from.
  termtext::StreamDecoder Decoder;
  const serialcomm::SerialLine* DecoderPort = nullptr;

  // What one receive tick did.
  enum class Rx {
    Closed,     // no port
    HungUp,     // the device went away
    Waiting,    // nothing waiting
    Triggered,  // silence on the recording station: the next auto tick sends
    Echoed,     // silence on the echoing station: EchoText written back
    Hidden,     // data read while the display is stopped
    Data,       // data read for display: chunk holds it
  };
  struct RxResult {
    Rx what = Rx::Closed;
    std::string chunk;
  };
  // Steps of the receive tick up to the display: reads what is waiting (and
  // what arrives meanwhile, up to kTickReadMax) in reads of kChunkMax, collects
  // it for the test, counts idle ticks, echoes or triggers.
  RxResult ReceiveTick(serialcomm::SerialLine* port, bool record);

  // The text that shows the bytes of a tick: hexadecimal of all bytes, or
  // their text, zero bytes showing as nothing. Adds all bytes to RxTotal.
  QString ShowChunk(const std::string& chunk, bool hex);

  // Empty receive ticks that did not run while the ticks slept (the port
  // silent): counted as if they had.
  void AddSleptTicks(std::int64_t ticks);

  // Bytes that a send of the send area writes; nothing when hexadecimal
  // text cannot be read (`bad` then says where).
  static std::optional<std::string> SendBytes(const QString& sendText, bool hex,
                                              std::size_t hexLimit,
                                              termtext::HexParse* bad = nullptr);
  // Hands the bytes to the line without waiting: what it cannot take now
  // waits in the send queue and goes out with PumpOut. TxTotal counts only
  // what the line took (`counted` false: not at all, as the test's echo).
  // False, with nothing sent, when the queue has no room for all of them.
  bool Send(serialcomm::SerialLine* port, const std::string& bytes, bool counted = true);
  // Writes what waits as far as the line takes it now; false when the line failed.
  bool PumpOut(serialcomm::SerialLine* port);
  std::size_t OutWaiting() const { return outWaiting_; }
  // Takes the waiting bytes away, with the record of what was written
  // before them. With handOver they are sent by whoever closes the port, and
  // the counted ones are added to TxTotal now; otherwise they are thrown
  // away. The record starts afresh.
  UnsentOutput TakeOut(bool handOver);
  // Takes counted bytes that a close lost off TxTotal, never below zero;
  // nothing when the counters were reset since (another epoch).
  void Uncount(std::size_t counted, std::uint64_t epoch);
  std::uint64_t CountEpoch() const { return countEpoch_; }

  // Counts one automatic-send tick; true when this tick sends. While bytes
  // of an earlier send still wait, a due send waits with them.
  bool AutoTick(int periodMs);

  // Bookkeeping of the test cycle that an automatic send of `sent` closes.
  struct Cycle {
    bool success = false;  // SuccessCount changed
  };
  Cycle CloseCycle(const std::string& sent, bool record);

  // Starts and ends the test mode (counters, collected text).
  void StartTest();
  void EndTest();

  void ResetCounters() {
    TxTotal = RxTotal = 0;
    sent_.clear();
    sentBytes_ = 0;
    ++countEpoch_;
  }

  struct OutPiece {
    std::string bytes;
    std::size_t done = 0;
    bool counted = true;
  };
  std::deque<OutPiece> out_;
  std::size_t outWaiting_ = 0;

  // The last bytes the line took, as far as a driver or socket could still
  // hold them: enough to tell what a close loses.
  static constexpr std::size_t kSentRecordBytes = 16 * 1024 * 1024;
  static constexpr std::size_t kSentRecordRuns = 4096;
  void RecordSent(std::size_t bytes, bool counted);
  std::deque<SentRun> sent_;
  std::size_t sentBytes_ = 0;
  std::uint64_t countEpoch_ = 0;

  QString TxText() const { return QStringLiteral("TX : %1").arg(TxTotal); }
  QString RxText() const { return QStringLiteral("RX : %1").arg(RxTotal); }
  QString RateText() const { return QString::number(static_cast<double>(SuccessRate), 'f', 4); }
};

// The terminal's messages, each in both languages; the window shows them.
enum class TermMsg {
  ManualPortClosed,
  ManualEmpty,
  AutoPortClosed,
  AutoEmpty,
  TestEmpty,
  BadPeriod,
  BadHex,
  LineBusy,
};
// Text and caption for the current LanguageFlag; an empty caption means the
// application's standard information box.
struct TermMsgText {
  std::string text;
  std::string caption;
};
TermMsgText TerminalMessage(TermMsg m);
// Hexadecimal send text that cannot be read, pointing at the bad part.
TermMsgText BadHexMessage(const termtext::HexParse& bad);
// A send the line has no room for: `asked` bytes behind `waiting` ones.
TermMsgText LineBusyMessage(std::size_t asked, std::size_t waiting);

}  // namespace orvcom
