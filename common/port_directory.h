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
  // mapDir: where COM<n> links live; empty = $SERIALCOMM_DIR, else
  // $XDG_RUNTIME_DIR/serialcomm. sysfsRoot: "/sys" normally, a fixture in tests.
  // devRoot: where discovered device nodes live ("/dev").
  explicit PortDirectory(std::string mapDir = {}, std::string sysfsRoot = "/sys",
                         std::string devRoot = "/dev");

  static std::string DefaultMapDir();

  // Current ports sorted by number.
  std::vector<PortEntry> List() const;
  // The entry for COM<number>, if present.
  bool Find(int number, PortEntry& out) const;

  // Registers devicePath as COM<number> (a symlink in the map directory).
  bool Register(int number, const std::string& devicePath, SerialError* err) const;
  bool Unregister(int number) const;

  const std::string& mapDir() const { return mapDir_; }

 private:
  std::string mapDir_;
  std::string sysfsRoot_;
  std::string devRoot_;
};

// Opens COM<n> through a directory with PosixSerialPort.
class DirectoryPortOpener final : public PortOpener {
 public:
  explicit DirectoryPortOpener(PortDirectory dir) : dir_(std::move(dir)) {}
  std::unique_ptr<SerialLine> Open(int comNumber, SerialError* err) override;
  const PortDirectory& directory() const { return dir_; }

 private:
  PortDirectory dir_;
};

}  // namespace serialcomm
