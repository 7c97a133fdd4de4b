#include "serial_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "commands.h"
#include "controls.h"
#include "open_error_text.h"
#include "radio_frame.h"

namespace radiocfg {

namespace {

constexpr const char* kCannotOpen = "不能打开该串口!";

// Whole text as a non-negative decimal integer; false for anything else
// (empty, signs, blanks, letters, overflow).
bool ParseDecimal(std::string_view text, long long& out) {
  if (text.empty()) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int>::max()) return false;
  }
  out = value;
  return true;
}

std::string ErrorText(const serialcomm::SerialError& err) {
  return serialcomm::OpenErrorText(err);
}

}  // namespace

SerialLink::SerialLink(FormView& view, serialcomm::PortOpener& opener, bool watch)
    : view_(view), opener_(opener), watch_(watch) {}

SerialLink::~SerialLink() {
  comm_.Close(500);
}

void SerialLink::SetNotify(serialcomm::SerialComm::Notify notify) {
  if (!comm_.IsOpen()) comm_.SetNotify(std::move(notify));
}

bool SerialLink::IsOpen() const {
  return comm_.IsOpen();
}

int SerialLink::PortNumber() const {
  return comm_.PortNumber();
}

// The top bar as the user sees the link: caption, port and line boxes, lamp.
void SerialLink::ShowLinkState(bool open) {
  view_.SetText(ctl::kOpenButton, open ? ctl::kCloseCaption : ctl::kOpenCaption);
  view_.SetEnabled(ctl::kPort, !open);
  view_.SetEnabled(ctl::kPortBaud, !open);
  view_.SetEnabled(ctl::kPortParity, !open);
  view_.SetColor(ctl::kPortLamp, open ? "lime" : "red");
}

SerialLink::Toggle SerialLink::Button1Click() {
  view_.SetEnabled(ctl::kOpenButton, false);
  if (view_.Text(ctl::kOpenButton) != ctl::kOpenCaption) {
    CloseFromBar();
    return Toggle::Closed;
  }
  return OpenFromBar();
}

void SerialLink::CloseFromBar() {
  Close(500);
  ShowLinkState(false);
  view_.SetEnabled(ctl::kPages, false);
  view_.SetStatus("已关闭串口!");
  view_.SetEnabled(ctl::kOpenButton, true);
}

SerialLink::Toggle SerialLink::OpenFromBar() {
  auto fail = [this](std::string why) {
    lastOpenError_ = std::move(why);
    if (comm_.IsOpen()) comm_.Close(500);
    view_.SetStatus(kCannotOpen);
    view_.SetEnabled(ctl::kOpenButton, true);
    return Toggle::OpenFailed;
  };

  // "COMn": the first three characters are skipped and the rest read whole,
  // so that COM1000..COM1024 name their own ports.
  const std::string portText = view_.Text(ctl::kPort);
  std::string digits = portText.size() > 3 ? portText.substr(3) : std::string();
  long long n = 0;
  if (!ParseDecimal(digits, n)) {
    return fail("\"" + portText + "\" does not name a port COM<n>");
  }
  if (n < 1 || n > 1024) {
    return fail("port number " + std::to_string(n) + " is outside 1..1024");
  }

  serialcomm::SerialError err;
  std::unique_ptr<serialcomm::SerialLine> line = opener_.Open(static_cast<int>(n), &err);
  if (!line || !line->IsOpen()) {
    return fail("COM" + std::to_string(n) + ": " + ErrorText(err));
  }
  if (!comm_.Open(static_cast<int>(n), std::move(line), watch_, &err)) {
    return fail("COM" + std::to_string(n) + ": " + ErrorText(err));
  }
  if (!comm_.IsOpen()) {
    return fail("COM" + std::to_string(n) + ": the port did not stay open");
  }
  lastOpenError_.clear();

  ShowLinkState(true);

  ApplyPortSettings();

  // The port can be closed while the settings message box is up (the device
  // went away, a tick closed it). That close showed its own state and status;
  // the open must not paint the window open again over it.
  if (!comm_.IsOpen()) {
    ShowLinkState(false);
    view_.SetEnabled(ctl::kPages, false);
    view_.SetEnabled(ctl::kOpenButton, true);
    return Toggle::Closed;
  }
  std::uint8_t version[kMaxRequest];
  const std::size_t versionSize = request::ReadVersion(version);
  serialcomm::SerialError werr;
  if (!comm_.Write(version, versionSize, &werr)) {
    // A port that refuses its first frame is of no use: report it as not
    // opened rather than leaving a half-working link.
    Close(500);
    ShowLinkState(false);
    return fail("COM" + std::to_string(n) + ": write failed: " + ErrorText(werr));
  }
  view_.AppendLog("<- " + radioframe::BytesToHex(version, versionSize));

  view_.SetEnabled(ctl::kPages, true);
  view_.SetStatus("已打开串口!");
  view_.SetEnabled(ctl::kOpenButton, true);
  return Toggle::Opened;
}

