/*
 * Drives a tty as a serial line. Open locks the device and puts it in raw mode, SetLineState
 * applies rate and framing and checks what was kept, and received bytes pass through a queue in
 * memory. Fill moves bytes from the driver into that queue, decoding parity marks when they are
 * on; Read, Status and WaitFor look at the queue as well as the driver. inMutex_ guards the queue
 * and the decoder, and Fill and CollectErrors expect their caller to hold it. hungUp_ is set once
 * the device is seen to be gone and stays set until the next successful Open.
 */
#include "posix_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "line_errors.h"
#include "serial_termios2.h"

namespace serialcomm {

namespace {

// "path: reason", as an open failure names its device.
std::string OnDevice(const std::string& path, int code) {
  return path + ": " + std::strerror(code);
}

struct StandardRate {
  int baud;
  speed_t speed;
};

// Used in both directions: StandardSpeed goes from baud to speed_t, BaudOf back again.
constexpr StandardRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool StandardSpeed(int baud, speed_t& out) {
  for (const auto& r : kStandardRates) {
    if (r.baud == baud) {
      out = r.speed;
      return true;
    }
  }
  return false;
}

// The termios2 read comes first because a rate set as a plain number has no entry in the table.
// The table is the fallback, and 0 means the rate is unknown.
int BaudOf(int fd, const termios& t) {
  long b = detail::ReadBaud2(fd);
  if (b > 0) return static_cast<int>(b);
  speed_t s = cfgetospeed(&t);
  for (const auto& r : kStandardRates) {
    if (r.speed == s) return r.baud;
  }
  return 0;
}

// Leaves 8 data bits without parity or flow control. CSTOPB and the speed are not touched, so they
// stay as the device had them until SetLineState.
void MakeRaw(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                      IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE |
                                      ICANON | ISIG | IEXTEN | TOSTOP);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // With VMIN 1 a non-blocking read of an empty queue fails with EAGAIN. With VMIN 0 it would
  // return 0, which Fill takes for a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

tcflag_t SizeFlag(int bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

int BitsOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

// PARODD and CMSPAR mean nothing without PARENB, so that is tested first. CMSPAR makes the parity
// bit constant: 1 (mark) with PARODD, 0 (space) without.
Parity ParityOf(tcflag_t cflag) {
  if (!(cflag & PARENB)) return Parity::None;
  if (cflag & CMSPAR) return (cflag & PARODD) ? Parity::Mark : Parity::Space;
  return (cflag & PARODD) ? Parity::Odd : Parity::Even;
}

using Clock = std::chrono::steady_clock;

// Bytes taken from the driver ahead of the caller: as much as a driver
// queue holds, so that a caller that never reads cannot grow it further.
constexpr std::size_t kInputQueue = 4096;

}  // namespace

PosixSerialPort::~PosixSerialPort() {
  Close();
}

// An open port is closed first, even if the new open then fails. fd_ is set only after the last
// step that can fail, so a failed Open leaves the port closed.
bool PosixSerialPort::Open(const std::string& devicePath, SerialError* err) {
  Close();
  // O_NONBLOCK keeps open from waiting for a carrier and lets reads and writes return at once.
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_CLOEXEC keeps it from
  // programs started by exec.
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    SetError(err, e, OnDevice(devicePath, e));
    return false;
  }
  if (!isatty(fd)) {
    ::close(fd);
    SetError(err, ENOTTY, OnDevice(devicePath, ENOTTY));
    return false;
  }
  // The lock first: on failure another program owns the line, and its
  // exclusive flag must stay as it is.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere shows as EWOULDBLOCK and is reported as EBUSY. The code is taken
    // before close can change errno.
    int e = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    SetError(err, e, OnDevice(devicePath, e));
    return false;
  }
  // For failures once the lock is held. e is passed by value, so the calls in here cannot change
  // the code that is reported.
  auto fail = [&](int e) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);  // also drops the lock
    SetError(err, e, OnDevice(devicePath, e));
    return false;
  };
  if (ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  termios t{};
  if (tcgetattr(fd, &t) != 0) return fail(errno);
  MakeRaw(t);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    // A pty reports EINVAL for flags it cannot hold although it took the rest.
    termios now{};
    // EINVAL is forgiven only if the read-back shows line editing, echo, output flow control, CR
    // translation and output processing all off.
    if (errno != EINVAL || tcgetattr(fd, &now) != 0 || (now.c_lflag & (ICANON | ECHO)) ||
        (now.c_iflag & (IXON | ICRNL)) || (now.c_oflag & OPOST)) {
      return fail(errno);
    }
  }
  tcflush(fd, TCIOFLUSH);

  fd_ = fd;
  hungUp_ = false;
  parityNotHeld_ = false;
  {
    std::lock_guard<std::mutex> lock(inMutex_);
    in_.clear();
    inHead_ = 0;
    decoder_.Reset();
    marks_ = false;
  }
  // While this is false, CounterErrors stores the current counts and reports no change.
  countersKnown_ = false;
  CounterErrors();  // what the driver counted before is not ours
  return true;
}

