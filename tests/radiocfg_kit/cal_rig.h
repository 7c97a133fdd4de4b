// The production page on the engine, wired to the simulated radio (with its
// test mode) in virtual time, like the engine's rig. The view raises the
// page's events as the window does: checking a radio button runs its click,
// moving a slider to a new position runs its change, Click() presses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "calibration.h"
#include "engine.h"
#include "fake_form_view.h"
#include "loopback_line.h"
#include "serial_link.h"
#include "uhf_testmode.h"

namespace radiocfg::testing {

class CalibrationView : public FakeFormView {
 public:
  CalibrationView();

  int TabOrder(std::string_view control) const override;
  bool IsChecked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  void Click(std::string_view control) override;
  // Clamped to the slider's range; a new position raises the change event.
  void SetPosition(std::string_view control, int position) override;

  Calibration* page = nullptr;

 private:
  std::map<std::string, int, std::less<>> tabOrder_;
  std::map<std::string, int, std::less<>> max_;
  std::map<std::string, bool, std::less<>> checked_;
};

struct CalibrationRig {
  // radioKnowsTestMode = false: the radio stays silent to test-mode frames.
  explicit CalibrationRig(bool radioKnowsTestMode = true);

  void Receive(int ms = 50);
  void Open();
  void Tick();
  void Ticks(int n);
  // Enter with the radio's handshake, then the tick that sends test point 1.
  void EnterTestMode();
  void ChooseTestPoint(int point);  // checks RadioButton<point>, then one tick

  std::vector<std::string> Written() const;
  std::size_t WriteCount() const { return wire.Writes().size(); }
  std::vector<std::string> WrittenSince(std::size_t from) const;
  std::string LastWritten() const;
  const radiosim::UhfTestState& radio() const { return testMode.state(); }

  radiosim::UhfTestMode testMode;
  CalibrationView view;
  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  SerialLink link{view, opener, false};
  Engine engine{view, link};
  Calibration page{engine};
};

}  // namespace radiocfg::testing
