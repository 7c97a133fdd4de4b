// For the read figures: `radiosim` serving a simulated radio on a pty, the
// program under test opening it as COM1, either directly or through
// Debian's ser2net serving the pty over RFC 2217 (plain, or over TLS with a
// client certificate required) on 127.0.0.1.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "port_directory.h"
#include "ser2net_server.h"

namespace benchnet {

// The options of both read benches: --radiosim PATH, --runs N and
// --via pty|rfc2217|rfc2217+tls; any other option goes with its value to
// `other`.
struct ReadArgs {
  std::string radiosim;
  int runs = 5;
  std::string via = "pty";
};

inline ReadArgs ParseReadArgs(int argc, char** argv,
                              const std::function<void(const char*, const char*)>& other = {}) {
  ReadArgs a;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--radiosim")) {
      a.radiosim = argv[++i];
    } else if (!std::strcmp(argv[i], "--runs")) {
      a.runs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--via")) {
      a.via = argv[++i];
    } else if (other) {
      other(argv[i], argv[i + 1]);
      ++i;
    }
  }
  return a;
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

// Serves devicePath on rfc2217://127.0.0.1 (with tls, on rfc2217+tls://)
// and links it as mapDir/COM<com>. Check ok().
class Ser2net {
 public:
  Ser2net(const std::string& devicePath, const std::string& mapDir, int com, bool tls)
      : link_(mapDir + "/COM" + std::to_string(com)),
        config_(mapDir + "/ser2net-bench.yaml"),
        log_(mapDir + "/ser2net-bench.log"),
        server_(config_, log_) {
    const std::string serverDir = mapDir + "/ser2net-tls";
    std::string ssl;
    if (tls) {
      if (!MakeTlsFiles(mapDir, serverDir)) return;
      ssl = "ssl(key=" + serverDir + "/server.key,cert=" + serverDir + "/server.pem,clientauth),";
    }
    server_.Start(1, [&](const std::vector<int>& ports) {
      std::ostringstream cfg;
      cfg << "connection: &bench\n  accepter: telnet(rfc2217)," << ssl << "tcp(nodelay),127.0.0.1,"
          << ports[0] << "\n  connector: serialdev," << devicePath << ",9600n81,local\n"
          << (tls ? "  options:\n    authdir: " + serverDir + "/auth\n" : "");
      return cfg.str();
    });
    const std::string url = (tls ? "rfc2217+tls://127.0.0.1:" : "rfc2217://127.0.0.1:") +
                            std::to_string(server_.port(0));
    ::unlink(link_.c_str());
    ok_ = server_.Ready() && ::symlink(url.c_str(), link_.c_str()) == 0;
  }
  ~Ser2net() {
    ::unlink(link_.c_str());
    server_.Stop();
    ::unlink(config_.c_str());
    ::unlink(log_.c_str());
  }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string link_, config_, log_;
  testsupport::Ser2netServer server_;
  bool ok_ = false;
};

// `radiosim` with simArgs (its kind and options, without --port) and its
// output in simOut. On the pty way the radio is COM1; on a network way it is
// COM2 and ser2net serves it as COM1 (`who` names the bench when that fails).
// Then COM1..COM8 are all taken, so that no discovered serial device (a
// console on ttyS0) is ever numbered among them and opened by a port search.
class SimulatedRadio {
 public:
  SimulatedRadio(const std::string& radiosim, std::vector<std::string> simArgs,
                 const std::string& via, const std::string& simOut, const char* who) {
    const bool tls = via == "rfc2217+tls";
    const bool net = via == "rfc2217" || tls;
    const std::string mapDir = serialcomm::PortDirectory::DefaultMapDir();
    const std::string simCom = net ? "COM2" : "COM1";
    const std::string link = mapDir + "/" + simCom;
    std::vector<std::string> args = {radiosim};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    args.insert(args.begin() + 2, {"--port", simCom});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    sim_ = fork();
    if (sim_ == 0) {
      const int out = ::open(simOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) dup2(out, STDOUT_FILENO);  // a chatty simulator still answers
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Up to 4 s for the simulator's link.
    struct stat st {};
    for (int i = 0; i < 200 && stat(link.c_str(), &st) != 0; ++i) usleep(20000);
    if (net) {
      char pty[256] = {};
      if (readlink(link.c_str(), pty, sizeof pty - 1) > 0) {
        server_ = std::make_unique<Ser2net>(pty, mapDir, 1, tls);
      }
      if (!server_ || !server_->ok()) std::fprintf(stderr, "%s: ser2net did not start\n", who);
    }
    TakeFreeComNumbers(mapDir);
  }
  ~SimulatedRadio() {
    server_.reset();
    if (sim_ > 0) {
      kill(sim_, SIGTERM);
      waitpid(sim_, nullptr, 0);
    }
  }
  SimulatedRadio(const SimulatedRadio&) = delete;
  SimulatedRadio& operator=(const SimulatedRadio&) = delete;

 private:
  pid_t sim_ = -1;
  std::unique_ptr<Ser2net> server_;
};

}  // namespace benchnet
