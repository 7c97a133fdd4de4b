/*
 * Helpers that report errors, measure remaining time and check line settings before use;
 * AcceptLineState reports its refusals through SetError.
 */
#include "line_errors.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace serialcomm {

void SetError(SerialError* err, int code, std::string text) {
  if (err == nullptr) return;
  err->code = code;
  err->text = text.empty() ? std::string(std::strerror(code)) : std::move(text);
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  // Never negative, because poll() takes a negative timeout as waiting forever.
  return left > 0 ? static_cast<int>(left) : 0;
}

bool AcceptLineState(bool open, const LineState& state, SerialError* err) {
  if (!open) {
    SetError(err, EBADF);
    return false;
  }
  // The enums are compared as integers because a cast can give them values outside their named
  // ones.
  if (state.baud <= 0 || state.dataBits < 5 || state.dataBits > 8 ||
      static_cast<int>(state.parity) < 0 || static_cast<int>(state.parity) > 4 ||
      static_cast<int>(state.stopBits) < 0 || static_cast<int>(state.stopBits) > 2) {
    SetError(err, EINVAL);
    return false;
  }
  return true;
}

}  // namespace serialcomm
