// The engine wired to the simulated radio in virtual time: the real
// SerialLink and SerialComm (no watcher thread) on an in-process loopback
// line. One Tick() is one Timer1 period of 500 ms.
#pragma once

#include <string>
#include <vector>

#include "engine.h"
#include "fake_form_view.h"
#include "loopback_line.h"
#include "serial_link.h"

namespace radiocfg::testing {

struct Rig {
  explicit Rig(radiosim::UhfState state = {}) : wire(std::move(state)) { opener.Attach(1, wire); }

  // Lets virtual time pass and hands what arrived to the engine as one
  // notification, as the watcher would after a burst.
  void Receive(int ms = 50) {
    wire.Advance(ms);
    link.Pump();
    if (link.BufferedSize() > 0) engine.OnCommReceive(link.PortNumber());
  }

  void Open() {
    link.Button1Click();
    Receive();
  }

  // One timer period: the tick, the radio's answer, the rest of the period.
  void Tick() {
    engine.Timer1Timer();
    Receive(50);
    wire.Advance(450);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }

  // What the PC wrote (hex), for checks of whole sequences.
  std::vector<std::string> Written() const;
  int HeardCount() const;

  FakeFormView view;
  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  SerialLink link{view, opener, false};
  Engine engine{view, link};
};

}  // namespace radiocfg::testing