bool PosixSerialPort::GetLineState(LineState& out, SerialError* err) {
  if (fd_ < 0) {
    SetError(err, EBADF);
    return false;
  }
  termios t{};
  if (tcgetattr(fd_, &t) != 0) {
    SetError(err, errno);
    return false;
  }
  out.baud = BaudOf(fd_, t);
  out.parity = ParityOf(t.c_cflag);
  out.dataBits = BitsOf(t.c_cflag);
  // CSTOPB stands for both 1.5 and 2 stop bits, so the last state set decides which is meant.
  out.stopBits =
      (t.c_cflag & CSTOPB)
          ? (lastSet_.stopBits == StopBits::OneAndHalf ? StopBits::OneAndHalf : StopBits::Two)
          : StopBits::One;
  // A device that forces 8 bits without parity still shows the format that was asked for: after 7
  // bits with even parity it reads back 8 and None, and 7 and Even are returned. If the device
  // reports anything else, its own values win.
  if (parityNotHeld_ && out.parity == Parity::None && out.dataBits == 8) {
    out.parity = lastSet_.parity;
    out.dataBits = lastSet_.dataBits;
  }
  return true;
}

// Writes the settings, reads them back, then either records them in lastSet_ or restores the old
// ones. Success can include a device that did not keep the data bits or parity; parityNotHeld_
// remembers that.
bool PosixSerialPort::SetLineState(const LineState& state, SerialError* err) {
  if (!AcceptLineState(fd_ >= 0, state, err)) return false;
  termios old{};
  if (tcgetattr(fd_, &old) != 0) {
    SetError(err, errno);
    return false;
  }
  detail::SavedTermios2 saved{};
  bool haveSaved = detail::SaveTermios2(fd_, saved) == 0;

  // Starting from the current settings keeps the raw mode that Open set up.
  termios t = old;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= SizeFlag(state.dataBits);
  switch (state.parity) {
    case Parity::None:
      break;
    case Parity::Odd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Even:
      t.c_cflag |= PARENB;
      break;
    case Parity::Mark:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::Space:
      t.c_cflag |= PARENB | CMSPAR;
      break;
  }
  // With parity checking, the driver marks a byte that arrived with an
  // error instead of replacing it by 0x00; the marks are decoded on reading,
  // so every byte arrives as it came and the error goes to the mask.
  if (state.parity == Parity::Odd || state.parity == Parity::Even) {
    t.c_iflag |= INPCK | PARMRK;
    // IGNPAR would make the driver drop a byte with an error, and no mark would arrive.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR);
  } else {
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK);
  }
  if (state.stopBits != StopBits::One) t.c_cflag |= CSTOPB;

  int rc;
  speed_t speed;
  // 115200 is in the table and goes through tcsetattr as B115200; 250000 is not and goes through
  // termios2 as a number.
  if (StandardSpeed(state.baud, speed)) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    rc = tcsetattr(fd_, TCSANOW, &t);
  } else {
    rc = detail::WriteTermios2(fd_, t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_cc, NCCS,
                               static_cast<unsigned>(state.baud));
  }
  // Kept now, because the read-back makes calls that can overwrite errno.
  int setErr = rc == 0 ? 0 : errno;

  // What the device kept. A pty forces 8 data bits without parity and may
  // answer EINVAL for it, yet it holds the rate and the stop bits.
  termios now{};
  bool readBack = tcgetattr(fd_, &now) == 0;
  bool heldRate = readBack && BaudOf(fd_, now) == state.baud &&
                  ((now.c_cflag & CSTOPB) != 0) == (state.stopBits != StopBits::One);
  bool heldParity =
      readBack && ParityOf(now.c_cflag) == state.parity && BitsOf(now.c_cflag) == state.dataBits;
  // Suppose 9600 baud, 7 bits, even parity is set on a pty that answers EINVAL but reads back
  // 9600, 8 bits, no parity, same stop bits. heldRate is true and heldParity false, so the call
  // succeeds with parityNotHeld_ set. Any other failed write is undone.
  if (rc != 0 && !(setErr == EINVAL && heldRate)) {
    if (haveSaved) {
      detail::RestoreTermios2(fd_, saved);
    } else {
      tcsetattr(fd_, TCSANOW, &old);
    }
    // The restored flags may differ in PARMRK from those just tried, so marks_ is read again.
    ReadMarkSetting();
    SetError(err, setErr);
    return false;
  }
  lastSet_ = state;
  parityNotHeld_ = readBack && !heldParity;
  ReadMarkSetting();
  return true;
}

