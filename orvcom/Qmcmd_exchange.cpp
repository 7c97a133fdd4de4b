// The connect scan and the read and write exchanges, on the exchange timers'
// ticks and the port's arrivals.
#include <algorithm>

#include "Qmcmd.h"
#include "Qmcmd_internal.h"

namespace orvcom {

using serialcomm::Purge;

namespace {

Bytes ReadWaiting(std::size_t n) {
  Bytes buf(n);
  std::size_t got = PortHandle->Read(buf.data(), n);
  buf.resize(got);
  return buf;
}

enum class Phase { Connect, Read, Write };

void ShowProgress(Phase phase) {
  QmcmdView& v = Qmview();
  switch (phase) {
    case Phase::Connect:
      v.ProgressSetPhase(Pick("Connect", "连接电台"),
                         Pick("Connecting.Please wait...", "正在连接电台,请稍候..."),
                         kConnectTries);
      break;
    case Phase::Read:
      v.ProgressSetPhase(Pick("Read", "读参数"),
                         Pick("Reading.Please wait...", "正在读取参数,请稍候......"), 4);
      break;
    case Phase::Write:
      v.ProgressSetPhase(Pick("Write", "写参数"),
                         Pick("Writing.Please wait...", "正在写参数,请稍候......"), 5);
      break;
  }
  v.ProgressSetPosition(0);
  v.ProgressShow();
}

bool gExchangeTimersOn = false;
// Line errors read by OnPortArrival since the last receiver tick: the tick
// sees them as if it had read them itself.
unsigned gPendingErrors = 0;
// A reply was taken on arrival and the next request waits for a quiet line.
bool gSendArmed = false;

void SetExchangeTimers(bool on) {
  gExchangeTimersOn = on;
  gSendArmed = false;
  Qmview().SetTimer(QmTimer::Timer_SdCmd, on);
  Qmview().SetTimer(QmTimer::Timer_RecCmd, on);
  if (on) {
    OwnPort(PortActivity::Exchange, [] { OnPortArrival(); });
  } else {
    StopSendDue();
    LeavePort(PortActivity::Exchange);
  }
}

// One and a half characters at the current settings, at least 2 ms: bytes a
// radio sends right behind its reply arrive within it and go with the next
// request's purge.
int QuietMs() {
  const int baud = BaudRateOf(BaudIndex) > 0 ? BaudRateOf(BaudIndex) : 9600;
  const int bits = ParityIndex == 0 ? 10 : 11;
  return std::max(2, (3 * bits * 1000 + 2 * baud - 1) / (2 * baud));
}

enum class Taken { NotYet, Valid, Invalid };

// The read or write step's reply, once enough bytes wait for it.
Taken TakeStepReply(std::size_t n) {
  if (WriteMode) {
    if (n < kWriteAckLength) return Taken::NotYet;
    const Bytes reply = ReadWaiting(n);
    ReplyOk = IsWriteAck(reply.data(), reply.size());
    const Taken taken = ReplyOk ? Taken::Valid : Taken::Invalid;
    if (OnWriteReply()) OnExchangeFailed();
    return taken;
  }
  if (StepIndex < 0 || StepIndex >= kReadSteps ||
      n < static_cast<std::size_t>(ReadReplyMinimum[StepIndex]))
    return Taken::NotYet;
  const Bytes reply = ReadWaiting(n);
  ReplyOk = ParseReadReply(StepIndex, reply.data(), reply.size());
  const Taken taken = ReplyOk ? Taken::Valid : Taken::Invalid;
  if (OnReadReply()) OnExchangeFailed();
  return taken;
}

// English: the application's box; Chinese: a plain box with its caption.
void ShowOutcome(QmOutcome outcome, const char* english, const char* chinese, const char* caption) {
  Qmview().Ended(outcome);
  if (IsEnglish()) {
    Qmview().ShowInfo(english);
  } else {
    Qmview().ShowPlainBox(chinese, caption);
  }
}

// How every exchange that ends without a retry ends: its ticks and port
// watch stop, the terminal's timers run again, the progress window closes
// and the outcome shows.
void EndExchange(QmOutcome outcome, const char* english, const char* chinese, const char* caption) {
  SetExchangeTimers(false);
  ResumeTerminalTimers();
  StepIndex = 0;
  ReplyOk = false;
  Connecting = false;
  Qmview().ProgressClose();
  ShowOutcome(outcome, english, chinese, caption);
}

// After a good reply: on to the next of the four steps, false after the last.
bool NextStep(QmcmdView& v) {
  if (StepIndex >= 3) return false;
  StepIndex += 1;
  v.ProgressSetPosition(StepIndex);
  return true;
}

}  // namespace

bool ReplyOk = false;
bool WriteMode = false;
bool Connecting = false;
std::int32_t StepIndex = 0;
std::uint8_t TriesLeft = 0;
std::int32_t TickCount = 0;
unsigned LastLineErrors = 0;

void StopTerminalTimers() {
  Qmview().SetTimer(QmTimer::Timer_RecData, false);
  Qmview().SetTimer(QmTimer::Timer_TrttData, false);
}

void ResumeTerminalTimers() {
  Qmview().SetTimer(QmTimer::Timer_RecData, true);
  Qmview().SetTimer(QmTimer::Timer_TrttData, Qmview().IsChecked(QmCtl::Check_AutoTrtt));
}

void BeginExchange(bool write) {
  if (!StartConnect()) return;
  ApplyScanSettings();
  WriteMode = write;
  TickCount = 0;
}

bool StartConnect() {
  if (PortNumber < 1 || PortNumber > 8) FindIdlePort();
  if (!PortHandle) {
    Qmview().Ended(QmOutcome::NoIdlePort);
    Qmview().ShowPlainBox(Pick("No idle Port!", "无空闲端口!"), "CommError");
    return false;
  }
  TriesLeft = kConnectTries;
  ReplyOk = true;
  Connecting = true;
  SetExchangeTimers(true);
  StopTerminalTimers();
  ShowProgress(Phase::Connect);
  return true;
}

void StartRead() {
  ReplyOk = true;
  WriteMode = false;
  StepIndex = 0;
  QmcmdView& v = Qmview();
  v.SetText(QmCtl::EditModelVer, "");
  v.SetText(QmCtl::EditID, "");
  v.SetItemIndex(QmCtl::ComboAirBaud, -1);
  v.SetItemIndex(QmCtl::ComboRadioParity, -1);
  v.SetItemIndex(QmCtl::ComboRadioSerBaud, -1);
  SetExchangeTimers(true);
  StopTerminalTimers();
  ShowProgress(Phase::Read);
}

void StartWrite() {
  SetExchangeTimers(true);
  StopTerminalTimers();
  ShowProgress(Phase::Write);
  StepIndex = 0;
  ReplyOk = true;
  WriteMode = true;
}

void OnSendTick() {
  if (!ReplyOk) return;
  ReplyOk = false;
  TickCount = 0;
  gSendArmed = false;
  Bytes request;
  if (Connecting) {
    request = BuildReadRequest(0);
  } else {
    if (StepIndex < 0 || StepIndex >= 4) return;
    request = WriteMode ? BuildWriteRequest(StepIndex) : BuildReadRequest(StepIndex);
  }
  if (!PortHandle) return;
  PortHandle->Purge(Purge::Transmit);
  PortHandle->Write(request.data(), request.size(), nullptr);
  // Whatever arrived before the request is not its reply.
  PortHandle->Purge(Purge::Receive);
}

void OnRecvTick() {
  TickCount += 1;
  if (!PortHandle) return;
  const serialcomm::PortStatus status = PortHandle->Status();
  const unsigned errors = status.errors | gPendingErrors;
  gPendingErrors = 0;
  LastLineErrors = errors;
  if (errors & serialcomm::kLineHangup) {
    OnPortLost();
    return;
  }
  const std::size_t n = status.waiting;
  if (n > 100) {
    PortHandle->Purge(Purge::Receive);
    // A line that never lets up (a network port can outrun any tick) would
    // hold the step for ever: its time-out still counts.
    if (Connecting) {
      if (TickCount > TimeoutBase + 75) OnConnectPoll(0, errors);
    } else if (TickCount > TimeoutBase + 70) {
      OnExchangeFailed();
    }
    return;
  }
  if (Connecting) {
    OnConnectPoll(n, errors);
    return;
  }
  if (TickCount > TimeoutBase + 70) {
    OnExchangeFailed();
    return;
  }
  TakeStepReply(n);
}

void OnPortArrival() {
  if (!gExchangeTimersOn || !PortHandle) return;
  const serialcomm::PortStatus status = PortHandle->Status();
  gPendingErrors |= status.errors;
  QmcmdView& v = Qmview();
  if (gSendArmed) {
    ScheduleSendDue(QuietMs());  // the reply's trailing bytes are still coming
    return;
  }
  // A try that timed out is resent on the sender's tick; a hang-up or a
  // flood is the receiver's tick's business.
  if (ReplyOk || (gPendingErrors & serialcomm::kLineHangup) || status.waiting > 100) return;
  const std::size_t n = status.waiting;
  if (Connecting) {
    if (n < 8) return;
    OnConnectPoll(n, gPendingErrors);
    if (Connecting) return;
  } else {
    // Where the next receiver tick would count past the limit, that tick
    // ends the step: a slow radio gets exactly the ticks' time.
    if (TickCount + 1 > TimeoutBase + 70) return;
    if (TakeStepReply(n) != Taken::Valid) return;
  }
  if (!gExchangeTimersOn || !ReplyOk) return;
  // The ticks take their phase from here, as if the reply had come on one.
  v.RestartExchangeTimers();
  gSendArmed = true;
  ScheduleSendDue(QuietMs());
}

void OnSendDue() {
  if (!gSendArmed) return;
  gSendArmed = false;
  if (!gExchangeTimersOn || !ReplyOk) return;
  OnSendTick();
  Qmview().RestartExchangeTimers();
  // As on a sender tick, which the receiver's tick of the same moment counts.
  TickCount = 1;
}

void OnConnectPoll(std::size_t n, unsigned errors) {
  bool failed = false;
  if (n >= 8) {
    const Bytes reply = ReadWaiting(n);
    // A reply garbled by a wrong parity setting must not end the scan.
    const bool valid =
        (errors & serialcomm::kLineParity) == 0 && CheckIdentifyReply(reply.data(), reply.size());
    if (valid) {
      if (WriteMode) {
        StartWrite();
      } else {
        StartRead();
      }
      TickCount = 0;
      Connecting = false;
      return;  // the window now shows the next phase from position 0
    }
    TriesLeft -= 1;
    failed = TriesLeft == 0;
  } else if (TickCount > TimeoutBase + 75) {
    TriesLeft -= 1;
    failed = TriesLeft == 0;
    if (!failed) {
      ParityIndex = static_cast<std::uint8_t>(ParityIndex + 1);
      ApplyScanSettings();
      ReplyOk = true;
    }
  }
  QmcmdView& v = Qmview();
  v.ProgressSetPosition(kConnectTries - TriesLeft);
  if (!failed) return;
  EndExchange(QmOutcome::NoRadio, "Connect error!", "检测电台失败", "参数");
}

bool OnReadReply() {
  if (!ReplyOk) return true;
  QmcmdView& v = Qmview();
  if (NextStep(v)) return false;
  ShowRadioParams();
  EndExchange(QmOutcome::ReadDone, "Read correct!", "参数读取成功", "读参数");
  v.SetEnabled(QmCtl::Speed_W, true);
  v.SetEnabled(QmCtl::FileWrite, true);
  return false;
}

bool OnWriteReply() {
  if (!ReplyOk) return true;
  QmcmdView& v = Qmview();
  if (NextStep(v)) return false;
  EndExchange(QmOutcome::WriteDone, "Write correct!", "参数设置成功", "写参数");
  // The radio now talks at the settings just written: the port follows.
  const int baudItem = v.ItemIndex(QmCtl::ComboRadioSerBaud);
  const int parityItem = v.ItemIndex(QmCtl::ComboRadioParity);
  if (baudItem != BaudIndex || parityItem != ParityIndex) {
    BaudIndex = static_cast<std::uint8_t>(baudItem);
    ParityIndex = static_cast<std::uint8_t>(parityItem);
    v.SetItemIndex(QmCtl::ComboBaudRate, baudItem);
    v.SetItemIndex(QmCtl::ComboParity, parityItem);
    ApplyLineSettings();
  }
  return false;
}

// The device has gone (adapter unplugged, the far end of a pty closed): the
// exchange fails at once instead of waiting out every try and time-out, and
// the port is closed so that the next exchange looks for a port again.
void OnPortLost() {
  if (Connecting) {
    EndExchange(QmOutcome::NoRadio, "Connect error!", "检测电台失败", "参数");
  } else {
    OnExchangeFailed();
  }
  // After a Retry the restarted sequence meets the hang-up at its first tick
  // and asks again; Cancel then closes the port.
  if (!gExchangeTimersOn) ClosePort();
}

void OnExchangeFailed() {
  QmcmdView& v = Qmview();
  SetExchangeTimers(false);
  v.ProgressClose();
  v.Ended(WriteMode ? QmOutcome::WriteFailed : QmOutcome::ReadFailed);
  if (WriteMode) {
    if (IsEnglish()) {
      v.ShowInfo("Write error!");
      ResumeTerminalTimers();  // as after every other outcome
    } else if (v.AskRetryCancel("参数设置失败", "写参数")) {
      StartWrite();
      TickCount = 0;
    } else {
      ResumeTerminalTimers();
    }
    return;
  }
  if (IsEnglish()) {
    v.ShowInfo("Read error!");
    ResumeTerminalTimers();
  } else if (v.AskRetryCancel("参数读取失败", "读参数")) {
    StartRead();
    TickCount = 0;
  } else {
    ResumeTerminalTimers();
  }
}

void ResetQmcmdState() {
  WaitForPortDrains();
  gExchangeTimersOn = false;
  gPendingErrors = 0;
  gSendArmed = false;
  StopSendDue();
  if (PortHandle) {
    EndPortWatch();
    PortHandle->Close();
    PortHandle.reset();
  }
  PortNumber = 0;
  BaudIndex = 0;
  ParityIndex = 0;
  TimeoutBase = 6;
  ScanBaudText.clear();
  ScanParityText.clear();
  RadioParams = TRadioParams{};
  RadioParamsSent = TRadioParams{};
  ReplyOk = false;
  WriteMode = false;
  Connecting = false;
  StepIndex = 0;
  TriesLeft = 0;
  TickCount = 0;
  LastLineErrors = 0;
}

}  // namespace orvcom
