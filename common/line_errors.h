// What the serial layer's own units share for reporting: one way to fill a
// SerialError, and the time left to a deadline as poll() takes it.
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

}  // namespace serialcomm
