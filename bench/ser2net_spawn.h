// For the network-port figures: Debian's ser2net serving a pty over RFC 2217
// (plain, or over TLS with a client certificate required) on a free port of
// 127.0.0.1, and a COM<n> link naming it.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace benchnet {

inline int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

inline bool Listening(int port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state;
    f >> slot >> local >> remote >> state;
    auto colon = local.rfind(':');
    if (colon != std::string::npos && state == "0A" &&
        std::stoi(local.substr(colon + 1), nullptr, 16) == port)
      return true;
  }
  return false;
}

// Links every free COM1..COM8 in mapDir to /dev/ptmx (opening it only makes
// a new, unused pty).
inline void TakeFreeComNumbers(const std::string& mapDir) {
  for (int n = 1; n <= 8; ++n) {
    const std::string link = mapDir + "/COM" + std::to_string(n);
    if (::symlink("/dev/ptmx", link.c_str()) != 0) continue;  // an existing entry stays
  }
}

// A CA, a server certificate for 127.0.0.1 in serverDir and the client's
// files where a TLS entry finds them by default (mapDir/tls); ser2net takes
// the client certificate of CN "bench" against serverDir/auth/bench/allowed_certs.
inline bool MakeTlsFiles(const std::string& mapDir, const std::string& serverDir) {
  const std::string t = mapDir + "/tls",
                    key = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
  const std::string allowed = serverDir + "/auth/bench/allowed_certs";
  const std::string cmd =
      "set -e; mkdir -p " + t + " " + allowed + "; cd " + serverDir + "; openssl req -x509" + key +
      " -days 2 -subj /CN=bench-ca -keyout ca.key -out ca.pem" + "; openssl req" + key +
      " -subj /CN=127.0.0.1 -keyout server.key -out server.csr" +
      "; printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext" +
      "; openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2" +
      " -out server.pem -extfile server.ext" + "; openssl req" + key + " -subj /CN=bench -keyout " +
      t + "/client.key -out client.csr" +
      "; openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out " +
      t + "/client.pem" + "; chmod 600 " + t + "/client.key; cp ca.pem " + t +
      "/ca.pem; cp ca.pem " + allowed + "/; openssl rehash " + allowed;
  return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0;
}

// Serves devicePath on rfc2217://127.0.0.1:port() (with tls, on
// rfc2217+tls://) and links it as mapDir/COM<com>. Check ok().
class Ser2net {
 public:
  Ser2net(const std::string& devicePath, const std::string& mapDir, int com, bool tls = false)
      : link_(mapDir + "/COM" + std::to_string(com)), config_(mapDir + "/ser2net-bench.yaml") {
    port_ = FreePort();
    const std::string serverDir = mapDir + "/ser2net-tls";
    std::string ssl;
    if (tls) {
      if (!MakeTlsFiles(mapDir, serverDir)) return;
      ssl = "ssl(key=" + serverDir + "/server.key,cert=" + serverDir + "/server.pem,clientauth),";
    }
    std::ofstream(config_) << "connection: &bench\n  accepter: telnet(rfc2217)," << ssl
                           << "tcp(nodelay),127.0.0.1," << port_ << "\n  connector: serialdev,"
                           << devicePath << ",9600n81,local\n"
                           << (tls ? "  options:\n    authdir: " + serverDir + "/auth\n" : "");
    pid_ = fork();
    if (pid_ == 0) {
      // A server that cannot silence itself still serves.
      if (!std::freopen("/dev/null", "w", stdout)) {
      }
      if (!std::freopen("/dev/null", "w", stderr)) {
      }
      execl("/usr/sbin/ser2net", "ser2net", "-n", "-c", config_.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 250 && !Listening(port_); ++i) usleep(20000);
    const std::string url =
        (tls ? "rfc2217+tls://127.0.0.1:" : "rfc2217://127.0.0.1:") + std::to_string(port_);
    ::unlink(link_.c_str());
    ok_ = Listening(port_) && ::symlink(url.c_str(), link_.c_str()) == 0;
  }
  ~Ser2net() {
    ::unlink(link_.c_str());
    ::unlink(config_.c_str());
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string link_, config_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Waits up to 4 s for the simulator's link; with net, serves the pty it
// names through ser2net as COM1 (who names the bench in the message when
// that fails). Then COM1..COM8 are all taken, so that no discovered serial
// device (a console on ttyS0) is ever numbered among them and opened by a
// port search.
inline std::unique_ptr<Ser2net> PrepareLine(const std::string& link, const std::string& mapDir,
                                            bool net, const char* who, bool tls = false) {
  struct stat st {};
  for (int i = 0; i < 200 && stat(link.c_str(), &st) != 0; ++i) usleep(20000);
  std::unique_ptr<Ser2net> server;
  if (net) {
    char pty[256] = {};
    if (readlink(link.c_str(), pty, sizeof pty - 1) > 0)
      server = std::make_unique<Ser2net>(pty, mapDir, 1, tls);
    if (!server || !server->ok()) std::fprintf(stderr, "%s: ser2net did not start\n", who);
  }
  TakeFreeComNumbers(mapDir);
  return server;
}

}  // namespace benchnet
