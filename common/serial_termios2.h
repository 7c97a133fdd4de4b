// Linux's arbitrary-rate interface (termios2, BOTHER). Kept apart because
// <asm/termbits.h> and <termios.h> cannot be included in one file.
#pragma once

#include <cstddef>

namespace serialcomm::detail {

// The output rate the driver holds, in bit/s; -1 with errno set on failure.
long ReadBaud2(int fd);

// Applies the given flags and control characters (indices as in
// <termios.h>) with an arbitrary rate for both directions in one call.
// 0 on success, -1 with errno set.
int WriteTermios2(int fd, unsigned iflag, unsigned oflag, unsigned cflag, unsigned lflag,
                  const unsigned char* cc, std::size_t ncc, unsigned baud);

// The whole driver state, to put back after a refused change.
struct SavedTermios2 {
  alignas(8) unsigned char raw[64];
};
int SaveTermios2(int fd, SavedTermios2& out);
int RestoreTermios2(int fd, const SavedTermios2& saved);

}  // namespace serialcomm::detail
