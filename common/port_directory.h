// The list of serial ports by COM number: explicit COM<n> links in the map
// directory, plus serial devices found in sysfs numbered after them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial_port.h"

namespace serialcomm {

struct PortEntry {
  int number = 0;             // shown as "COM" + number
  std::string devicePath;     // e.g. /dev/ttyUSB0 or /dev/pts/3
  std::string description;    // human text, e.g. "FTDI FT232R USB UART (/dev/ttyUSB0)"
  bool explicitLink = false;  // from the map directory
};

class PortDirectory {
 public:
  // mapDir: where COM<n> links live; empty = DefaultMapDir(). sysfsRoot:
  // "/sys" normally, a fixture in tests. devRoot: where discovered device
  // nodes live ("/dev").
  explicit PortDirectory(std::string mapDir = {}, std::string sysfsRoot = "/sys",
                         std::string devRoot = "/dev");

  // $SERIALCOMM_DIR if set and not empty, else $XDG_RUNTIME_DIR/serialcomm,
  // else /tmp/serialcomm-<uid>.
  static std::string DefaultMapDir();

  // Current ports sorted by number. Links COM1..COM1024 to character
  // devices come first with their own numbers (dangling links and other
  // names are ignored); sysfs ports not already linked follow in natural
  // name order (ttyS2 before ttyS10) on the lowest free numbers. Legacy
  // 8250 slots without a UART are left out.
  std::vector<PortEntry> List() const;
  // The entry for COM<number>, if present.
  bool Find(int number, PortEntry& out) const;

  // Registers devicePath as COM<number> (a symlink in the map directory,
  // which is created with mode 0700 if missing). Refuses a number another
  // link holds (EEXIST); the same link again is fine.
  bool Register(int number, const std::string& devicePath, SerialError* err) const;
  // Removes the COM<number> link; false if there was none.
  bool Unregister(int number) const;

  const std::string& mapDir() const { return mapDir_; }

 private:
  std::string mapDir_;
  std::string sysfsRoot_;
  std::string devRoot_;
};

// Opens COM<n> through a directory with PosixSerialPort. A number the
// directory does not list fails with ENOENT, "No such port: COM<n>".
class DirectoryPortOpener final : public PortOpener {
 public:
  explicit DirectoryPortOpener(PortDirectory dir) : dir_(std::move(dir)) {}
  std::unique_ptr<SerialLine> Open(int comNumber, SerialError* err) override;
  const PortDirectory& directory() const { return dir_; }

 private:
  PortDirectory dir_;
};

}  // namespace serialcomm
