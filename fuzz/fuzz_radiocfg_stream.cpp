// radiocfg's receive path as the radio and the line can drive it: random
// bytes in random chunks reach OnCommReceive through the real serial link
// (no watcher thread) while the user's buttons and the timer run the engine
// against the simulated radio. Any byte sequence must leave the engine with
// an empty block, a known operation and a bounded log.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine.h"
#include "fake_form_view.h"
#include "fuzz_input.h"
#include "loopback_line.h"
#include "serial_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  radiocfg::testing::FakeFormView view;
  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  opener.Attach(1, wire);
  radiocfg::SerialLink link(view, opener, false);
  radiocfg::Engine engine(view, link);
  link.Button1Click();

  auto receive = [&](int port) {
    link.Pump();
    engine.OnCommReceive(port);
    if (engine.RxCount != 0) __builtin_trap();
  };
  while (in.n > 0) {
    const std::uint8_t op = in.Byte();
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // a chunk from the line, some time after the last
        std::vector<std::uint8_t> chunk(in.Byte() % 64 + 1);
        for (auto& b : chunk) b = in.Byte();
        wire.InjectToPc(std::move(chunk), op / 8 % 4);
        wire.Advance(op / 32);
        receive(link.PortNumber());
        break;
      }
      case 3:
        try {
          engine.Timer1Timer();
        } catch (const std::exception&) {
          // a failed search write goes to the window's error report
        }
        wire.Advance(50);
        receive(link.PortNumber());
        break;
      case 4:
        switch (in.Byte() % 6) {
          case 0:
            engine.Button2Click();
            break;
          case 1:
            engine.Button3Click();
            break;
          case 2:
            engine.Button4Click();
            break;
          case 3:
            engine.Button5Click();
            break;
          case 4:
            engine.Button7Click();
            break;
          default:
            view.SetText("Edit6", "4a0.x");
            break;
        }
        break;
      case 5:  // a notification for another port leaves the bytes waiting
        link.Pump();
        engine.OnCommReceive(link.PortNumber() + 1 + in.Byte());
        break;
      case 6:  // a large burst: more than the block holds
        wire.InjectToPc(std::vector<std::uint8_t>(1000 + in.Byte() * 4, in.Byte()));
        wire.Advance(1);
        receive(link.PortNumber());
        break;
      default:
        wire.Advance(500);
        receive(link.PortNumber());
        break;
    }
    if (engine.CurrentOp > radiocfg::Engine::OpSendTestPoint) __builtin_trap();
    if (view.LogLineCount() > 250) __builtin_trap();
  }
  // Left alone, every operation ends within its steps.
  for (int i = 0; i < 20 && (engine.CurrentOp != 0 || engine.FindActive); ++i) {
    try {
      engine.Timer1Timer();
    } catch (const std::exception&) {
    }
    wire.Advance(500);
    receive(link.PortNumber());
  }
  if (engine.CurrentOp != 0 || engine.FindActive) __builtin_trap();
  link.Close(0);
  return 0;
}
