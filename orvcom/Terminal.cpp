/*
 * Moves bytes between a serial line and the terminal window. Received data passes through
 * ReceiveTick and then ShowChunk; outgoing data is built by SendBytes, queued by Send and written
 * by PumpOut as fast as the line takes it. The error-rate test uses the same paths: ReceiveTick
 * gathers the reply in EchoText, silence then triggers a send or echoes the text, and CloseCycle
 * compares it with LastSent. TakeOut empties the queue together with the record of written bytes,
 * and Uncount can lower TxTotal afterwards unless the counters were reset in between.
 */
#include "Terminal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "LanguageFlag.h"
#include "Qmcmd.h"
#include "radio_frame.h"
#include "serial_port.h"

namespace orvcom {

namespace {

// The counters wrap as 32-bit numbers do, without overflowing a signed type.
std::int32_t AddWrapping(std::int32_t total, std::size_t n) {
  // For example, 2147483647 plus 1 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) +
                                   static_cast<std::uint32_t>(n));
}

}  // namespace

TerminalState::RxResult TerminalState::ReceiveTick(serialcomm::SerialLine* port, bool record) {
  RxResult r;
  if (port == nullptr) return r;
  if (port != DecoderPort) {  // a half character of another port's data is not ours
    Decoder.Reset();
    DecoderPort = port;
  }
  const serialcomm::PortStatus st = port->Status();  // also clears line errors
  if (st.errors & serialcomm::kLineHangup) {
    r.what = Rx::HungUp;
    return r;
  }
  std::size_t n = st.waiting;
  if (n == 0) {
    // k is the count before this tick, so with a limit of 5 the first six empty ticks only wait
    // and the seventh is the first that can act.
    const int k = IdleTicks;
    if (IdleTicks < INT32_MAX) ++IdleTicks;
    r.what = Rx::Waiting;
    if (k <= kIdleTicksBeforeEcho || !ErrTestActive || EchoText.empty()) return r;
    if (record) {
      // EchoText and IdleTicks are kept, so further silent ticks trigger again until CloseCycle
      // clears the text. AutoTick raises the 1000 to 1001 before it compares, which makes periods
      // below 15015 ms due.
      AutoSendTicks = kTriggerSend;
      r.what = Rx::Triggered;
      return r;
    }
    // Not counted; an echo that finds no room is lost, as the test then shows.
    Send(port, EchoText, false);
    // Send has put its own copy in the queue, so the text can go; with it empty, the next silence
    // does not echo the same bytes twice.
    EchoText.clear();
    IdleTicks = 0;
    r.what = Rx::Echoed;
    return r;
  }
  IdleTicks = 0;
  // Everything waiting is taken, so nothing piles up between ticks; bytes
  // that arrive while reading are taken too, up to the tick's share.
  while (n > 0 && r.chunk.size() < kTickReadMax) {
    // With 1500 bytes waiting, the reads take 1024 and then 476 bytes, after which the port is
    // asked again for new arrivals.
    const std::size_t k = std::min({n, kChunkMax, kTickReadMax - r.chunk.size()});
    const std::size_t at = r.chunk.size();
    r.chunk.resize(at + k);
    const std::size_t got = port->Read(reinterpret_cast<std::uint8_t*>(r.chunk.data() + at), k);
    // Cuts the buffer back to what Read delivered, so no filler zeros reach the display or the
    // test. A short read ends the tick.
    r.chunk.resize(at + got);
    if (got < k) break;
    n -= k;
    if (n == 0) n = port->Status().waiting;
  }
  if (r.chunk.empty()) {
    r.what = Rx::Waiting;
    return r;
  }
  // Done before the StopDisplay check, so the test also judges data that is not displayed.
  if (ErrTestActive) EchoText += r.chunk;
  if (StopDisplay) {
    Decoder.Reset();  // what follows belongs to a part never shown
    r.what = Rx::Hidden;
    // RxTotal grows only in ShowChunk, so bytes dropped here are not counted as received.
    r.chunk.clear();
    return r;
  }
  r.what = Rx::Data;
  return r;
}

