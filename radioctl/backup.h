// What a radio held before radioctl wrote to it, saved where the user finds
// it again, and which device the port was.
#pragma once

#include <ctime>
#include <string>

namespace radioctl {

// The device behind COM<n>: a device path or a URL, and its
// /dev/serial/by-id name where the port directory knows one.
struct DeviceIdentity {
  std::string path;
  std::string byId;
  std::string Text() const;  // "/dev/ttyUSB0 (by-id usb-FTDI_...)"
};
DeviceIdentity DeviceOf(int portNumber);

// $XDG_STATE_HOME/radioctl/backups, else ~/.local/state/radioctl/backups.
std::string DefaultBackupDir();

// "2026-12-18T07:15:02Z"
std::string IsoTime(std::time_t t);

// Saves text in dir (created with mode 0700 where missing) as
// PORT-20261218T071502Z.yaml, or with -2, -3 ... before .yaml when that
// name is taken: an existing file is never replaced. The path, or false
// with why.
bool SaveBackup(const std::string& dir, const std::string& port, std::time_t when,
                const std::string& text, std::string& path, std::string& why);

}  // namespace radioctl

namespace radioctl {

struct JobRequest;
struct RadioConfig;

// A job's backup: the values read before the write, in the file form `read
// -o` writes, with the port, time and device in its opening comment.
bool SaveJobBackup(const JobRequest& job, const RadioConfig& values, const std::string& info,
                   std::string& path, std::string& why);

}  // namespace radioctl
