// X11 probes for the bench:
//   bench_x start [--rss-after MS] -- PROGRAM ARGS...
//       starts PROGRAM, prints the time until its first top-level window is
//       mapped and, MS later (default 2000), its RSS and PSS; then ends it.
//   bench_x ping --pid PID [--title T] [--interval MS] [--seconds S]
//       pings the program's largest window (_NET_WM_PING) and prints the
//       round trips.
//   bench_x window --pid PID [--title T] [--seconds S]
//       waits for a viewable window of PID and prints its id.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "xping.h"

namespace {

using Clock = std::chrono::steady_clock;

// The only thing the handler touches: a store to a volatile sig_atomic_t is allowed in a signal
// handler, where stdio or a vector would not be. PingLoop polls it.
volatile sig_atomic_t gStop = 0;
extern "C" void OnStop(int) {
  gStop = 1;
}

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Matches the name with its colon at the start of a line, so "Pss" does not pick up "Pss_Anon:".
// For "Rss:     5120 kB" atol skips the blanks, stops at the unit and gives 5120. Returns -1 if
// the file cannot be opened or lacks the field.
long SmapsField(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// Allows 200 polls of 10 ms, about 2 s, for a normal exit before SIGKILL. Either way the child is
// reaped, so pid must not be used afterwards.
void EndChild(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int Start(int argc, char** argv) {
  int rssAfter = 2000;
  int i = 0;
  for (; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rss-after") && i + 1 < argc) {
      rssAfter = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--")) {
      ++i;
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "bench_x start: no program\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "bench_x: no display\n");
    return 1;
  }
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  // Selected and synced before the fork, so that even a very quick program cannot map its window
  // unnoticed.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);

  // Taken before the fork, so the figure includes fork, exec and dynamic loading.
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // main's argv ends in a null pointer, so its tail serves as the argument list as it is. If
    // exec fails, _exit leaves without flushing stdio buffers copied from the parent.
    execvp(argv[i], argv + i);
    _exit(127);
  }
  double mappedMs = -1;
  while (mappedMs < 0 && MsSince(start) < 30000) {
    while (XPending(d) > 0) {
      XEvent ev{};
      XNextEvent(d, &ev);
      // Override-redirect windows, such as menus and tooltips, do not count, nor do windows whose
      // _NET_WM_PID is not the forked process itself.
      if (ev.type == MapNotify && !ev.xmap.override_redirect &&
          CardinalProperty(d, ev.xmap.window, pidAtom) == child) {
        mappedMs = MsSince(start);
        break;
      }
    }
    if (mappedMs >= 0) break;
    // This call reaps the child, hence the return without EndChild: the pid may already belong to
    // another process.
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "bench_x: %s ended before showing a window\n", argv[i]);
      return 1;
    }
    // Wakes as soon as the X connection has data; the 20 ms limit keeps the checks for an ended
    // child and for the 30 s running on a silent display.
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 20);
  }
  if (mappedMs < 0) {
    std::fprintf(stderr, "bench_x: %s showed no window within 30 s\n", argv[i]);
    EndChild(child);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(rssAfter));
  const long rss = SmapsField(child, "Rss"), pss = SmapsField(child, "Pss");
  std::printf("startup_ms=%.1f rss_kb=%ld pss_kb=%ld\n", mappedMs, rss, pss);
  EndChild(child);
  XCloseDisplay(d);
  return 0;
}

struct Target {
  pid_t pid = 0;
  std::string title;
  int intervalMs = 100;
  double seconds = 10;
};

// An option in last place has no value and is ignored. Without --pid the pid stays 0.
Target ParseTarget(int argc, char** argv) {
  Target t;
  for (int i = 0; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--pid"))
      t.pid = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--title"))
      t.title = argv[++i];
    else if (!std::strcmp(argv[i], "--interval"))
      t.intervalMs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--seconds"))
      t.seconds = std::atof(argv[++i]);
  }
  return t;
}

// Looks every 20 ms; with --seconds 0 it fails without looking once.
int WaitWindow(int argc, char** argv) {
  const Target t = ParseTarget(argc, argv);
  XPinger x;
  if (!x.Open()) return 1;
  const auto start = Clock::now();
  while (MsSince(start) < t.seconds * 1000) {
    if (const XWindowId w = x.FindWindow(t.pid, t.title)) {
      std::printf("%lu\n", static_cast<unsigned long>(w));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "bench_x: no window of pid %d titled '%s'\n", t.pid, t.title.c_str());
  return 1;
}

// Looks for the window once and does not wait for it, so it must exist by now.
int PingLoop(int argc, char** argv) {
  const Target t = ParseTarget(argc, argv);
  XPinger x;
  if (!x.Open()) return 1;
  const XWindowId w = x.FindWindow(t.pid, t.title);
  if (!w) {
    std::fprintf(stderr, "bench_x: no window of pid %d\n", t.pid);
    return 1;
  }
  // SIGINT/SIGTERM end the series early; the figures are printed all the same.
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::vector<double> rtts;
  int lost = 0;
  const auto start = Clock::now();
  while (!gStop && MsSince(start) < t.seconds * 1000) {
    const auto sent = Clock::now();
    const double rtt = x.Ping(w, 2000);
    // A ping without an answer is not counted as lost once a stop was requested, as the signal may
    // have cut it short.
    if (rtt < 0 && !gStop)
      ++lost;
    else if (rtt >= 0)
      rtts.push_back(rtt);
    // Counted from the sending, so the interval is a period: at 100 ms, a 30 ms round trip leaves
    // 70 ms of sleep, and one over 100 ms none.
    const auto next = sent + std::chrono::milliseconds(t.intervalMs);
    std::this_thread::sleep_until(next);
  }
  std::printf("%s\n", FormatPings(Summarise(rtts, lost)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_x start|ping|window ...\n");
    return 2;
  }
  // Subcommands get the arguments after their own name, so they index from 0. Status 2 means wrong
  // usage, 1 a failed run.
  const std::string cmd = argv[1];
  if (cmd == "start") return Start(argc - 2, argv + 2);
  if (cmd == "ping") return PingLoop(argc - 2, argv + 2);
  if (cmd == "window") return WaitWindow(argc - 2, argv + 2);
  std::fprintf(stderr, "bench_x: unknown command %s\n", cmd.c_str());
  return 2;
}
