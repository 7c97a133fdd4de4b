// A fake sysfs tree for port discovery tests, laid out as the kernel does:
// class/tty/<name> -> devices/.../<name>/tty/<name>, whose "device" link
// leads to the port's device with its "driver" link; USB adapters sit
// below a USB device directory holding "manufacturer" and "product".
#pragma once

#include <string>

#include "temp_dir.h"

namespace testsupport {

class SysfsFixture {
 public:
  SysfsFixture();
  const std::string& root() const { return dir_.path(); }

  // A tty without a device behind it (virtual console, pty master).
  void AddVirtual(const std::string& name);
  // A port on the platform bus; type is serial core's port type (0 = no
  // UART found, 4 = 16550A). serialBase: the layout of kernels from 6.5 on,
  // with serial-base "port" and "ctrl" devices between tty and hardware.
  void AddPlatformPort(const std::string& name, const std::string& driver, int type,
                       bool serialBase = false);
  // A USB serial adapter. Empty texts leave the attribute out.
  void AddUsbPort(const std::string& name, const std::string& driver,
                  const std::string& manufacturer, const std::string& product);
  // The system consoles, as in class/tty/console/active ("tty0 ttyS0").
  void SetConsoles(const std::string& active);
  // The port is gone (unplugged): its class entry disappears.
  void Remove(const std::string& name);

 private:
  // Makes devices/<devicePath>/<name>/tty/<name> and the class link.
  void AddClassEntry(const std::string& name, const std::string& portDir);
  void LinkDriver(const std::string& portDir, const std::string& bus, const std::string& driver);

  TempDir dir_;
  int usbCount_ = 0;
};

}  // namespace testsupport