void SerialLink::ApplyPortSettings() {
  if (!comm_.IsOpen()) return;

  static constexpr serialcomm::Parity kParity[] = {
      serialcomm::Parity::None, serialcomm::Parity::Odd, serialcomm::Parity::Even,
      serialcomm::Parity::Mark, serialcomm::Parity::Space};
  static constexpr int kDataBits[] = {4, 5, 6, 7, 8};
  static constexpr serialcomm::StopBits kStopBits[] = {
      serialcomm::StopBits::One, serialcomm::StopBits::OneAndHalf, serialcomm::StopBits::Two};

  serialcomm::SerialError err;
  serialcomm::LineState state;
  const bool haveState = comm_.GetLineState(state, &err);

  long long baud = 0;
  const bool baudOk = ParseDecimal(view_.Text(ctl::kPortBaud), baud) && baud > 0;
  if (baudOk) state.baud = static_cast<int>(baud);
  // No item selected (text typed by the user): that setting stays as read.
  const int parityItem = view_.ItemIndex(ctl::kPortParity);
  if (parityItem >= 0 && parityItem < 5) state.parity = kParity[parityItem];
  const int dataItem = view_.ItemIndex(ctl::kPortDataBits);
  if (dataItem >= 0 && dataItem < 5) state.dataBits = kDataBits[dataItem];
  const int stopItem = view_.ItemIndex(ctl::kPortStopBits);
  if (stopItem >= 0 && stopItem < 3) state.stopBits = kStopBits[stopItem];

  bool ok = false;
  if (!haveState) {
    // Without the current state there is no base for the change.
  } else if (!baudOk) {
    err.code = EINVAL;
    err.text = std::strerror(EINVAL);
  } else {
    ok = comm_.SetLineState(state, &err);
  }
  if (ok) return;

  char text[128];
  std::snprintf(text, sizeof text, "SetState(%d, %d, %d, %d), Fail. Code:%d",
                baudOk ? static_cast<int>(baud) : 0, static_cast<int>(state.parity), state.dataBits,
                static_cast<int>(state.stopBits), err.code);
  view_.ShowMessage(text);
}

void SerialLink::Close(int waitMs) {
  if (comm_.IsOpen()) comm_.Close(waitMs);
}

void SerialLink::Write(const std::uint8_t* data, std::size_t n) {
  if (!comm_.IsOpen())
    throw SerialFailure("Write: port not open (errno " + std::to_string(EBADF) + ": " +
                        std::strerror(EBADF) + ")");
  serialcomm::SerialError err;
  if (!comm_.Write(data, n, &err)) {
    throw SerialFailure(
        "Write: " + (err.text.empty() ? std::string(std::strerror(err.code)) : err.text) +
        " (errno " + std::to_string(err.code) + ")");
  }
}

std::size_t SerialLink::Take(std::uint8_t* dst, std::size_t max) {
  return comm_.Take(dst, max);
}

std::size_t SerialLink::BufferedSize() const {
  return comm_.BufferedSize();
}

std::size_t SerialLink::Pump() {
  return comm_.Pump();
}

}  // namespace radiocfg
