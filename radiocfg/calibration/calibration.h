// The production page: the radio's test mode with its entry handshake, test
// points, transmit tests, the seven adjustment sliders and their read-back,
// and the VOX/squelch level rows. Plugged into the engine as its
// CalibrationHooks; the window routes the page's events to the handlers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine.h"

namespace radiocfg {

// Slider 1..7 from "TrackBar<n>" (the ninth character of the name), 0 if the
// name carries none.
int SliderOfTrackBar(std::string_view name);
// Slider 1..7 from the captions "Label29" ... "Label35", 0 otherwise.
int SliderOfCaption(std::string_view name);
// "Label40" ... "Label46": the value label of slider 1..7.
std::string SliderValueLabel(int slider);
// "Edit22" ... "Edit25": the edit of level row 1..4.
std::string LevelEdit(int row);

class Calibration : public CalibrationHooks {
 public:
  explicit Calibration(Engine& engine) : engine_(engine) {}

  // Event handlers; each gets the objectName of the control that raised it.
  void Button6Click(const std::string& sender);       // enter the test mode
  void Button20Click(const std::string& sender);      // leave the test mode
  void RadioButton1Click(const std::string& sender);  // RadioButton1..5
  void Button8Click(const std::string& sender);       // Button8..11 transmit tests
  void Button12Click(const std::string& sender);      // level read buttons
  void Button13Click(const std::string& sender);      // level store buttons
  void TrackBar1Change(const std::string& sender);    // TrackBar1..7
  void Label29DblClick(const std::string& sender);    // Label29..35

  // CalibrationHooks
  void ApplyLevelStored(Engine& engine, int value) override;
  void ApplyLevel(Engine& engine, int value) override;
  void ApplyAdjustment(Engine& engine, int slider, int value) override;
  void HandleTestModeAck(Engine& engine) override;

 private:
  void LevelButton(const std::string& sender, bool store);
  // CurrentOp = op without touching StepCount, which the hold window may be
  // counting; a replaced operation's button is enabled again.
  void SetOperation(std::uint8_t op);
  // Level and transmit-test requests share TxFrame with the pending
  // test-point selection; put the selection back so the tick still sends it.
  void KeepPendingSelection();
  // Written straight to the port, then logged (enter, leave, read adjustment).
  void WriteAndLog(const std::uint8_t* data, std::size_t n, const char* status);
  void ShowLevel(int value);
  bool PortOpen() { return engine_.link().IsOpen(); }
  FormView& view() { return engine_.view(); }

  Engine& engine_;
};

}  // namespace radiocfg
