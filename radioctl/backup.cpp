/*
 * Saves a radio's settings as a new YAML file and finds out which device a COM number stands for.
 * SaveJobBackup builds the opening comment from the job, the time and DeviceOf, lets EmitConfig
 * write the values and passes the text to SaveBackup. SaveBackup makes the folder, picks a free
 * name and writes the file; on failure it returns false with the reason in why.
 */
#include "backup.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_access.h"
#include "job.h"
#include "port_directory.h"

namespace radioctl {

namespace {

constexpr const char* kById = "/serial/by-id/";

// Makes each leading part of dir in turn: "/a/b" gives "/a", then "/a/b". Parts that are already
// there keep their mode; only new ones get 0700.
bool MakeDirs(const std::string& dir, std::string& why) {
  std::string path;
  std::size_t at = 0;
  while (at != std::string::npos) {
    const std::size_t next = dir.find('/', at + 1);
    path = dir.substr(0, next);
    at = next;
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      why = path + ": " + std::strerror(errno);
      return false;
    }
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the end result is checked
  // here. An empty dir fails here as well.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = dir + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace

std::string DeviceIdentity::Text() const {
  return byId.empty() ? path : path + " (by-id " + byId + ")";
}

// Both fields stay empty when the port is not in the directory, and callers test path for that.
DeviceIdentity DeviceOf(int portNumber) {
  DeviceIdentity id;
  serialcomm::PortEntry e;
  if (!serialcomm::PortDirectory().Find(portNumber, e)) return id;
  id.path = e.devicePath;
  if (e.identity.rfind("by-id/", 0) == 0) {
    id.byId = e.identity.substr(6);
  } else if (const auto at = e.devicePath.find(kById); at != std::string::npos) {
    // A link made by hand to the adapter's by-id name.
    id.byId = e.devicePath.substr(at + std::strlen(kById));
  }
  return id;
}

std::string DefaultBackupDir() {
  // A relative XDG_STATE_HOME is ignored, so the backup folder does not depend on the current
  // directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    return std::string(state) + "/radioctl/backups";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home + "/.local/state/radioctl/backups";
}

std::string IsoTime(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

bool SaveBackup(const std::string& dir, const std::string& port, std::time_t when,
                const std::string& text, std::string& path, std::string& why) {
  if (!MakeDirs(dir, why)) return false;
  std::tm tm{};
  ::gmtime_r(&when, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  const std::string base = dir + "/" + port + "-" + stamp;
  int fd = -1;
  for (int n = 1; n < 1000 && fd < 0; ++n) {
    path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".yaml";
    // O_EXCL makes the test for a free name and the creation one step, so two runs in the same
    // second cannot take the same file. Only EEXIST leads to the next suffix, up to -999.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  const char* p = text.data();
  std::size_t left = text.size();
  bool ok = true;
  while (ok && left > 0) {
    // write may take only part of the text, so the loop goes on from where it stopped.
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) {
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  const int err = errno;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    why = path + ": " + std::strerror(err);
    ::unlink(path.c_str());
  }
  return ok;
}

bool SaveJobBackup(const JobRequest& job, const RadioConfig& values, const std::string& info,
                   std::string& path, std::string& why) {
  // One time serves both the comment and the file name, so the two agree.
  const std::time_t now = std::time(nullptr);
  std::string head = "radioctl " + std::string(RadioName(job.radio)) + " backup of " +
                     job.portName + " before write, " + IsoTime(now) + "\n";
  const DeviceIdentity device = DeviceOf(job.portNumber);
  if (!device.path.empty()) head += "device " + EscapeControls(device.Text()) + "\n";
  if (!info.empty()) head += "radio " + EscapeControls(info) + "\n";
  head += "write this file to restore the radio";
  return SaveBackup(job.backupDir, job.portName, now, EmitConfig(values, head), path, why);
}

}  // namespace radioctl
