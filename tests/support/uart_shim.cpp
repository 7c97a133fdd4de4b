// LD_PRELOAD shim that gives pty slaves the transmit side of a real UART.
// A pty hands written bytes to its master at once and has no output queue,
// so a program that throws its queue away on close loses nothing on a pty
// while it loses most of a slow send on real hardware. Here every pty slave
// the program opens gets a queue: writes are queued and leave at the line's
// character rate, TIOCOUTQ reports the queue, TCOFLUSH empties it, tcdrain
// and close wait for it (as a serial driver's closing wait does, up to 30 s).
// Test tool only; nothing in the product links it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr std::size_t kQueueSize = 4096;  // a serial driver's transmit buffer
constexpr auto kClosingWait = std::chrono::seconds(30);

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using FlushFn = int (*)(int, int);
using DrainFn = int (*)(int);

struct Line {
  std::deque<std::uint8_t> queue;
  // When the next byte leaves. Kept on a fixed schedule while the queue
  // holds bytes, so that a late wake-up (a busy machine) is made up and the
  // line keeps its rate, as a UART's shift register does.
  std::chrono::steady_clock::time_point next{};
};

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<int, Line> lines;
  bool started = false;
};

State& S() {
  static State* s = new State;  // never destroyed: used until the process ends
  return *s;
}

// Bits per character on the line as the program set it.
long CharMicros(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return 1000;
  static const std::map<speed_t, long> kRates = {
      {B50, 50},       {B75, 75},        {B110, 110},   {B134, 134},     {B150, 150},
      {B200, 200},     {B300, 300},      {B600, 600},   {B1200, 1200},   {B1800, 1800},
      {B2400, 2400},   {B4800, 4800},    {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}};
  auto it = kRates.find(cfgetospeed(&t));
  const long baud = it == kRates.end() ? 115200 : it->second;
  long bits = 1 + 1;  // start, stop
  switch (t.c_cflag & CSIZE) {
    case CS5:
      bits += 5;
      break;
    case CS6:
      bits += 6;
      break;
    case CS7:
      bits += 7;
      break;
    default:
      bits += 8;
      break;
  }
  if (t.c_cflag & PARENB) ++bits;
  if (t.c_cflag & CSTOPB) ++bits;
  return bits * 1000000 / baud;
}

void Transmitter() {
  static const WriteFn realWrite = Real<WriteFn>("write");
  State& s = S();
  std::unique_lock lock(s.mutex);
  for (;;) {
    int fd = -1;
    for (auto& [f, line] : s.lines) {
      if (!line.queue.empty()) {
        fd = f;
        break;
      }
    }
    if (fd < 0) {
      s.changed.wait(lock);
      continue;
    }
    Line& line = s.lines[fd];
    if (std::chrono::steady_clock::now() < line.next) {
      s.changed.wait_until(lock, line.next);
      continue;
    }
    const long micros = CharMicros(fd);
    std::uint8_t byte = line.queue.front();
    if (realWrite(fd, &byte, 1) == 1) line.queue.pop_front();
    line.next += std::chrono::microseconds(micros);
    s.changed.notify_all();
  }
}

bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;  // Unix98 pty slaves
}

int Adopt(int fd) {
  if (fd < 0 || !IsPtySlave(fd)) return fd;
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.lines[fd].queue.clear();
  if (!s.started) {
    s.started = true;
    std::thread(Transmitter).detach();
  }
  return fd;
}

// Waits until the queue of fd is empty or the limit passes; the lock is held.
void WaitEmpty(std::unique_lock<std::mutex>& lock, int fd) {
  State& s = S();
  const auto until = std::chrono::steady_clock::now() + kClosingWait;
  s.changed.wait_until(lock, until, [&] {
    auto it = s.lines.find(fd);
    return it == s.lines.end() || it->second.queue.empty();
  });
}

void Flush(int fd, int selector) {
  if (selector != TCOFLUSH && selector != TCIOFLUSH) return;
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.lines.find(fd);
  if (it != s.lines.end()) it->second.queue.clear();
}

int OpenMode(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static const WriteFn real = Real<WriteFn>("write");
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    auto it = s.lines.find(fd);
    if (it != s.lines.end()) {
      auto& q = it->second.queue;
      const std::size_t room = kQueueSize - q.size();
      if (room == 0) {
        errno = EAGAIN;
        return -1;
      }
      const std::size_t take = n < room ? n : room;
      // An idle line starts at once; a busy one keeps its schedule.
      if (q.empty()) it->second.next = std::chrono::steady_clock::now();
      const auto* p = static_cast<const std::uint8_t*>(buf);
      q.insert(q.end(), p, p + take);
      s.changed.notify_all();
      return static_cast<ssize_t>(take);
    }
  }
  return real(fd, buf, n);
}

int close(int fd) {
  static const CloseFn real = Real<CloseFn>("close");
  State& s = S();
  {
    std::unique_lock lock(s.mutex);
    if (s.lines.count(fd)) {
      WaitEmpty(lock, fd);
      s.lines.erase(fd);
      // Closed under the lock so the transmitter never writes to a reused number.
      return real(fd);
    }
  }
  return real(fd);
}

int ioctl(int fd, unsigned long request, ...) {
  static const IoctlFn real = Real<IoctlFn>("ioctl");
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  State& s = S();
  {
    std::unique_lock lock(s.mutex);
    auto it = s.lines.find(fd);
    if (it != s.lines.end()) {
      if (request == TIOCOUTQ && arg) {
        *static_cast<int*>(arg) = static_cast<int>(it->second.queue.size());
        return 0;
      }
      if (request == TCSBRK && arg) WaitEmpty(lock, fd);  // tcdrain
      if (request == TCFLSH) {
        const int selector = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
        if (selector == TCOFLUSH || selector == TCIOFLUSH) it->second.queue.clear();
      }
    }
  }
  return real(fd, request, arg);
}

int tcflush(int fd, int selector) {
  static const FlushFn real = Real<FlushFn>("tcflush");
  Flush(fd, selector);
  return real(fd, selector);
}

int tcdrain(int fd) {
  static const DrainFn real = Real<DrainFn>("tcdrain");
  State& s = S();
  {
    std::unique_lock lock(s.mutex);
    if (s.lines.count(fd)) WaitEmpty(lock, fd);
  }
  return real(fd);
}

int open(const char* path, int flags, ...) {
  static const OpenFn real = Real<OpenFn>("open");
  va_list ap;
  va_start(ap, flags);
  const int mode = OpenMode(flags, ap);
  va_end(ap);
  return Adopt(real(path, flags, mode));
}

int openat(int dirfd, const char* path, int flags, ...) {
  static const OpenatFn real = Real<OpenatFn>("openat");
  va_list ap;
  va_start(ap, flags);
  const int mode = OpenMode(flags, ap);
  va_end(ap);
  return Adopt(real(dirfd, path, flags, mode));
}

// On 64-bit Linux the large-file names are the same functions.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
