// The list of serial ports by COM number: explicit COM<n> links in the map
// directory, plus serial devices found in sysfs, which keep the numbers they
// were given for as long as the map directory remembers them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial_port.h"

namespace serialcomm {

struct PortEntry {
  int number = 0;  // shown as "COM" + number
  // What the entry names: a device node (/dev/ttyUSB0, /dev/pts/3) or, for
  // a link whose text is a URL (scheme://...), that URL.
  std::string devicePath;
  std::string description;    // human text, e.g. "FTDI FT232R USB UART (/dev/ttyUSB0)"
  bool explicitLink = false;  // from the map directory
  // False for a link whose device is gone or is no serial device: it keeps
  // its number and is listed, but cannot be opened (absentReason says why).
  bool present = true;
  std::string absentReason;
  // Discovered ports: the key their number is remembered by ("by-id/<name>"
  // or "sysfs/<device path>"); empty for links.
  std::string identity;

  bool IsUrl() const;
};

// "scheme://rest" with a scheme of letters, digits, '+', '-' or '.'.
bool IsUrlTarget(const std::string& target);

class PortDirectory {
 public:
  // mapDir: where COM<n> links live; empty = DefaultMapDir(). sysfsRoot:
  // "/sys" normally, a fixture in tests. devRoot: where discovered device
  // nodes and their serial/by-id links live ("/dev").
  explicit PortDirectory(std::string mapDir = {}, std::string sysfsRoot = "/sys",
                         std::string devRoot = "/dev");

  // $SERIALCOMM_DIR if set and not empty, else $XDG_RUNTIME_DIR/serialcomm,
  // else /tmp/serialcomm-<uid>.
  static std::string DefaultMapDir();

  // Why the map directory must not be used, or "" when it may (also when it
  // does not exist yet). It may be used only when it is a directory owned
  // by this user that no one else can write to; a symbolic link to such a
  // directory counts only when the link is this user's too.
  std::string MapDirProblem() const;

  // Current ports sorted by number:
  // - every link COM1..COM1024 in the map directory keeps its number, also
  //   when its device is gone (listed with present = false);
  // - each sysfs serial port not already linked keeps the number it was
  //   first given in this session (remembered in the map directory by its
  //   by-id name or sysfs path). A new one gets the lowest number that no
  //   link holds and no device was given before, in natural name order
  //   (ttyS2 before ttyS10). Legacy 8250 slots without a UART are left out.
  // An unusable map directory (MapDirProblem) contributes no links, and the
  // numbers are then remembered by this process only.
  std::vector<PortEntry> List() const;
  // The entry for COM<number>, if listed.
  bool Find(int number, PortEntry& out) const;

  // Registers devicePath as COM<number> (a symlink in the map directory,
  // which is created with mode 0700 if missing). Refuses a number another
  // link holds (EEXIST), and an unusable map directory (EPERM, with the
  // reason); the same link again is fine.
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
// directory does not list fails with ENOENT, "No such port: COM<n>"; a
// listed port that is not present fails with its reason, unopened.
class DirectoryPortOpener final : public PortOpener {
 public:
  explicit DirectoryPortOpener(PortDirectory dir) : dir_(std::move(dir)) {}
  std::unique_ptr<SerialLine> Open(int comNumber, SerialError* err) override;
  const PortDirectory& directory() const { return dir_; }

 private:
  PortDirectory dir_;
};

}  // namespace serialcomm