QString TerminalState::ShowChunk(const std::string& chunk, bool hex) {
  RxTotal = AddWrapping(RxTotal, chunk.size());
  if (hex) {
    // Hexadecimal view bypasses the decoder. A half character left from text view would otherwise
    // join unrelated bytes after switching back.
    Decoder.Reset();
    return QString::fromStdString(
        radioframe::BytesToHex(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
  }
  return Decoder.Feed(chunk);
}

void TerminalState::AddSleptTicks(std::int64_t ticks) {
  if (ticks <= 0) return;
  // The sum is formed in 64 bits and then capped. Nothing fires here; the next empty ReceiveTick
  // acts on the raised count.
  IdleTicks = static_cast<std::int32_t>(std::min<std::int64_t>(INT32_MAX, IdleTicks + ticks));
}

std::optional<std::string> TerminalState::SendBytes(const QString& sendText, bool hex,
                                                    std::size_t hexLimit, termtext::HexParse* bad) {
  if (!hex) return termtext::ToLine(sendText);
  termtext::HexParse b = termtext::ParseHexText(sendText, hexLimit);
  if (!b.ok) {
    if (bad != nullptr) *bad = std::move(b);
    // No value means unreadable text, which callers must tell apart from an empty string, meaning
    // nothing to send.
    return std::nullopt;
  }
  return std::string(b.bytes.begin(), b.bytes.end());
}

bool TerminalState::Send(serialcomm::SerialLine* port, const std::string& bytes, bool counted) {
  if (bytes.empty()) return true;
  // All or nothing: with 65000 bytes waiting, 536 more just fit and 537 are refused, so a message
  // is never queued in part.
  if (outWaiting_ + bytes.size() > kSendQueueMax) return false;
  out_.push_back({bytes, 0, counted});
  outWaiting_ += bytes.size();
  // The result is ignored: true from Send means the bytes were accepted, not that they were
  // written. After a failed write they stay queued.
  PumpOut(port);
  return true;
}

// Keeps the order of sends by writing only the front piece. An empty queue returns true even
// without a port.
bool TerminalState::PumpOut(serialcomm::SerialLine* port) {
  while (!out_.empty()) {
    if (port == nullptr) return false;
    OutPiece& p = out_.front();
    const long k = port->WriteSome(reinterpret_cast<const std::uint8_t*>(p.bytes.data()) + p.done,
                                   p.bytes.size() - p.done, nullptr);
    if (k < 0) return false;
    // The line is full for now, which is no failure; the rest goes out on a later call.
    if (k == 0) return true;
    const auto took = static_cast<std::size_t>(k);
    if (p.counted) TxTotal = AddWrapping(TxTotal, took);
    RecordSent(took, p.counted);
    p.done += took;
    outWaiting_ -= took;
    // Must come last, because p refers to the front element and is invalid once that is removed.
    if (p.done == p.bytes.size()) out_.pop_front();
  }
  return true;
}

void TerminalState::RecordSent(std::size_t bytes, bool counted) {
  if (bytes == 0) return;
  // Neighbouring writes of the same kind share one run, so many small writes do not use up the run
  // limit.
  if (!sent_.empty() && sent_.back().counted == counted)
    sent_.back().bytes += bytes;
  else
    sent_.push_back({bytes, counted});
  sentBytes_ += bytes;
  // Older bytes left the line long ago; keep the record bounded.
  while (sent_.size() > kSentRecordRuns ||
         (sentBytes_ > kSentRecordBytes && sentBytes_ - sent_.front().bytes >= kSentRecordBytes)) {
    // Only whole runs are dropped. The byte rule leaves at least kSentRecordBytes on record, while
    // the run limit may leave less.
    sentBytes_ -= sent_.front().bytes;
    sent_.pop_front();
  }
}

UnsentOutput TerminalState::TakeOut(bool handOver) {
  UnsentOutput u;
  // Lets Uncount recognise later whether these bytes still belong to the current totals.
  u.countEpoch = countEpoch_;
  for (const OutPiece& p : out_) {
    if (!handOver) continue;
    u.bytes.append(p.bytes, p.done);
    if (p.counted) TxTotal = AddWrapping(TxTotal, p.bytes.size() - p.done);
    // Bytes handed over are recorded as if written, so the runs cover them too, after the older
    // ones.
    RecordSent(p.bytes.size() - p.done, p.counted);
  }
  u.runs.assign(sent_.begin(), sent_.end());
  out_.clear();
  outWaiting_ = 0;
  sent_.clear();
  sentBytes_ = 0;
  return u;
}

void TerminalState::Uncount(std::size_t counted, std::uint64_t epoch) {
  // ResetCounters raises the epoch, so a late correction from before a reset cannot reduce the new
  // total.
  if (epoch != countEpoch_ || counted == 0) return;
  const auto total = static_cast<std::uint32_t>(TxTotal);
  // The counter wraps like the original's; only a count that has not
  // wrapped can be checked against going below zero.
  if (TxTotal >= 0 && counted >= total)
    TxTotal = 0;
  else
    TxTotal = static_cast<std::int32_t>(total - static_cast<std::uint32_t>(counted));
}

bool TerminalState::AutoTick(int periodMs) {
  if (AutoSendTicks < INT32_MAX) ++AutoSendTicks;
  // For a period of 1000 ms, 1000 / 15 gives 66, so the 67th tick is the first one due.
  if (!termtext::PeriodDue(periodMs, AutoSendTicks)) return false;
  if (outWaiting_ > 0) return false;  // due again on the first tick the line is free
  AutoSendTicks = 0;
  return true;
}

TerminalState::Cycle TerminalState::CloseCycle(const std::string& sent, bool record) {
  Cycle c;
  // Judges the previous cycle, so it must run before LastSent is replaced. An empty reply counts
  // neither as success nor as receive error, but still lowers the rate.
  if (!LastSent.empty() && EchoText == LastSent) {
    ++SuccessCount;
    c.success = true;
  } else if (!EchoText.empty()) {
    ++RecErrCount;
  }
  // SentCount does not yet include the send being made, whose reply is still to come: 2 successes
  // after 3 sends give 66.67.
  if (SentCount != 0 && record) SuccessRate = static_cast<float>(SuccessCount * 100.0 / SentCount);
  EchoText.clear();
  LastSent = sent;
  ++SentCount;
  return c;
}

void TerminalState::StartTest() {
  SentCount = SuccessCount = RecErrCount = 0;
  SuccessRate = 0.0f;
  ErrTestActive = true;
  EchoText.clear();
  LastSent.clear();
}

// The counters and SuccessRate are kept, so the result can still be read after the test.
void TerminalState::EndTest() {
  ErrTestActive = false;
  EchoText.clear();
  LastSent.clear();
}

namespace {

struct MsgPair {
  TermMsg id;
  TermMsgText english;
  TermMsgText chinese;
};

// An empty caption is the standard information box.
const std::vector<MsgPair>& Messages() {
  // Built once on first use. Placeholders are filled by number, so a translation may reorder them
  // but must keep the same set.
  static const std::vector<MsgPair> table{
      {TermMsg::ManualPortClosed, {"Port not opened", ""}, {"串口未打开", "ERROR"}},
      {TermMsg::ManualEmpty, {"String is empty", ""}, {"发送字符串为空", "传送"}},
      {TermMsg::AutoPortClosed, {"Port not opened", "Write"}, {"串口未打开", "ERROR"}},
      {TermMsg::AutoEmpty, {"String is empty", ""}, {"发送字符串为空", "传送"}},
      {TermMsg::TestEmpty, {"Please input datas", ""}, {"请输入发送字符", ""}},
      {TermMsg::BadPeriod,
       {"The send period must be a whole number of milliseconds", ""},
       {"自动发送周期必须是整数毫秒", ""}},
      {TermMsg::BadHex,
       {"Not hexadecimal: \"%1\" at line %2, column %3. Nothing was sent; write pairs of "
        "hex digits, for example 55 AA 0D.",
        ""},
       {"不是十六进制数据: 第%2行第%3列的 \"%1\"。未发送任何数据;请输入成对的十六进制数字,例如 "
        "55 AA 0D。",
        "传送"}},
      {TermMsg::LineBusy,
       {"The port cannot take %1 more bytes now: %2 bytes are still waiting to go out (at most "
        "%3). Nothing was sent.",
        ""},
       {"端口现在无法再接收 %1 字节: 尚有 %2 字节等待发出(最多 %3)。未发送任何数据。", "传送"}},
  };
  return table;
}

}  // namespace

TermMsgText TerminalMessage(TermMsg m) {
  for (const MsgPair& p : Messages())
    if (p.id == m) return IsEnglish() ? p.english : p.chinese;
  // An id without a table entry yields empty text and caption.
  return {};
}

TermMsgText BadHexMessage(const termtext::HexParse& bad) {
  TermMsgText t = TerminalMessage(TermMsg::BadHex);
  // Long input is cut to 24 characters plus an ellipsis to keep the box small. The three values
  // are filled in by one arg call, so a "%2" typed by the user is not taken for a placeholder.
  const QString part = bad.bad.size() > 24 ? bad.bad.left(24) + QStringLiteral("…") : bad.bad;
  t.text = QString::fromStdString(t.text)
               .arg(part, QString::number(bad.line), QString::number(bad.column))
               .toStdString();
  return t;
}

TermMsgText LineBusyMessage(std::size_t asked, std::size_t waiting) {
  TermMsgText t = TerminalMessage(TermMsg::LineBusy);
  t.text = QString::fromStdString(t.text)
               .arg(QString::number(asked), QString::number(waiting),
                    QString::number(TerminalState::kSendQueueMax))
               .toStdString();
  return t;
}

}  // namespace orvcom
