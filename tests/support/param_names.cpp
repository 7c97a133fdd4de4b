/*
 * Builds the name byte by byte, so a multi-byte character becomes one hex group per byte.
 */
#include "param_names.h"

#include <cstdio>

namespace testsupport {

std::string Readable(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string out;
  for (const char ch : text) {
    // As a signed char, 0xE9 would print as FFFFFFE9 and be cut to xFF.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += ch;
    } else if (c == '.' || c == ' ') {
      out += '_';
    } else if (c == '-') {
      out += "minus";
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace testsupport
