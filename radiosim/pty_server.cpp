/*
 * Serves one COM port on a pseudo-terminal. Open creates the pair, makes it raw and registers the
 * slave's path in the port map; Read and Write then work on the master, and the line queries show
 * what the program at the other end has set. Close undoes all of it and also runs at the start of
 * Open, after a failed Open and on destruction.
 */
#include "pty_server.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "port_directory.h"
#include "serial_termios2.h"

namespace radiosim {

namespace {

std::string ErrnoText(const std::string& what, int code) {
  return what + ": " + std::strerror(code);
}

std::string ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  // readlink adds no terminating zero, so the length comes from n. Failure gives an empty string.
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

PtyServer::~PtyServer() {
  Close();
}

bool PtyServer::Open(int comNumber, std::string* error, const std::string& mapDir) {
  Close();
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    Close();
    return false;
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return fail(ErrnoText("posix_openpt", errno));
  char name[128];
  // The slave cannot be opened until it has been granted and unlocked.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    return fail(ErrnoText("pty set-up", errno));
  }
  slavePath_ = name;
  // Kept open for the pty's lifetime: without it every close by a program
  // would hang up the master.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return fail(ErrnoText(slavePath_, errno));
  // Read drains the master until nothing is left, and Write keeps a deadline; a blocking master
  // would hang both.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Raw until a program sets its own line (ioctls on the master act on
  // the slave's settings).
  termios t{};
  if (tcgetattr(master_, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(master_, TCSANOW, &t);
  }

  serialcomm::PortDirectory dir(mapDir, "/nonexistent");
  const std::string link = dir.mapDir() + "/COM" + std::to_string(comNumber);
  // A pty link left behind by a server that died is replaced; a link to a
  // device that is only unplugged is the user's and stays.
  struct stat st;
  // lstat looks at the link itself and stat at its target, so success of the first and failure of
  // the second mean a dangling link.
  if (dir.MapDirProblem().empty() && ::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      ::stat(link.c_str(), &st) != 0 && ReadLink(link).rfind("/dev/pts/", 0) == 0) {
    ::unlink(link.c_str());
  }
  serialcomm::SerialError err;
  if (!dir.Register(comNumber, slavePath_, &err)) return fail(err.text);
  comNumber_ = comNumber;
  // Set only after Register succeeded, so the Close of a failed Open does not remove an entry that
  // belongs to someone else.
  linkPath_ = link;
  return true;
}

void PtyServer::Close() {
  // An entry that has since been pointed elsewhere is left alone. This must come before slavePath_
  // is cleared.
  if (!linkPath_.empty() && ReadLink(linkPath_) == slavePath_) ::unlink(linkPath_.c_str());
  linkPath_.clear();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
  comNumber_ = 0;
  slavePath_.clear();
}

// Waits up to timeoutMs for the first bytes, then takes what is there without waiting for more, so
// a frame may come in parts. 0 stands for a timeout, an error or a closed port.
std::size_t PtyServer::Read(std::uint8_t* buf, std::size_t max, int timeoutMs) {
  if (master_ < 0 || max == 0) return 0;
  pollfd p{master_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0 || !(p.revents & POLLIN)) return 0;
  std::size_t got = 0;
  while (got < max) {
    ssize_t n = ::read(master_, buf + got, max - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

std::vector<std::uint8_t> PtyServer::Read(int timeoutMs) {
  std::vector<std::uint8_t> out(4096);
  out.resize(Read(out.data(), out.size(), timeoutMs));
  return out;
}

bool PtyServer::Write(const std::uint8_t* data, std::size_t n) {
  if (master_ < 0) return false;
  // One second for the whole buffer, not per attempt. On false, part of the data may already have
  // been written.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(master_, data + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{master_, POLLOUT, 0};
    // The result does not matter: the loop tries the write again and checks the deadline either
    // way.
    poll(&p, 1, 10);
  }
  return true;
}

int PtyServer::Baud() const {
  if (master_ < 0) return 0;
  long b = serialcomm::detail::ReadBaud2(master_);
  return b > 0 ? static_cast<int>(b) : 0;
}

bool PtyServer::OddParity() const {
  termios t{};
  return master_ >= 0 && tcgetattr(master_, &t) == 0 && (t.c_cflag & PARODD) != 0;
}

bool PtyServer::PeerHoldsPort() const {
  int excl = 0;
  // Exclusive mode belongs to the terminal, not to one descriptor, so the server's own slave
  // handle shows that a program has claimed it.
  return slave_ >= 0 && ioctl(slave_, TIOCGEXCL, &excl) == 0 && excl != 0;
}

void PtyServer::Purge() {
  if (master_ >= 0) tcflush(master_, TCIOFLUSH);
}

}  // namespace radiosim