// Asks the device instead of relying on the requested state, as it may not have kept PARMRK.
// Decoding unmarked input would misread 0xFF bytes, and undecoded marks would pass as data. It
// locks inMutex_ itself, so the caller must not hold it.
void PosixSerialPort::ReadMarkSetting() {
  termios now{};
  const bool on = tcgetattr(fd_, &now) == 0 && (now.c_iflag & PARMRK);
  std::lock_guard<std::mutex> lock(inMutex_);
  if (!on) decoder_.Reset();
  marks_ = on;
}

// Never waits: it stops when want bytes are available, the driver is empty or the device is gone.
void PosixSerialPort::Fill(std::size_t want) {
  if (inHead_ > 0 && inHead_ == in_.size()) {
    in_.clear();
    inHead_ = 0;
  } else if (inHead_ > kInputQueue) {
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(inHead_));
    inHead_ = 0;
  }
  std::uint8_t raw[kInputQueue];
  while (fd_ >= 0 && Available() < want) {
    // Marks only ever make the raw bytes more than the data bytes, so this
    // never takes more than wanted.
    ssize_t r = ::read(fd_, raw, std::min(sizeof raw, want - Available()));
    if (r > 0) {
      const auto n = static_cast<std::size_t>(r);
      // Decoding can yield less than was read, hence the loop. With want 10, a first read of 10
      // raw bytes holding one three-byte mark gives 8 data bytes, and the next round asks for 2.
      if (marks_) {
        decoder_.Decode(raw, n, in_);
      } else {
        in_.insert(in_.end(), raw, raw + n);
      }
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 || (r < 0 && errno != EAGAIN)) {
      // End of file on a tty in raw mode: the device went away.
      hungUp_ = true;
    }
    break;
  }
}

// Returns a flag for each kind of error whose count moved since the previous call. A driver
// without these counters gives 0.
unsigned PosixSerialPort::CounterErrors() {
  serial_icounter_struct ic{};
  if (ioctl(fd_, TIOCGICOUNT, &ic) != 0) return 0;
  unsigned errors = 0;
  if (countersKnown_) {
    // Compared for inequality, so a counter that wraps round still shows as moved.
    if (ic.frame != lastFrame_) errors |= kLineFraming;
    if (ic.overrun != lastOverrun_ || ic.buf_overrun != lastBufOverrun_) {
      errors |= kLineOverrun;
    }
    if (ic.parity != lastParity_) errors |= kLineParity;
    if (ic.brk != lastBrk_) errors |= kLineBreak;
  }
  lastFrame_ = ic.frame;
  lastOverrun_ = ic.overrun;
  lastParity_ = ic.parity;
  lastBrk_ = ic.brk;
  lastBufOverrun_ = ic.buf_overrun;
  countersKnown_ = true;
  return errors;
}

