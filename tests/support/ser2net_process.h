// A real `ser2net` (Debian's package) serving one device on 127.0.0.1: over
// RFC 2217 on rfc2217Port() and as a raw TCP stream on rawPort(), from a
// configuration written for the test. Stop() ends it as an administrator
// would, in the middle of whatever the test is doing.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

class Ser2netProcess {
 public:
  // Serves devicePath at 9600 baud, 8N1, modem lines ignored.
  Ser2netProcess(const std::string& dir, const std::string& devicePath)
      : config_(dir + "/ser2net.yaml"), log_(dir + "/ser2net.log") {
    for (int attempt = 0; attempt < 3 && !Ready(); ++attempt) {
      Stop();
      rfc2217Port_ = FreeLocalPort();
      rawPort_ = FreeLocalPort();
      if (rfc2217Port_ == rawPort_) continue;
      std::ofstream cfg(config_, std::ios::trunc);
      cfg << "connection: &netport\n"
          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217Port_ << "\n"
          << "  connector: serialdev," << devicePath << ",9600n81,local\n"
          << "  options:\n    kickolduser: true\n"
          << "connection: &rawport\n"
          << "  accepter: tcp,127.0.0.1," << rawPort_ << "\n"
          << "  connector: serialdev," << devicePath << ",9600n81,local\n"
          << "  options:\n    kickolduser: true\n";
      cfg.close();
      Spawn();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (pid_ > 0 && !Ready() && std::chrono::steady_clock::now() < end) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~Ser2netProcess() { Stop(); }
  Ser2netProcess(const Ser2netProcess&) = delete;
  Ser2netProcess& operator=(const Ser2netProcess&) = delete;

  bool Ready() const { return pid_ > 0 && Listening(rfc2217Port_) && Listening(rawPort_); }
  int rfc2217Port() const { return rfc2217Port_; }
  int rawPort() const { return rawPort_; }
  std::string Rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_); }
  std::string RawUrl() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }

  // SIGTERM (SIGKILL after 2 s): its connections close.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void Spawn() {
    std::vector<std::string> args = {kSer2netPath, "-n", "-d", "-c", config_};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }

  std::string config_;
  std::string log_;
  int rfc2217Port_ = 0;
  int rawPort_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
