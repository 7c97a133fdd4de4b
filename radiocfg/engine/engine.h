// The radio engine: command set, timer-driven sequencer, receive handler and
// field mapping. Runs on the GUI thread only; talks to the window through
// FormView and to the port through SerialLink.
#pragma once

#include <array>
#include <cstdint>

#include "form_view.h"
#include "serial_link.h"

namespace radiocfg {

class Engine {
 public:
  Engine(FormView& view, SerialLink& link);

  // Radio buttons of the parameter page.
  void Button7Click();  // find radio
  void Button2Click();  // read parameters
  void Button3Click();  // write parameters
  void Button5Click();  // read channels
  void Button4Click();  // write channels

  void Timer1Timer();             // every 500 ms
  void OnCommReceive(int port);  // one receive notification

  // Engine state (public so the calibration page and tests can see it).
  // ... defined by the engine's implementation.
};

}  // namespace radiocfg
