// radiocfg's "读参数" with its real window (offscreen), watcher and engine
// against `radiosim uhf` on a pty, directly or through ser2net on 127.0.0.1.
// Timer1 is driven by a 500 ms timer started with the click, so every run
// has the same tick phase. Prints, per run, the wall time from the click to
// the seventh reply handled and the median time from a request to its reply
// in the log.
//   bench_cfgread --radiosim PATH [--runs N] [--via pty|rfc2217|rfc2217+tls]

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "port_directory.h"
#include "sim_radio.h"

namespace {

bool Spin(const std::function<bool()>& cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const benchnet::ReadArgs args = benchnet::ParseReadArgs(argc, argv);
  int runs = args.runs;
  const std::string& via = args.via;
  if (args.radiosim.empty()) {
    std::fprintf(
        stderr,
        "usage: bench_cfgread --radiosim PATH [--runs N] [--via pty|rfc2217|rfc2217+tls]\n");
    return 2;
  }
  benchnet::SimulatedRadio radio(args.radiosim, {"uhf"}, via, "/dev/null", "bench_cfgread");

  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  int status = 0;
  {
    TForm1 form{serialcomm::PortDirectory()};
    form.SetMessageHook([](const TForm1::MessageBoxCall&) {});
    form.timer1()->stop();
    form.SetText("ComboBox1", "COM1");
    form.Button1Click();
    if (!form.link().IsOpen() || !Spin([&] { return form.LogLines().size() >= 2; }, 5000)) {
      std::fprintf(stderr, "bench_cfgread: COM1 did not open or answer\n");
      status = 1;
      runs = 0;
    }
    Spin([] { return false; }, 300);
    for (int run = 0; run < runs; ++run) {
      const qsizetype before = form.LogLines().size();
      QTimer ticks;
      ticks.setTimerType(Qt::PreciseTimer);
      ticks.setInterval(500);
      QObject::connect(&ticks, &QTimer::timeout, [&] { form.Timer1Timer(); });
      QElapsedTimer clock;
      clock.start();
      form.Button2Click();
      ticks.start();
      // When each log line appeared: requests and replies alternate.
      std::vector<double> at;
      qsizetype seen = before;
      const bool done = Spin(
          [&] {
            const qsizetype n = form.LogLines().size();
            for (; seen < n; ++seen) at.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            return n >= before + 14;
          },
          10000);
      const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      ticks.stop();
      std::vector<double> latency;
      for (std::size_t i = 0; i + 1 < at.size(); i += 2) latency.push_back(at[i + 1] - at[i]);
      std::sort(latency.begin(), latency.end());
      const double median = latency.empty() ? 0 : latency[latency.size() / 2];
      std::printf("outcome=%s wall_ms=%.1f reply_ms=%.1f via=%s\n", done ? "read" : "timeout", ms,
                  median, via.c_str());
      std::fflush(stdout);
      if (!done) status = 1;
      // The seventh request ended the operation; nothing else is in flight.
      Spin([] { return false; }, 600);
    }
    form.link().Close(500);
  }
  return status;
}
