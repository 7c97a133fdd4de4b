/*
 * Reads, sets, saves and restores a terminal's driver settings through the termios2 ioctls, which
 * take the rate as a plain number.
 */
#include "serial_termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace serialcomm::detail {

// Save and restore copy a whole termios2 through raw, so it must fit.
static_assert(sizeof(termios2) <= sizeof(SavedTermios2::raw));

long ReadBaud2(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  return static_cast<long>(t.c_ospeed);
}

int WriteTermios2(int fd, unsigned iflag, unsigned oflag, unsigned cflag, unsigned lflag,
                  const unsigned char* cc, std::size_t ncc, unsigned baud) {
  termios2 t{};
  // Read first so that fields not set below, such as c_line, keep the driver's values.
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  t.c_iflag = iflag;
  t.c_oflag = oflag;
  // Input rate bits cleared: the input runs at the output rate.
  t.c_cflag = (cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
  t.c_lflag = lflag;
  // A longer cc is cut; a shorter one leaves the remaining characters as read.
  std::size_t n = ncc < sizeof(t.c_cc) ? ncc : sizeof(t.c_cc);
  std::memcpy(t.c_cc, cc, n);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &t) == 0 ? 0 : -1;
}

int SaveTermios2(int fd, SavedTermios2& out) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  std::memcpy(out.raw, &t, sizeof t);
  return 0;
}

int RestoreTermios2(int fd, const SavedTermios2& saved) {
  termios2 t{};
  std::memcpy(&t, saved.raw, sizeof t);
  return ioctl(fd, TCSETS2, &t) == 0 ? 0 : -1;
}

}  // namespace serialcomm::detail
