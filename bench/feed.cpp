// A data source on a pty registered as COM<n> in $SERIALCOMM_DIR:
//   bench_feed --com N (--bytes B | --seconds S) [--baud R]
// Prints "ready <device>", waits for SIGUSR1, writes lines of text (B bytes
// as fast as the pty takes them, or S seconds paced at R baud, 10 bits a
// byte), prints "done sent=<bytes> seconds=<wall>", then holds the pty open
// until SIGTERM so that the reader never sees a hang-up while measured.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string MapDir() {
  if (const char* d = std::getenv("SERIALCOMM_DIR"); d && *d) return d;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
    return std::string(r) + "/serialcomm";
  return "/tmp/serialcomm-" + std::to_string(getuid());
}

// Writes n bytes of the repeating text, giving up at the deadline.
bool WriteAll(int fd, const std::string& text, long long& offset, long long n,
              Clock::time_point deadline) {
  while (n > 0) {
    const std::size_t pos = static_cast<std::size_t>(offset % static_cast<long long>(text.size()));
    const std::size_t len = std::min<long long>(n, static_cast<long long>(text.size() - pos));
    const ssize_t w = write(fd, text.data() + pos, len);
    if (w > 0) {
      offset += w;
      n -= w;
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() > deadline) return false;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 50);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int com = 0, baud = 0;
  long long bytes = 0;
  double seconds = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--com"))
      com = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--bytes"))
      bytes = std::atoll(argv[++i]);
    else if (!std::strcmp(argv[i], "--seconds"))
      seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--baud"))
      baud = std::atoi(argv[++i]);
  }
  if (com <= 0 || (bytes <= 0 && (seconds <= 0 || baud <= 0))) {
    std::fprintf(stderr, "usage: bench_feed --com N (--bytes B | --seconds S --baud R)\n");
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int master = -1, slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B115200);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    std::perror("bench_feed: openpty");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  mkdir(MapDir().c_str(), 0700);
  const std::string link = MapDir() + "/COM" + std::to_string(com);
  unlink(link.c_str());
  if (symlink(name, link.c_str()) != 0) {
    std::perror("bench_feed: symlink");
    return 1;
  }
  std::printf("ready %s\n", name);
  std::fflush(stdout);

  int sig = 0;
  sigwait(&set, &sig);
  if (sig == SIGUSR1) {
    std::string text;
    for (int i = 0; text.size() < 4096; ++i) {
      char line[80];
      std::snprintf(line, sizeof line, "%06d The quick brown fox jumps over the lazy dog.\r\n", i);
      text += line;
    }
    long long offset = 0;
    const auto start = Clock::now();
    if (bytes > 0) {
      WriteAll(master, text, offset, bytes, start + std::chrono::seconds(120));
    } else {
      // Paced: what the line could have carried so far, topped up every 5 ms.
      const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(seconds));
      while (Clock::now() < end) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<long long>(t * baud / 10.0);
        if (due > offset && !WriteAll(master, text, offset, due - offset, end)) break;
        timespec ts{0, 5'000'000};
        nanosleep(&ts, nullptr);
      }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("done sent=%lld seconds=%.3f\n", offset, wall);
    std::fflush(stdout);
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigwait(&set, &sig);
  }
  unlink(link.c_str());
  close(master);
  close(slave);
  return 0;
}
