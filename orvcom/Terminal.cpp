#include "Terminal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "Language.h"
#include "Qmcmd.h"
#include "radio_frame.h"
#include "serial_port.h"

namespace {

// The counters wrap as 32-bit numbers do, without overflowing a signed type.
std::int32_t AddWrapping(std::int32_t total, std::size_t n) {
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
    const int k = IdleTicks;
    if (IdleTicks < INT32_MAX) ++IdleTicks;
    r.what = Rx::Waiting;
    if (k <= kIdleTicksBeforeEcho || !ErrTestActive || EchoText.empty()) return r;
    if (record) {
      AutoSendTicks = kTriggerSend;
      r.what = Rx::Triggered;
      return r;
    }
    port->Write(reinterpret_cast<const std::uint8_t*>(EchoText.data()), EchoText.size(), nullptr);
    EchoText.clear();
    IdleTicks = 0;
    r.what = Rx::Echoed;
    return r;
  }
  IdleTicks = 0;
  // Everything waiting is taken, so nothing piles up between ticks; bytes
  // that arrive while reading are taken too, up to the tick's share.
  while (n > 0 && r.chunk.size() < kTickReadMax) {
    const std::size_t k = std::min({n, kChunkMax, kTickReadMax - r.chunk.size()});
    const std::size_t at = r.chunk.size();
    r.chunk.resize(at + k);
    const std::size_t got = port->Read(reinterpret_cast<std::uint8_t*>(r.chunk.data() + at), k);
    r.chunk.resize(at + got);
    if (got < k) break;
    n -= k;
    if (n == 0) n = port->Status().waiting;
  }
  if (r.chunk.empty()) {
    r.what = Rx::Waiting;
    return r;
  }
  if (ErrTestActive) EchoText += r.chunk;
  if (StopDisplay) {
    Decoder.Reset();  // what follows belongs to a part never shown
    r.what = Rx::Hidden;
    r.chunk.clear();
    return r;
  }
  r.what = Rx::Data;
  return r;
}

QString TerminalState::ShowChunk(const std::string& chunk, bool hex) {
  RxTotal = AddWrapping(RxTotal, chunk.size());
  if (hex) {
    Decoder.Reset();
    return QString::fromStdString(
        radioframe::BytesToHex(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
  }
  QString text;
  const std::string_view all(chunk);
  for (std::size_t at = 0; at < all.size(); at += kChunkMax) {
    const std::string_view piece = all.substr(at, kChunkMax);
    const std::size_t zero = piece.find('\0');
    text += Decoder.Feed(piece.substr(0, zero));
    if (zero != std::string_view::npos) Decoder.Reset();  // the rest of the piece is cut
  }
  return text;
}

void TerminalState::AddSleptTicks(std::int64_t ticks) {
  if (ticks <= 0) return;
  IdleTicks = static_cast<std::int32_t>(std::min<std::int64_t>(INT32_MAX, IdleTicks + ticks));
}

std::string TerminalState::SendBytes(const QString& sendText, bool hex, std::size_t hexLimit) {
  if (!hex) return termtext::ToLine(sendText);
  const termtext::Bytes b = termtext::ParseHexText(sendText, hexLimit);
  return std::string(b.begin(), b.end());
}

void TerminalState::Send(serialcomm::SerialLine* port, const std::string& bytes) {
  if (port != nullptr && !bytes.empty())
    port->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nullptr);
  TxTotal = AddWrapping(TxTotal, bytes.size());
}

bool TerminalState::AutoTick(int periodMs) {
  ++AutoSendTicks;
  if (!termtext::PeriodDue(periodMs, AutoSendTicks)) return false;
  AutoSendTicks = 0;
  return true;
}

TerminalState::Cycle TerminalState::CloseCycle(const std::string& sent, bool record) {
  Cycle c;
  if (!LastSent.empty() && EchoText == LastSent) {
    ++SuccessCount;
    c.success = true;
  } else if (!EchoText.empty()) {
    ++RecErrCount;
  }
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
  static const std::vector<MsgPair> table{
      {TermMsg::ManualPortClosed, {"Port not opened", ""}, {"串口未打开", "ERROR"}},
      {TermMsg::ManualEmpty, {"String is empty", ""}, {"发送字符串为空", "传送"}},
      {TermMsg::AutoPortClosed, {"Port not opened", "Write"}, {"串口未打开", "ERROR"}},
      {TermMsg::AutoEmpty, {"String is empty", ""}, {"发送字符串为空", "传送"}},
      {TermMsg::TestEmpty, {"Please input datas", ""}, {"请输入发送字符", ""}},
      {TermMsg::BadPeriod,
       {"The send period must be a whole number of milliseconds", ""},
       {"自动发送周期必须是整数毫秒", ""}},
  };
  return table;
}

}  // namespace

TermMsgText TerminalMessage(TermMsg m) {
  for (const MsgPair& p : Messages())
    if (p.id == m) return IsEnglish() ? p.english : p.chinese;
  return {};
}

void ShowTerminalMessage(TermMsg m) {
  const TermMsgText t = TerminalMessage(m);
  if (t.caption.empty())
    Qmview().ShowInfo(t.text);
  else
    Qmview().ShowPlainBox(t.text, t.caption);
}
