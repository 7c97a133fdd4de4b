// The text of a network port entry: "rfc2217://host:port", "tcp://host:port"
// and their TLS forms "rfc2217+tls://host:port?ca=...&cert=...&key=...".
#pragma once

#include <string>

namespace serialcomm {

struct NetAddress {
  bool rfc2217 = false;  // else raw TCP
  bool tls = false;
  std::string host;  // without the brackets of an IPv6 literal
  int port = 0;
  // TLS only: files the entry names (absolute paths); empty = the default.
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};

// "rfc2217://host:port", "tcp://host:port" (an IPv6 literal in brackets),
// or "rfc2217+tls://" / "tcp+tls://" with an optional query of ca=, cert=
// and key=, each once, each an absolute path (%XX escapes allowed). A query
// on a plain form, an unknown or repeated parameter, or a relative path
// makes the whole text invalid, so a typing error never quietly drops a file.
bool ParseNetAddress(const std::string& text, NetAddress& out);
// True if the text starts like a network port address (then it is never a
// device path, even when it does not parse).
bool LooksLikeNetAddress(const std::string& text);
// What the port list says about such an entry.
std::string NetPortDescription(const std::string& address);

}  // namespace serialcomm
