// ORVCOM's data terminal under load, with the program's own windows on the
// display: the port dialog opens COM1 (a pty of bench_feed, a separate
// process), the feeder sends, and this prints the CPU the program spent, the
// bytes the terminal showed and how quickly the window answered pings.
//   bench_orvterm --feed PATH (--bytes B | --seconds S --baud R) [--drain-ms MS]
// (MS: how long after the feeder is done to wait at most for the rest)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Language.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "Serialopen.h"
#include "Startup.h"
#include "xping.h"

// Under callgrind only the load is counted (the macros do nothing otherwise).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>

using namespace orvcom;
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(what)
#endif

namespace {

double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// User and system CPU of the whole process, in s.
std::pair<double, double> UserSys() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return {s(u.ru_utime), s(u.ru_stime)};
}

double WallSeconds() {
  return CpuSeconds(CLOCK_MONOTONIC);
}

// Pings the window every 100 ms on its own thread and display connection.
class PingThread {
 public:
  explicit PingThread(XWindowId w) : window_(w) {
    thread_ = std::thread([this] { Run(); });
  }
  ~PingThread() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  PingStats stats() const { return Summarise(rtts_, lost_); }
  double cpu() const { return cpu_; }

 private:
  void Run() {
    XPinger x;
    if (!x.Open()) return;
    while (!stop_) {
      const double rtt = x.Ping(window_, 2000);
      if (rtt < 0)
        ++lost_;
      else
        rtts_.push_back(rtt);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    cpu_ = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  }
  XWindowId window_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<double> rtts_;
  int lost_ = 0;
  double cpu_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string feed;
  std::vector<std::string> feedArgs;
  int drainMs = 30000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--feed")) {
      feed = argv[++i];
    } else if (!std::strcmp(argv[i], "--drain-ms")) {
      drainMs = std::atoi(argv[++i]);
    } else {
      feedArgs.push_back(argv[i]);
      feedArgs.push_back(argv[++i]);
    }
  }
  if (feed.empty()) {
    std::fprintf(stderr, "usage: bench_orvterm --feed PATH (--bytes B | --seconds S --baud R)\n");
    return 2;
  }

  // The feeder first, before any thread exists.
  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t feeder = fork();
  if (feeder == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args{feed.data(), const_cast<char*>("--com"), const_cast<char*>("1")};
    for (auto& a : feedArgs) args.push_back(a.data());
    args.push_back(nullptr);
    execv(feed.c_str(), args.data());
    _exit(127);
  }
  close(out[1]);
  FILE* feedOut = fdopen(out[0], "r");
  char line[256] = {};
  if (!std::fgets(line, sizeof line, feedOut) || std::strncmp(line, "ready", 5) != 0) {
    std::fprintf(stderr, "bench_orvterm: the feeder did not start\n");
    return 1;
  }

  TApplication app(argc, argv);
  CreateForms();
  Form1->ExitProcess = [](int) {};  // the bench ends the program itself
  Form2->BitBtn1Click();
  Serial_Form->show();
  Serial_Form->Button1Click();  // COM1 with the dialog's settings
  if (!PortHandle) {
    std::fprintf(stderr, "bench_orvterm: COM1 did not open\n");
    kill(feeder, SIGTERM);
    return 1;
  }

  double cpu0 = 0, wall0 = 0;
  std::pair<double, double> us0;
  std::unique_ptr<PingThread> pinger;
  std::string done;
  int status = 0;

  auto finish = [&] {
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    CALLGRIND_DUMP_STATS_AT("load");
    const double wall = WallSeconds() - wall0;
    const auto [user, sys] = UserSys();
    pinger->Stop();
    long long sent = 0;
    std::sscanf(done.c_str(), "done sent=%lld", &sent);
    std::printf("sent=%lld shown=%d cpu_s=%.4f user_s=%.3f sys_s=%.3f wall_s=%.3f %s\n", sent,
                static_cast<int>(Form1->Term.RxTotal), cpu - pinger->cpu(), user - us0.first,
                sys - us0.second, wall, FormatPings(pinger->stats()).c_str());
    std::fflush(stdout);
    QCoreApplication::exit(0);
  };

  QSocketNotifier notifier(out[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    if (!std::fgets(line, sizeof line, feedOut)) {
      notifier.setEnabled(false);
      if (done.empty()) {
        std::fprintf(stderr, "bench_orvterm: the feeder ended early\n");
        status = 1;
        QCoreApplication::exit(1);
      }
      return;
    }
    if (std::strncmp(line, "done", 4) == 0) {
      done = line;
      // Measured until the terminal has shown all that was sent (or gives
      // up after drainMs more), then for one more tick.
      long long sent = 0;
      std::sscanf(done.c_str(), "done sent=%lld", &sent);
      auto* poll = new QTimer(&app);
      const double giveUp = WallSeconds() + drainMs / 1000.0;
      QObject::connect(poll, &QTimer::timeout, [&, poll, sent, giveUp] {
        if (Form1->Term.RxTotal < sent && WallSeconds() < giveUp) return;
        poll->stop();
        QTimer::singleShot(50, finish);
      });
      poll->start(20);
    }
  });

  // Let the window settle, then start the load.
  QTimer::singleShot(1000, [&] {
    pinger = std::make_unique<PingThread>(static_cast<XWindowId>(Form1->winId()));
    cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    us0 = UserSys();
    wall0 = WallSeconds();
    CALLGRIND_ZERO_STATS;
    kill(feeder, SIGUSR1);
  });

  const int rc = QApplication::exec();
  kill(feeder, SIGTERM);
  waitpid(feeder, nullptr, 0);
  ClosePort();
  return status ? status : rc;
}
