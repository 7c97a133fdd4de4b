// radiocfg's engine in a loop against the in-process UHF radio, for
// callgrind: idle ticks, then rounds of read parameters, read channels and
// write parameters. The work sits in three named functions so that their
// inclusive instruction counts divide by the call counts printed at the end.
//   valgrind --tool=callgrind bench_engine [ROUNDS]
#include <cstdio>
#include <cstdlib>

#include "engine.h"
#include "fake_form_view.h"
#include "loopback_line.h"
#include "serial_link.h"

namespace {

struct Counts {
  long idle = 0, busy = 0, blocks = 0;
} counts;

}  // namespace

extern "C" __attribute__((noinline)) void bench_idle_tick(radiocfg::Engine& engine) {
  engine.Timer1Timer();
  ++counts.idle;
}

extern "C" __attribute__((noinline)) void bench_busy_tick(radiocfg::Engine& engine) {
  engine.Timer1Timer();
  ++counts.busy;
}

extern "C" __attribute__((noinline)) void bench_receive(radiocfg::Engine& engine, int port) {
  engine.OnCommReceive(port);
  ++counts.blocks;
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  radiocfg::testing::FakeFormView view;
  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  opener.Attach(1, wire);
  radiocfg::SerialLink link(view, opener, false);
  radiocfg::Engine engine(view, link);
  link.Button1Click();
  if (!link.IsOpen()) {
    std::fprintf(stderr, "bench_engine: the in-process port did not open\n");
    return 1;
  }
  // One Timer1 period: the tick, the radio's answer 50 ms later as one
  // notification, the rest of the period.
  auto period = [&](bool busy) {
    if (busy)
      bench_busy_tick(engine);
    else
      bench_idle_tick(engine);
    wire.Advance(50);
    link.Pump();
    if (link.BufferedSize() > 0) bench_receive(engine, link.PortNumber());
    wire.Advance(450);
  };
  for (int i = 0; i < rounds * 10; ++i) period(false);
  for (int r = 0; r < rounds; ++r) {
    engine.Button2Click();
    for (int i = 0; i < 8; ++i) period(true);
    engine.Button5Click();
    for (int i = 0; i < 10; ++i) period(true);
    engine.Button3Click();
    for (int i = 0; i < 8; ++i) period(true);
  }
  std::printf("idle_ticks=%ld busy_ticks=%ld blocks=%ld status=\"%s\" log_lines=%zu\n", counts.idle,
              counts.busy, counts.blocks, view.status.c_str(), view.log.size());
  return 0;
}
