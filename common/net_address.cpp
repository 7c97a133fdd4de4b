#include "net_address.h"

#include <cstring>

namespace serialcomm {

namespace {

struct Scheme {
  const char* prefix;
  bool rfc2217;
  bool tls;
  const char* description;
};

constexpr Scheme kSchemes[] = {
    {"rfc2217://", true, false, "Network serial port, RFC 2217"},
    {"tcp://", false, false, "Network serial port, raw TCP"},
    {"rfc2217+tls://", true, true, "Network serial port, RFC 2217 over TLS"},
    {"tcp+tls://", false, true, "Network serial port, raw TCP over TLS"},
};

// At most one prefix can match, since "://" ends each of them, so the order of the table does not
// matter. Case counts.
const Scheme* SchemeOf(const std::string& text) {
  for (const Scheme& s : kSchemes)
    if (text.rfind(s.prefix, 0) == 0) return &s;
  return nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %XX into one byte: "%2F" gives 2 * 16 + 15 = 47, a slash. A "%" without two hex digits
// after it fails.
bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // A zero byte would end the path early wherever it is used as a C string.
  return out.find('\0') == std::string::npos;
}

bool ParseQuery(const std::string& query, NetAddress& a) {
  std::size_t start = 0;
  // The "<=" gives an empty query or a trailing "&" one more, empty item, which is refused for
  // lacking "=".
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    const auto eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = item.substr(0, eq);
    std::string* slot = name == "ca"     ? &a.caFile
                        : name == "cert" ? &a.certFile
                        : name == "key"  ? &a.keyFile
                                         : nullptr;
    // Refuses unknown names and repeats; a filled slot is never empty because empty values are
    // refused below.
    if (!slot || !slot->empty()) return false;
    std::string value;
    if (!Unescape(item.substr(eq + 1), value) || value.empty() || value[0] != '/') return false;
    *slot = value;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string NetPortDescription(const std::string& address) {
  const Scheme* s = SchemeOf(address);
  return s ? s->description : "Network port";
}

bool LooksLikeNetAddress(const std::string& text) {
  return SchemeOf(text) != nullptr;
}

bool ParseNetAddress(const std::string& text, NetAddress& out) {
  const Scheme* scheme = SchemeOf(text);
  if (!scheme) return false;
  NetAddress a;
  a.rfc2217 = scheme->rfc2217;
  a.tls = scheme->tls;
  std::string rest = text.substr(std::strlen(scheme->prefix));
  // The query goes first because its file paths contain slashes, which the host check would
  // refuse.
  if (const auto q = rest.find('?'); q != std::string::npos) {
    if (!a.tls || !ParseQuery(rest.substr(q + 1), a)) return false;
    rest.resize(q);
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string portText;
  if (!rest.empty() && rest[0] == '[') {
    auto close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return false;
    }
    // For "[::1]:2217" the bracket closes at 4, so the host is "::1" and the port text starts at
    // 6.
    a.host = rest.substr(1, close - 1);
    portText = rest.substr(close + 2);
  } else {
    auto colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    a.host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
    if (a.host.find(':') != std::string::npos) return false;  // IPv6 needs brackets
  }
  // A bracket left in the host ("[[fd6]:1") would not read back as the same address.
  if (a.host.empty() || a.host.find_first_of("/@ ?&[]") != std::string::npos) return false;
  // Five digits reach 99999 at most, so the sum cannot overflow before the range check.
  if (portText.empty() || portText.size() > 5) return false;
  for (char c : portText) {
    if (c < '0' || c > '9') return false;
    a.port = a.port * 10 + (c - '0');
  }
  if (a.port < 1 || a.port > 65535) return false;
  // Written only on success; a refused text leaves the caller's address as it was.
  out = a;
  return true;
}

}  // namespace serialcomm
