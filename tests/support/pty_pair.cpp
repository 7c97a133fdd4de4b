/*
 * Plays the far end of a serial line on a pseudo-terminal master. The constructor makes the pair,
 * and the transfer methods then loop over poll() and a non-blocking master until the bytes are
 * through, a deadline passes or the line fails. Either end can be closed early, since a closed
 * descriptor becomes -1 and is skipped by later closes.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testsupport {

PtyPair::PtyPair(bool keepSlaveOpen) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  char name[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    ::close(master_);
    master_ = -1;
    return;
  }
  slavePath_ = name;
  // With a blocking master, a full or empty buffer could hold write() or read() past the deadline.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (keepSlaveOpen) slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PtyPair::~PtyPair() {
  CloseSlave();
  CloseMaster();
}

bool PtyPair::WriteMaster(const Bytes& bytes) {
  std::size_t done = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (done < bytes.size()) {
    ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The limit is checked only when nothing could be written, so steady progress is not cut
      // short.
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 10);
    } else {
      return false;
    }
  }
  return true;
}

Bytes PtyPair::ReadMaster(std::size_t n, int timeoutMs) {
  Bytes out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    std::uint8_t buf[4096];
    ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
    if (r > 0) {
      out.insert(out.end(), buf, buf + r);
    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      // Linux reports EIO here once no slave is open; what came before is still returned.
      break;
    }
  }
  return out;
}

Bytes PtyPair::DrainMaster(int timeoutMs) {
  // A count out of reach, so that arriving bytes alone never end the wait.
  return ReadMaster(static_cast<std::size_t>(-1) / 2, timeoutMs);
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPair::CloseSlave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

}  // namespace testsupport
