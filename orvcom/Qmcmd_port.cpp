// Port state, opening, closing and the drains of closed ports.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "Qmcmd.h"
#include "Qmcmd_internal.h"
#include "port_directory.h"

namespace orvcom {

using serialcomm::LineState;
using serialcomm::Parity;
using serialcomm::Purge;

namespace {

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

}  // namespace

// Null while no port is open. A draining close moves the line out to its own thread, so this is
// already null while the last bytes still go out.
std::unique_ptr<serialcomm::SerialLine> PortHandle;
// The COM number, counted from 1; 0 means no port is recorded. OpenPort leaves it alone, so its
// callers set it after a success.
std::uint8_t PortNumber = 0;
// Index into kBaudRates. A value above 5 can occur, since an item index of -1 is stored as 255;
// ApplyLineSettings then takes 9600.
std::uint8_t BaudIndex = 0;
std::uint8_t ParityIndex = 0;
// Follows the baud index as BaudIndex + 8, so 19200 gives 8 and 300 gives 13; 6 is only the start
// value.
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

// Closes the current line first, without a drain: its queued output is thrown away even if the new
// port then fails to open. Neither PortNumber nor the line settings are touched.
bool OpenPort(int n) {
  if (PortHandle) {
    EndPortWatch();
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
    // Handing over the last byte is not enough: the driver's own queue must be empty too, or the
    // close could cut it off.
    if (!failed && at == unsent.size() && line.OutputQueued() == 0) break;
    if (failed || (line.Status().errors & serialcomm::kLineHangup) || DrainClock::now() >= until)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Counted before the purge, which empties the driver's queue. With 100 bytes unsent, 60 of them
  // written and 15 still queued, 40 + 15 = 55 are lost.
  const std::size_t lost = unsent.size() - at + line.OutputQueued();
  line.Purge(lost == 0 ? Purge::Receive : Purge::Both);
  line.Close();
  return lost;
}

}  // namespace

// Walks the runs from the newest back, because the bytes that never left are the last ones queued.
// For runs of 10 counted, 4 uncounted and 6 counted bytes, n = 12 takes 6, 4 and 2, and returns 6
// + 2 = 8.
std::size_t CountedInLast(const std::vector<SentRun>& runs, std::size_t n) {
  std::size_t counted = 0;
  for (auto r = runs.rbegin(); r != runs.rend() && n > 0; ++r) {
    const std::size_t here = std::min(n, r->bytes);
    if (r->counted) counted += here;
    n -= here;
  }
  return counted;
}

// Without a drain the line closes at once and what is queued is dropped. With one, an idle line
// also closes at once, while a busy one goes to a detached thread and the caller returns without
// waiting. PortNumber ends at 0 either way, and counted bytes that did not get out are reported
// through OutputLost.
void ReleasePort(bool drain) {
  if (PortHandle) {
    EndPortWatch();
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
      // The deadline is the time the line needs for everything queued plus the margin: 1000 ms of
      // data gives 1500 ms.
      const long ms =
          serialcomm::LineTimeMs(PortHandle->OutputQueued() + unsent.bytes.size(), state) +
          kDrainMarginMs;
      const auto until = DrainClock::now() + std::chrono::milliseconds(ms);
      Drains& d = RunningDrains();
      std::list<Drains::Entry>::iterator entry;
      {
        // Entered before the thread starts, so PortDrainLeftMs and WaitForPortDrains see the drain
        // as soon as this function returns. The iterator stays valid while other drains come and
        // go, because a list never moves its elements.
        std::lock_guard lock(d.mutex);
        entry = d.running.insert(d.running.end(), {PortNumber, until});
      }
      std::shared_ptr<serialcomm::SerialLine> line(std::move(PortHandle));
      // The view outlives the drain: the program's is static, and a test's
      // is waited for by ResetQmcmdState.
      QmcmdView* view = InstalledQmcmdView();
      std::thread([line, unsent = std::move(unsent), until, entry, view] {
        // This runs on the drain thread, so OutputLost is called there, not on the caller's
        // thread. It comes before the erase, so whoever waits for the drains to end finds the loss
        // already reported.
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

// The longest time left among the drains of COM n, or 0 if there is none. A running drain counts
// as at least 1 ms even past its deadline, so 0 can only mean that no drain holds the port.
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

// Takes the first of COM1 to COM8 that opens and selects 9600 without parity, but does not apply
// these settings to the line. If none opens, PortHandle stays null.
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
  // Read first so that the fields not set below keep their present values.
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
  // A refused setting costs the port: it is released below, so PortHandle is null after a false
  // result.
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
  // A parity index past 2 carries into the baud index like a digit: baud 1 with parity 3 becomes 2
  // and 0, which is 4800 without parity. After 300 at index 5 the scan wraps to 19200.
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
    // Rounded up to whole seconds, so 1 ms says 1 s and 1001 ms says 2 s.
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
  // Started before ApplyLineSettings, whose failure path stops it again through ShowPortClosed;
  // started afterwards, it would run with no port open.
  v.SetTimer(QmTimer::Timer_RecData, true);
  v.SetPanelText(3, ConnectingText());
  BaudIndex = static_cast<std::uint8_t>(baudItem);
  ParityIndex = static_cast<std::uint8_t>(parityItem);
  ApplyLineSettings();
  return true;
}

}  // namespace orvcom
