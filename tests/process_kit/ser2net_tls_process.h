// TLS for the network port tests: certificates made with the openssl
// command for the test, and a real `ser2net` that serves one device over
// TLS and asks every client for a certificate.
//
// ser2net checks a client certificate against <authdir>/<its CN>/allowed_certs/
// (hash links made by `openssl rehash`), so that directory holds the CA
// that signed the client certificates; a client without a certificate, with
// one from another CA or with a CN that has no directory is refused. The
// same device is also served without TLS, for comparisons.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ser2net_server.h"

namespace testsupport {

// The files a test's TLS world is made of, all in one directory:
// ca, the CA of the server and of the accepted client; server, its
// certificate for IP 127.0.0.1 and the name radio.test; client, the
// accepted user (CN radio-user); otherca and stranger, a client certificate
// with the same CN from a CA nobody trusts.
struct TlsMaterial {
  std::string dir;
  bool ok = false;
  std::string Pem(const std::string& name) const { return dir + "/" + name + ".pem"; }
  std::string Key(const std::string& name) const { return dir + "/" + name + ".key"; }

  explicit TlsMaterial(const std::string& where) : dir(where) {
    auto run = [](const std::string& cmd) {
      return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
    };
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    auto ca = [&](const std::string& name) {
      return run("openssl req -x509 " + key + " -days 30 -subj /CN=" + name + "-ca -keyout " +
                 Key(name) + " -out " + Pem(name));
    };
    auto leaf = [&](const std::string& name, const std::string& cn, const std::string& issuer,
                    const std::string& ext) {
      const std::string extFile = dir + "/" + name + ".ext";
      std::ofstream(extFile) << ext;
      return run("openssl req " + key + " -subj /CN=" + cn + " -keyout " + Key(name) + " -out " +
                 dir + "/" + name + ".csr") &&
             run("openssl x509 -req -in " + dir + "/" + name + ".csr -CA " + Pem(issuer) +
                 " -CAkey " + Key(issuer) + " -CAcreateserial -days 30 -out " + Pem(name) +
                 " -extfile " + extFile);
    };
    ok = ca("ca") && ca("otherca") &&
         leaf("server", "radio.test", "ca",
              "subjectAltName=IP:127.0.0.1,DNS:radio.test\nextendedKeyUsage=serverAuth\n") &&
         leaf("client", "radio-user", "ca", "extendedKeyUsage=clientAuth\n") &&
         leaf("stranger", "radio-user", "otherca", "extendedKeyUsage=clientAuth\n");
    for (const char* name : {"ca", "otherca", "server", "client", "stranger"})
      ::chmod(Key(name).c_str(), 0600);
  }

  // The client's files (ca.pem, client.pem, client.key) in dir, with the
  // modes the port layer demands whatever the umask.
  bool InstallClientFiles(const std::string& dir, const std::string& ca = "ca") const {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool copied = !ec;
    const auto over = std::filesystem::copy_options::overwrite_existing;
    for (const auto& [from, to] : {std::pair{Pem(ca), "/ca.pem"},
                                   {Pem("client"), "/client.pem"},
                                   {Key("client"), "/client.key"}})
      copied = copied && std::filesystem::copy_file(from, dir + to, over, ec);
    return copied && ::chmod(dir.c_str(), 0700) == 0 &&
           ::chmod((dir + "/ca.pem").c_str(), 0644) == 0 &&
           ::chmod((dir + "/client.pem").c_str(), 0644) == 0 &&
           ::chmod((dir + "/client.key").c_str(), 0600) == 0;
  }

  // Where an entry without ca=, cert=, key= finds them: <map>/tls.
  bool InstallDefaults(const std::string& mapDir) const {
    return InstallClientFiles(mapDir + "/tls");
  }
};

class Ser2netTlsProcess {
 public:
  // Serves devicePath at 9600 baud, 8N1: RFC 2217 over TLS, raw TCP over
  // TLS and plain RFC 2217.
  Ser2netTlsProcess(const std::string& dir, const std::string& devicePath, const TlsMaterial& tls)
      : server_(dir + "/ser2net-tls.yaml", dir + "/ser2net-tls.log") {
    const std::string allowed = dir + "/auth/radio-user/allowed_certs";
    std::filesystem::create_directories(allowed);
    std::filesystem::copy_file(tls.Pem("ca"), allowed + "/ca.pem",
                               std::filesystem::copy_options::overwrite_existing);
    rehashed_ = std::system(("openssl rehash " + allowed + " >/dev/null 2>&1").c_str()) == 0;
    if (!rehashed_) return;
    const std::string ssl =
        "ssl(key=" + tls.Key("server") + ",cert=" + tls.Pem("server") + ",clientauth)";
    server_.Start(3, [&](const std::vector<int>& ports) {
      std::ostringstream cfg;
      auto connection = [&](const char* name, const std::string& accepter, int port) {
        cfg << "connection: &" << name << "\n"
            << "  accepter: " << accepter << ",127.0.0.1," << port << "\n"
            << "  connector: serialdev," << devicePath << ",9600n81,local\n"
            << "  options:\n    kickolduser: true\n    authdir: " << dir << "/auth\n";
      };
      connection("tls", "telnet(rfc2217)," + ssl + ",tcp(nodelay)", ports[0]);
      connection("rawtls", ssl + ",tcp(nodelay)", ports[1]);
      connection("plain", "telnet(rfc2217),tcp(nodelay)", ports[2]);
      return cfg.str();
    });
  }

  bool Ready() const { return rehashed_ && server_.Ready(); }
  int tlsPort() const { return server_.port(0); }
  std::string TlsUrl(const std::string& host = "127.0.0.1") const {
    return "rfc2217+tls://" + host + ":" + std::to_string(tlsPort());
  }
  std::string RawTlsUrl() const { return "tcp+tls://127.0.0.1:" + std::to_string(server_.port(1)); }
  std::string PlainUrl() const { return "rfc2217://127.0.0.1:" + std::to_string(server_.port(2)); }

  // SIGKILL: the server is gone in the middle of whatever runs.
  void Kill() { server_.Kill(); }
  void Stop() { server_.Stop(); }
  std::string Log() const { return server_.Log(); }

 private:
  bool rehashed_ = false;
  Ser2netServer server_;
};

}  // namespace testsupport
