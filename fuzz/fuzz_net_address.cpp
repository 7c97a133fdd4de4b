// A network port entry as a user or a map directory link gives it: the
// parser must accept only what it can stand behind (a host, a port in
// range, TLS files as absolute paths and only on the TLS forms), and what it
// accepts must come out the same when written back in canonical form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "net_address.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Escaped(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (c == '%' || c == '&' || c == '?' || c < 0x21 || c > 0x7E) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Canonical(const serialcomm::NetAddress& a) {
  std::string text = a.rfc2217 ? "rfc2217" : "tcp";
  if (a.tls) text += "+tls";
  text += "://";
  text += a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  text += ":" + std::to_string(a.port);
  std::string query;
  for (auto [name, value] :
       {std::pair{"ca", &a.caFile}, std::pair{"cert", &a.certFile}, std::pair{"key", &a.keyFile}}) {
    if (value->empty()) continue;
    query += (query.empty() ? "?" : "&") + std::string(name) + "=" + Escaped(*value);
  }
  return text + query;
}

bool FileOk(const std::string& path) {
  return path.empty() || (path[0] == '/' && path.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  serialcomm::NetAddress a;
  const bool ok = serialcomm::ParseNetAddress(text, a);
  (void)serialcomm::NetPortDescription(text);
  if (!ok) return 0;
  Check(serialcomm::LooksLikeNetAddress(text));
  Check(!a.host.empty() && a.host.find_first_of("/@ ?&[]") == std::string::npos);
  Check(a.port >= 1 && a.port <= 65535);
  Check(FileOk(a.caFile) && FileOk(a.certFile) && FileOk(a.keyFile));
  if (!a.tls) Check(a.caFile.empty() && a.certFile.empty() && a.keyFile.empty());

  serialcomm::NetAddress again;
  Check(serialcomm::ParseNetAddress(Canonical(a), again));
  Check(again.rfc2217 == a.rfc2217 && again.tls == a.tls && again.host == a.host &&
        again.port == a.port && again.caFile == a.caFile && again.certFile == a.certFile &&
        again.keyFile == a.keyFile);
  return 0;
}