// Counter changes are reported once, as the stored counts move on with each call; a hang-up is
// reported again every time.
unsigned PosixSerialPort::CollectErrors() {
  unsigned errors = CounterErrors();
  // The counters tell which error a marked byte had; a pty or a driver
  // without counters leaves it to the marks.
  const unsigned marked = decoder_.TakeErrors();
  // Marks are used only if the counters named no parity, framing or break error, so one bad byte
  // is not reported as two kinds. An overrun alone does not hold them back.
  if (!(errors & (kLineParity | kLineFraming | kLineBreak))) errors |= marked;
  // poll reports a hang-up without being asked for it, and the zero timeout keeps this from
  // waiting.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
  if (hungUp_) errors |= kLineHangup;
  return errors;
}

PortStatus PosixSerialPort::Status() {
  PortStatus st;
  if (fd_ < 0) return st;
  std::lock_guard<std::mutex> lock(inMutex_);
  // With marks the driver's count includes them: decode to count exactly.
  if (marks_) Fill(kInputQueue);
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) == 0) {
    // 5 bytes in the queue and 20 in the driver give 25.
    st.waiting = Available() + (n > 0 ? static_cast<std::size_t>(n) : 0);
  } else {
    st.waiting = Available();
    if (errno == EIO) hungUp_ = true;
  }
  // Comes last, so that marks decoded and a hang-up noticed above are part of this answer.
  st.errors = CollectErrors();
  return st;
}

unsigned PosixSerialPort::TakeLineErrors() {
  if (fd_ < 0) return 0;
  std::lock_guard<std::mutex> lock(inMutex_);
  return CollectErrors();
}

// Returns at once with up to k bytes. 0 can mean a closed port, a quiet line or a lost device;
// WaitFor tells a quiet line from the others.
std::size_t PosixSerialPort::Read(std::uint8_t* buf, std::size_t k) {
  if (fd_ < 0 || k == 0) return 0;
  std::lock_guard<std::mutex> lock(inMutex_);
  if (Available() < k) Fill(k);
  const std::size_t got = std::min(k, Available());
  std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(inHead_), got, buf);
  inHead_ += got;
  return got;
}

// Sends all n bytes or fails. After a failure some of them may already be with the driver, and the
// caller is not told how many.
bool PosixSerialPort::Write(const std::uint8_t* data, std::size_t n, SerialError* err) {
  if (fd_ < 0) {
    SetError(err, EBADF);
    return false;
  }
  // 10 seconds plus 1 ms per byte for the whole call, so 5000 bytes get 15 seconds. Progress does
  // not extend it.
  auto deadline = Clock::now() + std::chrono::milliseconds(10000 + static_cast<long>(n));
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd_, data + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      int e = errno;
      if (e == EIO) hungUp_ = true;
      SetError(err, e);
      return false;
    }
    // Output queue full: wait for room, but not for ever.
    pollfd p{fd_, POLLOUT, 0};
    int left = RemainingMs(deadline);
    if (left == 0) {
      SetError(err, ETIMEDOUT);
      return false;
    }
    // After a timeout or a signal the loop tries write once more before it looks at the deadline.
    int r = poll(&p, 1, left);
    if (r < 0 && errno != EINTR) {
      SetError(err, errno);
      return false;
    }
    // If POLLOUT is set as well, the next write decides and supplies the errno.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
      hungUp_ = true;
      SetError(err, EIO);
      return false;
    }
  }
  return true;
}

// Takes what fits now without waiting. 0 means the queue is full or n was 0; -1 means a closed
// port or an error before the first byte was taken.
long PosixSerialPort::WriteSome(const std::uint8_t* data, std::size_t n, SerialError* err) {
  if (fd_ < 0) {
    SetError(err, EBADF);
    return -1;
  }
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd_, data + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      const int e = errno;
      if (e == EIO) hungUp_ = true;
      if (done > 0) break;  // what went is reported; the failure shows next time
      SetError(err, e);
      return -1;
    }
    break;  // the queue is full
  }
  return static_cast<long>(done);
}

