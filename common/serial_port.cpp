/*
 * Works out how long bytes occupy the line and provides the default wait that a wake descriptor
 * can interrupt.
 */
#include "serial_port.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "line_errors.h"

namespace serialcomm {

long LineTimeMs(std::size_t n, const LineState& state) {
  if (n == 0 || state.baud <= 0) return 0;
  const long bits = 1 + state.dataBits + (state.parity == Parity::None ? 0 : 1) +
                    (state.stopBits == StopBits::One ? 1 : 2);
  const long long total = static_cast<long long>(n) * bits * 1000;
  // Rounds up: 10 bytes at 9600 8N1 are 100 bits, 10.4 ms, so 11.
  return static_cast<long>((total + state.baud - 1) / state.baud);
}

int SerialLine::WaitReadableOrWake(int wakeFd, int timeoutMs) {
  constexpr int kSliceMs = 5;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd w{wakeFd, POLLIN, 0};
    // Looked at before the line, so a wake wins over bytes already waiting, even with a zero
    // timeout.
    if (wakeFd >= 0 && poll(&w, 1, 0) > 0) return 2;
    int left = timeoutMs < 0 ? kSliceMs : RemainingMs(deadline);
    int r = WaitReadable(std::min(left, kSliceMs));
    if (r != 0) return r;
    if (timeoutMs >= 0 && RemainingMs(deadline) == 0) return 0;
  }
}

}  // namespace serialcomm
