// What the serial layer's own units share: one way to fill a SerialError,
// the time left to a deadline as poll() takes it, and which line settings
// a line may be asked for at all.
#pragma once

#include <chrono>
#include <string>

#include "serial_port.h"

namespace serialcomm {

// Fills *err when there is one: the code, and the text, or strerror(code)
// when the text is empty.
void SetError(SerialError* err, int code, std::string text = {});

// Milliseconds until deadline; 0 once it has passed.
int RemainingMs(std::chrono::steady_clock::time_point deadline);

// Whether an open line may be asked for this setting: a positive rate, 5 to
// 8 data bits, a parity and stop bits that exist. Refused, *err says EBADF
// for a closed line and EINVAL for the setting, before the line is touched.
bool AcceptLineState(bool open, const LineState& state, SerialError* err);

}  // namespace serialcomm
