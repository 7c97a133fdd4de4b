// A real `ser2net` (Debian's package) serving one device on 127.0.0.1: over
// RFC 2217 on rfc2217Port() and as a raw TCP stream on rawPort(), from a
// configuration written for the test. Stop() ends it as an administrator
// would, in the middle of whatever the test is doing.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ser2net_server.h"

namespace testsupport {

class Ser2netProcess {
 public:
  // Serves devicePath at 9600 baud, 8N1, modem lines ignored.
  Ser2netProcess(const std::string& dir, const std::string& devicePath)
      : server_(dir + "/ser2net.yaml", dir + "/ser2net.log") {
    server_.Start(2, [&](const std::vector<int>& ports) {
      std::ostringstream cfg;
      cfg << "connection: &netport\n"
          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << ports[0] << "\n"
          << "  connector: serialdev," << devicePath << ",9600n81,local\n"
          << "  options:\n    kickolduser: true\n"
          << "connection: &rawport\n"
          << "  accepter: tcp,127.0.0.1," << ports[1] << "\n"
          << "  connector: serialdev," << devicePath << ",9600n81,local\n"
          << "  options:\n    kickolduser: true\n";
      return cfg.str();
    });
  }

  bool Ready() const { return server_.Ready(); }
  int rfc2217Port() const { return server_.port(0); }
  int rawPort() const { return server_.port(1); }
  std::string Rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port()); }
  std::string RawUrl() const { return "tcp://127.0.0.1:" + std::to_string(rawPort()); }

  // SIGTERM (SIGKILL after 2 s): its connections close.
  void Stop() { server_.Stop(); }
  std::string Log() const { return server_.Log(); }

 private:
  Ser2netServer server_;
};

}  // namespace testsupport
