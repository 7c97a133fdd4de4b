/*
 * Builds directories, attribute files and symlinks under a temporary root, so that port discovery
 * can walk them as it would /sys. A port's device directory is made first, then linked to its
 * driver and from class/tty, where the port becomes visible. Links are relative and so resolve
 * inside the fake tree. Adding the same link twice throws, as create_directory_symlink refuses an
 * existing name.
 */
#include "sysfs_fixture.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

}  // namespace

SysfsFixture::SysfsFixture() {
  // The other methods put links straight into class/tty, and creating a link needs its parent
  // directory.
  fs::create_directories(fs::path(root()) / "class/tty");
  fs::create_directories(fs::path(root()) / "devices/virtual/tty");
}

void SysfsFixture::AddVirtual(const std::string& name) {
  fs::path dir = fs::path(root()) / "devices/virtual/tty" / name;
  fs::create_directories(dir);
  fs::create_directory_symlink(fs::relative(dir, fs::path(root()) / "class/tty"),
                               fs::path(root()) / "class/tty" / name);
}

void SysfsFixture::SetConsoles(const std::string& active) {
  fs::path console = fs::path(root()) / "class/tty/console";
  // A later call reuses the entry and overwrites the list in its active file.
  if (!fs::exists(console)) AddVirtual("console");
  std::ofstream(console / "active") << active << "\n";
}

void SysfsFixture::AddClassEntry(const std::string& name, const std::string& portDir) {
  fs::path port = fs::path(root()) / portDir;
  fs::path ttyDir = port / "tty" / name;
  fs::create_directories(ttyDir);
  // For a port directory P, P/tty/ttyS0/device points to ../.., which is P again.
  fs::create_directory_symlink(fs::relative(port, ttyDir), ttyDir / "device");
  fs::create_directory_symlink(fs::relative(ttyDir, fs::path(root()) / "class/tty"),
                               fs::path(root()) / "class/tty" / name);
}

void SysfsFixture::LinkDriver(const std::string& portDir, const std::string& bus,
                              const std::string& driver) {
  fs::path drv = fs::path(root()) / "bus" / bus / "drivers" / driver;
  fs::create_directories(drv);
  fs::path port = fs::path(root()) / portDir;
  fs::create_directory_symlink(fs::relative(drv, port), port / "driver");
}

void SysfsFixture::AddPlatformPort(const std::string& name, const std::string& driver, int type,
                                   bool serialBase) {
  const std::string hw = "devices/platform/" + driver;
  std::string portDir = hw + "/" + name;
  if (serialBase) {
    const std::string ctrl = hw + "/" + driver + ":0";
    // ttyS0 on serial8250 gives serial8250:0/serial8250:0.0 below the hardware. The name needs a
    // digit: without one find_first_of returns npos and substr throws.
    portDir = ctrl + "/" + driver + ":0." + name.substr(name.find_first_of("0123456789"));
    fs::create_directories(fs::path(root()) / portDir);
    // Ports of one driver share these two parents, so only the first port links them.
    if (!fs::exists(fs::path(root()) / hw / "driver")) LinkDriver(hw, "platform", driver);
    if (!fs::exists(fs::path(root()) / ctrl / "driver")) LinkDriver(ctrl, "serial-base", "ctrl");
    LinkDriver(portDir, "serial-base", "port");
  } else {
    fs::create_directories(fs::path(root()) / portDir);
    LinkDriver(portDir, "platform", driver);
  }
  AddClassEntry(name, portDir);
  WriteFile(fs::path(root()) / portDir / "tty" / name / "type", std::to_string(type));
}

void SysfsFixture::AddUsbPort(const std::string& name, const std::string& driver,
                              const std::string& manufacturer, const std::string& product) {
  ++usbCount_;
  std::string usbDev = "devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(usbCount_);
  // The first adapter gets 1-1/1-1:1.0 and the second 1-2/1-2:1.0, so their attributes stay apart.
  std::string iface = usbDev + "/1-" + std::to_string(usbCount_) + ":1.0";
  if (!manufacturer.empty()) WriteFile(fs::path(root()) / usbDev / "manufacturer", manufacturer);
  if (!product.empty()) WriteFile(fs::path(root()) / usbDev / "product", product);
  // usb-serial adapters hang a port device below the interface; ACM uses
  // the interface itself.
  std::string portDir = driver == "cdc_acm" ? iface : iface + "/" + name;
  fs::create_directories(fs::path(root()) / portDir);
  AddClassEntry(name, portDir);
  LinkDriver(portDir, "usb", driver);
}

void SysfsFixture::Remove(const std::string& name) {
  // Deletes the symlink itself, not its target; the tree below devices stays.
  fs::remove(fs::path(root()) / "class/tty" / name);
}

}  // namespace testsupport
