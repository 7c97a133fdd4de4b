// A real `ser2net` (Debian's package) on 127.0.0.1, started on a
// configuration that the caller writes for ports found free, and waited for
// until every one of them listens.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace testsupport {

inline const char* kSer2netPath = "/usr/sbin/ser2net";

// A TCP port on 127.0.0.1 that nothing listens on at this moment.
inline int FreeLocalPort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

// True while a socket listens on 127.0.0.1:port (read from /proc, so no
// connection is made that the server would answer).
inline bool Listening(int port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      auto colon = local.rfind(':');
      if (colon == std::string::npos || state != "0A") continue;
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) return true;
    }
  }
  return false;
}

class Ser2netServer {
 public:
  // The configuration's text for the ports given, one per connection.
  using Config = std::function<std::string(const std::vector<int>& ports)>;

  // ser2net's configuration and its output go to these files.
  Ser2netServer(std::string configFile, std::string logFile)
      : config_(std::move(configFile)), log_(std::move(logFile)) {}
  ~Ser2netServer() { Stop(); }
  Ser2netServer(const Ser2netServer&) = delete;
  Ser2netServer& operator=(const Ser2netServer&) = delete;

  // Serves `count` connections on ports found free; a port taken by someone
  // else meanwhile means another try on other ports (three in all).
  bool Start(int count, const Config& config) {
    for (int attempt = 0; attempt < 3 && !Ready(); ++attempt) {
      Stop();
      ports_.clear();
      for (int i = 0; i < count; ++i) ports_.push_back(FreeLocalPort());
      if (!Distinct()) continue;
      std::ofstream(config_, std::ios::trunc) << config(ports_);
      Spawn();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (pid_ > 0 && !Ready() && std::chrono::steady_clock::now() < end) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return Ready();
  }

  bool Ready() const {
    if (pid_ <= 0 || ports_.empty()) return false;
    for (int port : ports_) {
      if (!Listening(port)) return false;
    }
    return true;
  }
  int port(std::size_t i) const { return i < ports_.size() ? ports_[i] : 0; }

  // SIGKILL: the server is gone in the middle of whatever runs.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // SIGTERM (SIGKILL after 2 s): its connections close.
  void Stop() {
    EndChild(pid_, std::chrono::seconds(2));
    pid_ = -1;
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  bool Distinct() const {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
      for (std::size_t j = i + 1; j < ports_.size(); ++j) {
        if (ports_[i] == ports_[j]) return false;
      }
    }
    return true;
  }

  void Spawn() { pid_ = SpawnLogged({kSer2netPath, "-n", "-d", "-c", config_}, log_, true); }

  std::string config_, log_;
  std::vector<int> ports_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