// 0 also stands for a closed port or a failed query, so it does not prove that everything was
// sent.
std::size_t PosixSerialPort::OutputQueued() {
  int queued = 0;
  if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

void PosixSerialPort::Purge(serialcomm::Purge what) {
  if (fd_ < 0) return;
  // Received bytes lie both in the queue here and in the driver, so a receive purge has to empty
  // both.
  if (what != serialcomm::Purge::Transmit) {
    std::lock_guard<std::mutex> lock(inMutex_);
    in_.clear();
    inHead_ = 0;
    decoder_.Reset();
  }
  switch (what) {
    case serialcomm::Purge::Receive:
      tcflush(fd_, TCIFLUSH);
      break;
    case serialcomm::Purge::Transmit:
      tcflush(fd_, TCOFLUSH);
      break;
    case serialcomm::Purge::Both:
      tcflush(fd_, TCIOFLUSH);
      break;
  }
}

// True once the driver's queue is empty or if the port is closed; false on a hang-up, a failed
// query or the deadline.
bool PosixSerialPort::DrainOutput(int marginMs) {
  if (fd_ < 0) return true;
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return false;
  if (queued <= 0) return true;
  // lastSet_ serves as the estimate's basis if GetLineState fails, since it then leaves state
  // unchanged.
  LineState state = lastSet_;
  GetLineState(state, nullptr);
  // 960 bytes of 10 bits each at 9600 baud need about one second on the line; marginMs comes on
  // top, and a negative margin counts as 0.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(LineTimeMs(static_cast<std::size_t>(queued), state) +
                                               std::max(marginMs, 0));
  for (;;) {
    // A device that went away never empties its queue: no waiting for it.
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
    if (hungUp_ || ioctl(fd_, TIOCOUTQ, &queued) != 0) return false;
    if (queued <= 0) return true;
    const int left = RemainingMs(deadline);
    if (left == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
  }
}

// Returns 1 for data, 2 for wakeFd, 0 for a timeout and -1 for a closed, failed or lost device. A
// negative timeoutMs waits without limit.
int PosixSerialPort::WaitFor(int wakeFd, int timeoutMs) {
  if (fd_ < 0) return -1;
  {
    std::lock_guard<std::mutex> lock(inMutex_);
    // poll sees only the driver, so bytes that Fill has already taken, for example during Status,
    // must be checked for here.
    if (Available() > 0) return 1;
  }
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  nfds_t count = wakeFd >= 0 ? 2 : 1;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int r = poll(p, count, timeoutMs < 0 ? -1 : RemainingMs(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return 0;
    // Tested before the data, so a busy line cannot hold back a wake. wakeFd is not read here;
    // emptying it is left to the caller.
    if (count == 2 && (p[1].revents & POLLIN)) return 2;
    if (p[0].revents & POLLIN) {
      // Bytes still queued are delivered before a hang-up is reported.
      int n = 0;
      if (ioctl(fd_, FIONREAD, &n) == 0 && n > 0) return 1;
      // POLLIN without a byte count or a hang-up still gives 1, so a Read after it may return 0.
      if (!(p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return 1;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hungUp_ = true;
      return -1;
    }
  }
}

int PosixSerialPort::WaitReadable(int timeoutMs) {
  return WaitFor(-1, timeoutMs);
}

int PosixSerialPort::WaitReadableOrWake(int wakeFd, int timeoutMs) {
  return WaitFor(wakeFd, timeoutMs);
}

void PosixSerialPort::Close() {
  if (fd_ < 0) return;
  // The exclusive flag outlives this descriptor while another holds the
  // tty open (a pty's server side), so it is cleared explicitly.
  ioctl(fd_, TIOCNXCL);
  // The lock belongs to the open file, which a forked child may share; unlocking explicitly frees
  // it even then.
  flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  std::lock_guard<std::mutex> lock(inMutex_);
  // Bytes received but not yet read are lost here.
  in_.clear();
  inHead_ = 0;
  decoder_.Reset();
}

}  // namespace serialcomm
