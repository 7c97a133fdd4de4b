#include "Qmcmd.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "LanguageFlag.h"
#include "port_directory.h"
#include "radio_frame.h"

using serialcomm::LineState;
using serialcomm::Parity;
using serialcomm::Purge;

namespace {

// Stands in while nobody installed a view: the exchanges still run, nothing
// is shown and every question is answered with Cancel.
class NoView final : public QmcmdView {
 public:
  int ItemIndex(QmCtl) override { return -1; }
  void SetItemIndex(QmCtl, int) override {}
  std::string Text(QmCtl) override { return {}; }
  void SetText(QmCtl, const std::string&) override {}
  void SetEnabled(QmCtl, bool) override {}
  bool IsChecked(QmCtl) override { return false; }
  void SetTimer(QmTimer, bool) override {}
  std::string PanelText(int) override { return {}; }
  void SetPanelText(int, const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ShowPlainBox(const std::string&, const std::string&) override {}
  bool AskRetryCancel(const std::string&, const std::string&) override { return false; }
  void ProgressSetPhase(const std::string&, const std::string&, int) override {}
  void ProgressSetPosition(int) override {}
  void ProgressShow() override {}
  void ProgressClose() override {}
};

QmcmdView* gView = nullptr;

const char* Pick(const char* english, const char* chinese) {
  return IsEnglish() ? english : chinese;
}

serialcomm::PortOpener& Opener() {
  if (ComPortOpener) return *ComPortOpener;
  static serialcomm::DirectoryPortOpener directoryOpener{serialcomm::PortDirectory()};
  return directoryOpener;
}

constexpr int kBaudRates[6] = {19200, 9600, 4800, 2400, 1200, 300};
constexpr const char* kBaudTexts[6] = {"19200", "9600", "4800", "2400", "1200", "300"};

Parity ParityOf(int parityIndex) {
  if (parityIndex == 1) return Parity::Odd;
  if (parityIndex == 2) return Parity::Even;
  return Parity::None;
}

const char* ConnectingText() {
  return Pick("Connect...", "连接中...");
}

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
  Qmview().WatchPort(on ? PortHandle.get() : nullptr);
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

}  // namespace

// ---- View -------------------------------------------------------------------

void SetQmcmdView(QmcmdView* view) {
  gView = view;
}

QmcmdView* InstalledQmcmdView() {
  return gView;
}

QmcmdView& Qmview() {
  static NoView none;
  return gView ? *gView : none;
}

// ---- Port state ---------------------------------------------------------------

std::unique_ptr<serialcomm::SerialLine> PortHandle;
std::uint8_t PortNumber = 0;
std::uint8_t BaudIndex = 0;
std::uint8_t ParityIndex = 0;
std::uint8_t TimeoutBase = 6;
std::string ScanBaudText;
std::string ScanParityText;
serialcomm::PortOpener* ComPortOpener = nullptr;

int BaudRateOf(int baudIndex) {
  return baudIndex >= 0 && baudIndex <= 5 ? kBaudRates[baudIndex] : 0;
}

std::string BaudTextOf(int baudIndex) {
  return baudIndex >= 0 && baudIndex <= 5 ? kBaudTexts[baudIndex] : "";
}

std::string ParityLetterOf(int parityIndex) {
  if (parityIndex == 1) return "O";
  if (parityIndex == 2) return "E";
  return "N";
}

bool OpenPort(int n) {
  if (PortHandle) {
    PortHandle->Purge(Purge::Both);
    PortHandle->Close();
    PortHandle.reset();
  }
  serialcomm::SerialError err;
  std::unique_ptr<serialcomm::SerialLine> line = Opener().Open(n, &err);
  if (!line || !line->IsOpen()) return false;
  PortHandle = std::move(line);
  return true;
}

std::string PortToolTip(int n) {
  auto* directory = dynamic_cast<serialcomm::DirectoryPortOpener*>(&Opener());
  serialcomm::PortEntry entry;
  if (!directory || !directory->directory().Find(n, entry)) return {};
  if (entry.description.empty() || entry.description == entry.devicePath) return entry.devicePath;
  return entry.devicePath + " — " + entry.description;
}

namespace {

using DrainClock = std::chrono::steady_clock;
constexpr int kDrainMarginMs = 500;

// Closes that still send what was queued, each on a thread of its own, so
// that a slow or stalled line never holds up the window.
struct Drains {
  std::mutex mutex;
  std::condition_variable ended;
  struct Entry {
    int com;
    DrainClock::time_point until;
  };
  std::list<Entry> running;
};

Drains& RunningDrains() {
  static Drains* d = new Drains;  // outlives every drain thread
  return *d;
}

// Sends `unsent` behind what the driver holds, waits for the line to take
// all of it, then closes. Gives up at `until` (or when the line fails) and
// throws away what is left; returns how many bytes that was.
std::size_t DrainAndClose(serialcomm::SerialLine& line, const std::string& unsent,
                          DrainClock::time_point until) {
  std::size_t at = 0;
  bool failed = false;
  for (;;) {
    while (at < unsent.size()) {
      const long k = line.WriteSome(reinterpret_cast<const std::uint8_t*>(unsent.data()) + at,
                                    unsent.size() - at, nullptr);
      if (k < 0) failed = true;
      if (k <= 0) break;
      at += static_cast<std::size_t>(k);
    }
    if (!failed && at == unsent.size() && line.OutputQueued() == 0) break;
    if (failed || (line.Status().errors & serialcomm::kLineHangup) || DrainClock::now() >= until)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::size_t lost = unsent.size() - at + line.OutputQueued();
  line.Purge(lost == 0 ? Purge::Receive : Purge::Both);
  line.Close();
  return lost;
}

}  // namespace

std::size_t CountedInLast(const std::vector<SentRun>& runs, std::size_t n) {
  std::size_t counted = 0;
  for (auto r = runs.rbegin(); r != runs.rend() && n > 0; ++r) {
    const std::size_t here = std::min(n, r->bytes);
    if (r->counted) counted += here;
    n -= here;
  }
  return counted;
}

void ReleasePort(bool drain) {
  if (PortHandle) {
    QmcmdView& v = Qmview();
    UnsentOutput unsent = v.TakeUnsentOutput(drain);
    if (drain && unsent.bytes.empty() && PortHandle->OutputQueued() == 0) {
      // Nothing left to send: closed here and now.
      PortHandle->Purge(Purge::Receive);
      PortHandle->Close();
      PortHandle.reset();
    } else if (drain) {
      LineState state;
      PortHandle->GetLineState(state, nullptr);
      const long ms =
          serialcomm::LineTimeMs(PortHandle->OutputQueued() + unsent.bytes.size(), state) +
          kDrainMarginMs;
      const auto until = DrainClock::now() + std::chrono::milliseconds(ms);
      Drains& d = RunningDrains();
      std::list<Drains::Entry>::iterator entry;
      {
        std::lock_guard lock(d.mutex);
        entry = d.running.insert(d.running.end(), {PortNumber, until});
      }
      std::shared_ptr<serialcomm::SerialLine> line(std::move(PortHandle));
      // The view outlives the drain: the program's is static, and a test's
      // is waited for by ResetQmcmdState.
      QmcmdView* view = InstalledQmcmdView();
      std::thread([line, unsent = std::move(unsent), until, entry, view] {
        const std::size_t lost = DrainAndClose(*line, unsent.bytes, until);
        const std::size_t counted = CountedInLast(unsent.runs, lost);
        if (counted > 0 && view != nullptr) view->OutputLost(counted, unsent.countEpoch);
        Drains& d = RunningDrains();
        std::lock_guard lock(d.mutex);
        d.running.erase(entry);
        d.ended.notify_all();
      }).detach();
    } else {
      // The terminal's own queue was never counted; what the driver still
      // holds was, where the terminal counted it.
      const std::size_t lost = PortHandle->OutputQueued();
      PortHandle->Purge(Purge::Both);
      PortHandle->Close();
      PortHandle.reset();
      const std::size_t counted = CountedInLast(unsent.runs, lost);
      if (counted > 0) v.OutputLost(counted, unsent.countEpoch);
    }
  }
  PortNumber = 0;
}

long PortDrainLeftMs(int n) {
  Drains& d = RunningDrains();
  std::lock_guard lock(d.mutex);
  long left = 0;
  const auto now = DrainClock::now();
  for (const Drains::Entry& e : d.running) {
    if (e.com != n) continue;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(e.until - now).count();
    left = std::max<long>(left, std::max<long>(1, static_cast<long>(ms)));
  }
  return left;
}

bool PortDrainRunning() {
  Drains& d = RunningDrains();
  std::lock_guard lock(d.mutex);
  return !d.running.empty();
}

void WaitForPortDrains() {
  Drains& d = RunningDrains();
  std::unique_lock lock(d.mutex);
  d.ended.wait(lock, [&] { return d.running.empty(); });
}

void ClosePort() {
  if (!PortHandle) return;
  ReleasePort(true);
  ShowPortClosed();
}

void ShowPortClosed() {
  Qmview().SetPanelText(3, Pick("Disconnect", "已断开"));
  Qmview().SetTimer(QmTimer::Timer_RecData, false);
}

void FindIdlePort() {
  // A handle must never be replaced while it is open (e.g. a port opened as
  // COM9 through the dialog's empty item).
  if (PortHandle) ReleasePort();
  for (int n = 1; n <= 8; ++n) {
    if (OpenPort(n)) {
      PortNumber = static_cast<std::uint8_t>(n);
      BaudIndex = 1;
      ParityIndex = 0;
      return;
    }
  }
}

bool ApplyLineSettings() {
  if (!PortHandle) return false;
  LineState state;
  PortHandle->GetLineState(state, nullptr);
  state.dataBits = 8;
  std::string baudText = "9600";
  state.baud = 9600;
  if (BaudIndex <= 5) {
    state.baud = kBaudRates[BaudIndex];
    baudText = kBaudTexts[BaudIndex];
  }
  TimeoutBase = static_cast<std::uint8_t>(BaudIndex + 8);
  state.stopBits = serialcomm::StopBits::One;
  state.parity = ParityOf(ParityIndex);
  QmcmdView& v = Qmview();
  v.SetPanelText(1, v.Text(QmCtl::Comb_ComNo));
  v.SetPanelText(2, baudText + "-" + ParityLetterOf(ParityIndex) + "-1");
  serialcomm::SerialError err;
  if (PortHandle->SetLineState(state, &err)) {
    PortHandle->Purge(Purge::Both);
    return true;
  }
  v.Ended(QmOutcome::PortSettingsFailed);
  if (IsEnglish()) {
    v.ShowPlainBox("Port open error!", "CommError");
  } else {
    v.ShowPlainBox("通讯端口设置错误!", "Set_Error");
  }
  ReleasePort();
  ShowPortClosed();
  return false;
}

void ApplyScanSettings() {
  LineState state;
  if (PortHandle) PortHandle->GetLineState(state, nullptr);
  state.dataBits = 8;
  if (ParityIndex > 2) {
    BaudIndex = static_cast<std::uint8_t>(BaudIndex + 1);
    if (BaudIndex > 5) BaudIndex = 0;
    ParityIndex = 0;
    state.parity = Parity::None;
    TimeoutBase = static_cast<std::uint8_t>(BaudIndex + 8);
  }
  if (BaudIndex <= 5) {
    state.baud = kBaudRates[BaudIndex];
    ScanBaudText = kBaudTexts[BaudIndex];
  }
  state.parity = ParityOf(ParityIndex);
  ScanParityText = ParityLetterOf(ParityIndex);

  QmcmdView& v = Qmview();
  v.SetItemIndex(QmCtl::Comb_ComNo, PortNumber - 1);
  v.SetItemIndex(QmCtl::ComboBaudRate, BaudIndex);
  v.SetItemIndex(QmCtl::ComboParity, ParityIndex);
  v.SetPanelText(1, v.Text(QmCtl::Comb_ComNo));
  v.SetPanelText(2, ScanBaudText + "-" + ScanParityText + "-1");
  v.SetPanelText(3, ConnectingText());

  if (!PortHandle) return;
  PortHandle->SetLineState(state, nullptr);  // a refusal shows as silence
  PortHandle->Purge(Purge::Both);
}

bool DialogOpenPort(int comboIndex, int baudItem, int parityItem) {
  const int n = comboIndex + 1;
  QmcmdView& v = Qmview();
  const bool wasOpen = IsPortOpen();
  // Whatever port is open is closed first, whatever its number.
  if (PortHandle) ReleasePort();
  // Its own close still sends its last bytes: say so, rather than a bare
  // open error.
  if (const long left = PortDrainLeftMs(n); left > 0) {
    const std::string secs = std::to_string((left + 999) / 1000);
    const std::string com = "COM" + std::to_string(n);
    v.Ended(QmOutcome::PortStillSending);
    v.ShowPlainBox(IsEnglish() ? com +
                                     " is still sending the data queued before it was closed. "
                                     "Try again in " +
                                     secs + " s."
                               : com + " 仍在发送关闭前排队的数据,请 " + secs + " 秒后再试。",
                   "CommError");
    if (wasOpen) ShowPortClosed();
    return false;
  }
  const bool opened = OpenPort(n);
  if (!opened) {
    // No port is open now: the next read or write searches for one.
    PortNumber = 0;
    v.Ended(QmOutcome::PortOpenFailed);
    v.ShowPlainBox(Pick("Port open error!", "打开通讯端口错误!"), "CommError");
    ShowPortClosed();
    return false;
  }
  PortNumber = static_cast<std::uint8_t>(n);
  v.SetTimer(QmTimer::Timer_RecData, true);
  v.SetPanelText(3, ConnectingText());
  BaudIndex = static_cast<std::uint8_t>(baudItem);
  ParityIndex = static_cast<std::uint8_t>(parityItem);
  ApplyLineSettings();
  return true;
}

// ---- Command frames -------------------------------------------------------------

TRadioParams RadioParams;
TRadioParams RadioParamsSent;

const std::array<std::array<std::uint8_t, 7>, kReadSteps> ReadRequests = {{
    {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A},  // identify
    {0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26},  // air rate
    {0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27},  // channel
    {0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29},  // radio ID
}};

const std::array<std::array<std::uint8_t, 5>, kWriteSteps> WriteTemplates = {{
    {0x55, 0xAA, 0x04, 0x20, 0x05},  // air rate (selector 5)
    {0x55, 0xAA, 0x05, 0x32, 0x00},  // radio ID
    {0x55, 0xAA, 0x06, 0x07, 0x00},  // channel
    {0x55, 0xAA, 0x03, 0x28, 0x00},  // serial mode
}};

const std::array<int, kReadSteps> ReadReplyMinimum = {8, 7, 7, 9};

const std::array<std::uint8_t, kWriteAckLength> WriteAck = {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};

Bytes BuildReadRequest(int step) {
  if (step < 0 || step >= kReadSteps) return {};
  return Bytes(ReadRequests[step].begin(), ReadRequests[step].end());
}

Bytes MakeWriteFrame(int step, const std::vector<std::uint8_t>& data) {
  if (step < 0 || step >= kWriteSteps) return {};
  // Zeroed, so the channel write's three unused bytes go out as zeros.
  std::array<std::uint8_t, 16> work{};
  std::copy(WriteTemplates[step].begin(), WriteTemplates[step].end(), work.begin());
  const std::size_t L = work[2];
  const std::size_t first = step == 0 ? 5 : 4;  // the air-rate value sits behind its selector
  for (std::size_t i = 0; i < data.size() && first + i < L + 2; ++i) work[first + i] = data[i];
  radioframe::AppendFrameSum(work.data());
  return Bytes(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(L + 4));
}

Bytes BuildWriteRequest(int step) {
  QmcmdView& v = Qmview();
  switch (step) {
    case 0: {
      const int index = v.ItemIndex(QmCtl::ComboAirBaud);
      return MakeWriteFrame(0, {static_cast<std::uint8_t>(index > 5 ? 1 : index)});
    }
    case 1: {
      // The field is hidden, so it holds what the last read showed. An ID
      // that is no decimal number shows as other digits (0x1A as "110",
      // 0x9A as "00"); written back they would give the radio an ID nobody
      // chose, so the radio's own bytes go back instead.
      const std::string text = v.Text(QmCtl::EditID);
      const auto& sent = RadioParamsSent.RadioId;
      const bool decimal = std::all_of(sent.begin(), sent.end(), [](std::uint8_t b) {
        return (b >> 4) <= 9 && (b & 0x0F) <= 9;
      });
      if (!decimal && text == RadioIdToText(RadioParams.RadioId))
        return MakeWriteFrame(1, {sent[0], sent[1], sent[2]});
      const auto id = TextToRadioId(text);
      return MakeWriteFrame(1, {id[0], id[1], id[2]});
    }
    case 2: {
      const int index = v.ItemIndex(QmCtl::ComboChnn);
      return MakeWriteFrame(2, {static_cast<std::uint8_t>(index > 128 ? 1 : index + 1)});
    }
    case 3:
      return MakeWriteFrame(3, {SerialModeByte(v.ItemIndex(QmCtl::ComboRadioSerBaud),
                                               v.ItemIndex(QmCtl::ComboRadioParity))});
    default:
      return {};
  }
}

bool CheckIdentifyReply(const std::uint8_t* buf, std::size_t n) {
  if (!radioframe::IsValidFrame(buf, n, 0x55, 0xAA)) return false;
  RadioParams.Model = buf[4];
  RadioParams.Version = buf[5];
  if (RadioParams.Model > 16) return false;
  Qmview().SetPanelText(0, ModelVersionText(RadioParams.Version));
  return true;
}

bool ParseReadReply(int step, const std::uint8_t* buf, std::size_t n) {
  if (!radioframe::IsValidFrame(buf, n, 0x55, 0xAA)) return false;
  QmcmdView& v = Qmview();
  switch (step) {
    case 0: {
      RadioParams.Model = RadioParamsSent.Model = buf[4];
      RadioParams.Version = RadioParamsSent.Version = buf[5];
      const std::uint8_t model = RadioParams.Model;
      if (model == 1 || model == 2 || model == 3 || model == 16) {
        v.SetText(QmCtl::EditModelVer, v.PanelText(0));
        v.SetEnabled(QmCtl::ComboAirBaud, true);
        return true;
      }
      if (model == 10) {
        v.SetText(QmCtl::EditModelVer, v.PanelText(0));
        return true;
      }
      return false;
    }
    case 1:
      RadioParams.AirRate = RadioParamsSent.AirRate = buf[4];
      return true;
    case 2:
      RadioParams.Channel = RadioParamsSent.Channel = buf[4];
      return true;
    case 3:
      for (int i = 0; i < 3; ++i) {
        const std::uint8_t b = buf[4 + i];
        RadioParamsSent.RadioId[i] = b;
        RadioParams.RadioId[i] = b > 0x99 ? 0 : b;
      }
      return true;
    default:
      return false;
  }
}

bool IsWriteAck(const std::uint8_t* buf, std::size_t n) {
  return n >= WriteAck.size() && std::equal(WriteAck.begin(), WriteAck.end(), buf);
}

void ShowRadioParams() {
  QmcmdView& v = Qmview();
  if (RadioParams.Channel > 128) RadioParams.Channel = 1;
  v.SetItemIndex(QmCtl::ComboChnn, RadioParams.Channel - 1);
  if (RadioParams.AirRate > 5) RadioParams.AirRate = 1;
  v.SetItemIndex(QmCtl::ComboAirBaud, RadioParams.AirRate);
  v.SetItemIndex(QmCtl::ComboRadioSerBaud, BaudIndex);
  v.SetItemIndex(QmCtl::ComboRadioParity, ParityIndex);
  v.SetText(QmCtl::EditID, "");
  v.SetText(QmCtl::EditID, RadioIdToText(RadioParams.RadioId));
}

std::string ModelVersionText(std::uint8_t version) {
  return "ORVCOM" + std::to_string(version >> 4) + "." + std::to_string(version & 0x0F);
}

std::string RadioIdToText(const std::array<std::uint8_t, 3>& id) {
  std::string text;
  for (std::uint8_t b : id) text += std::to_string(b >> 4) + std::to_string(b & 0x0F);
  return text;
}

std::array<std::uint8_t, 3> TextToRadioId(const std::string& text) {
  // A short ID keeps its value: "123" is radio 000123.
  std::string digits = text.substr(0, 6);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  std::array<std::uint8_t, 3> id{};
  for (int i = 0; i < 3; ++i) {
    const int hi = static_cast<unsigned char>(digits[2 * i]) - 0x30;
    const int lo = static_cast<unsigned char>(digits[2 * i + 1]) - 0x30;
    id[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return id;
}

std::uint8_t SerialModeByte(int baudItem, int parityItem) {
  const int baud = baudItem > 5 ? 1 : baudItem;
  const int code = parityItem == 1 ? 0x20 : parityItem == 2 ? 0x30 : 0x00;
  return static_cast<std::uint8_t>(baud + code);
}

// ---- Exchanges -------------------------------------------------------------------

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
    v.ScheduleSend(QuietMs());  // the reply's trailing bytes are still coming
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
  v.ScheduleSend(QuietMs());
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
  SetExchangeTimers(false);
  ResumeTerminalTimers();
  StepIndex = 0;
  ReplyOk = false;
  Connecting = false;
  v.ProgressClose();
  ShowOutcome(QmOutcome::NoRadio, "Connect error!", "检测电台失败", "参数");
}

bool OnReadReply() {
  if (!ReplyOk) return true;
  QmcmdView& v = Qmview();
  if (StepIndex < 3) {
    StepIndex += 1;
    v.ProgressSetPosition(StepIndex);
    return false;
  }
  ShowRadioParams();
  SetExchangeTimers(false);
  ResumeTerminalTimers();
  StepIndex = 0;
  ReplyOk = false;
  v.ProgressClose();
  ShowOutcome(QmOutcome::ReadDone, "Read correct!", "参数读取成功", "读参数");
  v.SetEnabled(QmCtl::Speed_W, true);
  v.SetEnabled(QmCtl::FileWrite, true);
  return false;
}

bool OnWriteReply() {
  if (!ReplyOk) return true;
  QmcmdView& v = Qmview();
  if (StepIndex < 3) {
    StepIndex += 1;
    v.ProgressSetPosition(StepIndex);
    return false;
  }
  SetExchangeTimers(false);
  ResumeTerminalTimers();
  StepIndex = 0;
  ReplyOk = false;
  v.ProgressClose();
  ShowOutcome(QmOutcome::WriteDone, "Write correct!", "参数设置成功", "写参数");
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
    SetExchangeTimers(false);
    ResumeTerminalTimers();
    StepIndex = 0;
    ReplyOk = false;
    Connecting = false;
    Qmview().ProgressClose();
    ShowOutcome(QmOutcome::NoRadio, "Connect error!", "检测电台失败", "参数");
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
  if (PortHandle) {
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
