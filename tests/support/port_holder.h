// Processes for the fault tests: one that keeps a device open elsewhere, and
// a child that gives up root before it tries something.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

#include "posix_serial_port.h"

namespace testsupport {

// A child process that holds a device open through the serial facility until
// it is killed.
class PortHolder {
 public:
  explicit PortHolder(const std::string& device) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      serialcomm::PosixSerialPort port;
      serialcomm::SerialError err;
      const char ok = port.Open(device, &err) ? 1 : 0;
      (void)!write(fds[1], &ok, 1);
      for (;;) pause();
    }
    close(fds[1]);
    char ok = 0;
    held_ = read(fds[0], &ok, 1) == 1 && ok == 1;
    close(fds[0]);
  }
  ~PortHolder() { Release(); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// Runs `work` in a child that has given up root for good (user and group
// 65534) and returns the text it produced, or "no privileges dropped".
inline std::string RunWithoutRoot(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report = "no privileges dropped";
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) report = work();
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return report;
}

}  // namespace testsupport
