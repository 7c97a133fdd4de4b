// `radiosim uhf|orv --port COMn ...` as its own process, serving a pty in a
// test's port map directory. Stop() ends it as a user would; Kill() takes the
// device away at once (the pty's other end closes), as an unplugged adapter
// does.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace testsupport {

inline std::string RadiosimPath() {
  std::string base = TEST_BINARY_DIR;
  if (const char* env = std::getenv("TEST_BINARY_DIR"); env && *env) base = env;
  return base + "/radiosim/radiosim";
}

class RadiosimProcess {
 public:
  RadiosimProcess(const std::string& mapDir, const std::string& radio, int com,
                  std::vector<std::string> extra)
      : link_(mapDir + "/COM" + std::to_string(com)),
        log_(mapDir + "/radiosim-COM" + std::to_string(com) + ".log") {
    std::vector<std::string> args = {RadiosimPath(), radio, "--port", "COM" + std::to_string(com),
                                     "--log"};
    args.insert(args.end(), extra.begin(), extra.end());
    setenv("SERIALCOMM_DIR", mapDir.c_str(), 1);
    pid_ = SpawnLogged(args, log_, false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pid_ > 0 && !std::filesystem::exists(link_) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~RadiosimProcess() { Kill(); }
  RadiosimProcess(const RadiosimProcess&) = delete;
  RadiosimProcess& operator=(const RadiosimProcess&) = delete;

  bool Ready() const { return pid_ > 0 && std::filesystem::exists(link_); }
  const std::string& linkPath() const { return link_; }

  // SIGTERM; true when it ended by itself with status 0. The link is left as
  // radiosim left it, so a caller can check that it cleaned up.
  bool Stop() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // SIGKILL: no clean-up, the pty master simply goes away. The stale map
  // entry is removed as well (its pty number may be handed out again).
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::error_code ec;
    std::filesystem::remove(link_, ec);
  }

  std::string Log() const {
    std::string out;
    if (FILE* f = std::fopen(log_.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }

 private:
  std::string link_;
  std::string log_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
