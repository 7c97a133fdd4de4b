/*
 * Turns an open failure into one message: its own text or else strerror's, then the errno, then a
 * hint when access was denied.
 */
#include "open_error_text.h"

#include <cerrno>
#include <cstring>

namespace serialcomm {

std::string OpenErrorText(const SerialError& err) {
  std::string text = err.text.empty() ? std::strerror(err.code) : err.text;
  text += " (errno " + std::to_string(err.code) + ")";
  if (err.code == EACCES || err.code == EPERM) {
    text +=
        "; the user needs read/write access to the device (on Debian: join the group dialout,"
        " then log in again)";
  }
  return text;
}

}  // namespace serialcomm
