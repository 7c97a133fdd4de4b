// radiocfg's side of the serial port: open/close from the top bar, line
// settings from the combo boxes, frame writes, and the receive buffer that the
// watcher fills. No Qt: the window reaches it through FormView.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "form_view.h"
#include "serial_comm.h"
#include "serial_port.h"

namespace radiocfg {

// A write to a closed port or one the system refused. Handlers that do not
// catch it let it reach the window's general error report (a message box).
class SerialFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SerialLink {
 public:
  // notify is called on the watcher thread once per received burst with the
  // port number; the window posts it to the GUI thread. watch = false (tests)
  // runs no thread: Pump() moves waiting bytes instead.
  SerialLink(FormView& view, serialcomm::PortOpener& opener, bool watch = true);
  ~SerialLink();

  void SetNotify(serialcomm::SerialComm::Notify notify);

  // What the top bar's button did.
  enum class Toggle { Opened, Closed, OpenFailed };
  // Open/close by the button's caption. OpenFailed: lastOpenError() says why.
  Toggle Button1Click();
  // Closes as the button does when the port is open (caption, lamp, status).
  void CloseFromBar();
  void ApplyPortSettings();  // top bar -> open port
  void Close(int waitMs);    // window close (20 ms), destruction (500 ms)

  bool IsOpen() const;
  int PortNumber() const;
  // Writes one frame; throws SerialFailure.
  void Write(const std::uint8_t* data, std::size_t n);
  std::size_t Take(std::uint8_t* dst, std::size_t max);
  std::size_t BufferedSize() const;
  std::size_t Pump();

  serialcomm::SerialComm& comm() { return comm_; }
  // Why the last open failed (errno text, hint), for the status tooltip.
  const std::string& lastOpenError() const { return lastOpenError_; }

 private:
  void ShowLinkState(bool open);
  Toggle OpenFromBar();

  FormView& view_;
  serialcomm::PortOpener& opener_;
  bool watch_;
  serialcomm::SerialComm comm_;
  std::string lastOpenError_;
};

}  // namespace radiocfg
