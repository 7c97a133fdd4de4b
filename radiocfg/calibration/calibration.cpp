/*
 * Turns the production page's events into request frames and shows the values that come back.
 * Enter, leave, transmit tests, level requests and read-backs are written at once. A test point or
 * slider move is only recorded in the engine's CurrentOp, which holds one operation, and goes out
 * at the next timer tick. Replies return through the CalibrationHooks overrides. The handlers
 * share the engine's TxFrame, TestPoint and StepCount, so the order in which they touch these
 * matters. Levels and sliders need a test point first; 0 means none is chosen.
 */
#include "calibration.h"

#include "commands.h"
#include "controls.h"
#include "radio_frame.h"

namespace radiocfg {

namespace {

constexpr const char* kNoTestPoint = "请选择测试点！";
constexpr const char* kPortClosed = "串口未打开";
constexpr const char* kOpenPort = "请打开串口!";
constexpr int kVolumeSlider = 3;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int SliderOfTrackBar(std::string_view name) {
  // Only the ninth character counts: "TrackBar3" gives 3, "TrackBar8" gives 0. The size test comes
  // first so that a short name is never indexed past its end.
  if (name.size() < 9 || !IsDigit(name[8])) return 0;
  const int n = name[8] - '0';
  return n >= 1 && n <= 7 ? n : 0;
}

int SliderOfCaption(std::string_view name) {
  if (name.size() < 7 || !IsDigit(name[5]) || !IsDigit(name[6])) return 0;
  // Captions start at 29, so "Label29" gives 1 and "Label35" gives 7; "Label40" would give 12 and
  // becomes 0.
  const int n = (name[5] - '0') * 10 + (name[6] - '0') - 28;
  return n >= 1 && n <= 7 ? n : 0;
}

std::string SliderValueLabel(int slider) {
  return ctl::SliderValue(slider);
}

std::string LevelEdit(int row) {
  return ctl::LevelEdit(row);
}

void Calibration::SetOperation(std::uint8_t op) {
  const char* replaced = OperationButton(engine_.CurrentOp);
  if (engine_.CurrentOp != op && *replaced) view().SetEnabled(replaced, true);
  engine_.CurrentOp = op;
}

void Calibration::KeepPendingSelection() {
  // The tick sends eight bytes of whatever TxFrame holds. Without the rebuild it would repeat the
  // level or transmit request instead of selecting the point.
  if (engine_.CurrentOp == Engine::OpSendTestPoint)
    request::SelectTestPoint(engine_.TxFrame.data(), engine_.TestPoint);
}

void Calibration::WriteAndLog(const std::uint8_t* data, std::size_t n, const char* status) {
  engine_.link().Write(data, n);
  if (status) view().SetStatus(status);
  view().AppendLog("<- " + radioframe::BytesToHex(data, n));
}

// ---- entering and leaving ----

void Calibration::Button6Click(const std::string&) {
  if (!PortOpen()) {
    view().SetStatus(kPortClosed);
    return;
  }
  view().SetEnabled(ctl::kTestEnter, false);
  // Enables the button again at the fourth tick, so an entry the radio does not answer can be
  // repeated.
  engine_.StartOperation(Engine::OpTestEntryWait);
  engine_.CalEntryPending = true;
  engine_.AckCount = 0;
  std::uint8_t buf[kMaxRequest];
  WriteAndLog(buf, request::TestEnter(buf), "进入生产调试模式...");
  view().SetColor(ctl::kTestLamp, "red");
}

// The engine calls this for a block starting with 0x06 that is no valid frame, while
// CalEntryPending is set. The first such answer is met with the confirm request, the second
// completes the entry.
void Calibration::HandleTestModeAck(Engine& engine) {
  if (engine.AckCount == 0) {
    engine.AckCount = 1;
    std::uint8_t buf[kMaxRequest];
    engine.SendFrame(buf, request::TestConfirm(buf));
    return;
  }
  engine.AckCount = 0;
  // From here on a block starting with 0x06 is no longer taken for a handshake answer.
  engine.CalEntryPending = false;
  view().SetColor(ctl::kTestLamp, "lime");
  if (engine.TestPoint == 0) {
    // Checking an unchecked radio button raises its click; one that is
    // checked already would stay silent, so its handler is run directly.
    if (view().IsChecked(ctl::TestPoint(1)))
      RadioButton1Click(ctl::TestPoint(1));
    else
      view().SetChecked(ctl::TestPoint(1), true);
  }
  view().SetEnabled(ctl::kTestEnter, true);
  view().SetStatus("生产调试模式");
}

void Calibration::Button20Click(const std::string&) {
  view().SetEnabled(ctl::kTestLeave, false);
  std::uint8_t buf[kMaxRequest];
  WriteAndLog(buf, request::TestLeave(buf), "退出生产调试模式");
  view().SetColor(ctl::kTestLamp, "red");
  // With no test outstanding, the next test point selection need not press the stop button.
  engine_.TxTestUsed = false;
  view().SetEnabled(ctl::kTestLeave, true);
}

// ---- test points and transmit tests ----

void Calibration::RadioButton1Click(const std::string& sender) {
  if (!PortOpen()) {
    view().SetStatus(kOpenPort);
    return;
  }
  const int order = view().TabOrder(sender);
  if (order < 0 || order > 4) return;
  // Stop comes before TxFrame is filled below, because a transmit test builds its own request in
  // that same buffer.
  if (engine_.TxTestUsed) view().Click(ctl::kTxStop);
  view().SetEnabled(sender, false);
  // Tab order 0 to 4 stands for test point 1 to 5. The frame stays in TxFrame until the tick sends
  // it, after a pause of 100 ms.
  engine_.TestPoint = static_cast<std::uint8_t>(order + 1);
  request::SelectTestPoint(engine_.TxFrame.data(), engine_.TestPoint);
  SetOperation(Engine::OpSendTestPoint);
  view().SetEnabled(sender, true);
}

void Calibration::Button8Click(const std::string& sender) {
  if (!PortOpen()) {
    view().SetStatus(kOpenPort);
    return;
  }
  const int order = view().TabOrder(sender);
  if (order < 0 || order > 3) return;
  view().SetEnabled(sender, false);
  const std::size_t n =
      request::TransmitTest(engine_.TxFrame.data(), static_cast<std::uint8_t>(order + 1));
  engine_.SendFrame(engine_.TxFrame.data(), n);
  // Must follow the send: it may overwrite the request just built in TxFrame.
  KeepPendingSelection();
  view().SetEnabled(sender, true);
  engine_.TxTestUsed = true;
}

// ---- VOX and squelch levels ----

void Calibration::Button12Click(const std::string& sender) {
  LevelButton(sender, false);
}

void Calibration::Button13Click(const std::string& sender) {
  LevelButton(sender, true);
}

// Read buttons have tab order 1 to 4 and store buttons 5 to 8, both for rows 1 to 4. Store order 7
// is row 3, which is level 1 of the squelch register; row 2 is level 2 of the VOX register.
void Calibration::LevelButton(const std::string& sender, bool store) {
  if (!PortOpen()) {
    view().SetStatus(kPortClosed);
    return;
  }
  if (engine_.TestPoint == 0) {
    view().SetStatus(kNoTestPoint);
    return;
  }
  const int order = view().TabOrder(sender);
  const int row = store ? order - 4 : order;
  if (order < 0 || row < 1 || row > 4) return;
  view().SetEnabled(sender, false);
  // The classified reply carries a value but no row, so ShowLevel relies on this one. A second
  // button pressed before the answer redirects it.
  engine_.LevelRow = static_cast<std::uint8_t>(row);
  view().SetText(LevelEdit(row), "");
  const std::uint8_t reg = row <= 2 ? kLevelVox : kLevelSquelch;
  const auto level = static_cast<std::uint8_t>(row <= 2 ? row : row - 2);
  std::uint8_t* tx = engine_.TxFrame.data();
  const std::size_t n = store ? request::StoreLevel(tx, reg, engine_.TestPoint, level)
                              : request::ReadLevel(tx, reg, engine_.TestPoint, level);
  engine_.SendFrame(tx, n);
  KeepPendingSelection();
  view().SetEnabled(sender, true);
}

void Calibration::ShowLevel(int value) {
  // No level button pressed yet: there is no row the value could belong to.
  const int row = engine_.LevelRow;
  if (row < 1 || row > 4) return;
  view().SetText(LevelEdit(row), std::to_string(value));
}

void Calibration::ApplyLevelStored(Engine&, int value) {
  ShowLevel(value);
}

void Calibration::ApplyLevel(Engine&, int value) {
  ShowLevel(value);
}

// ---- sliders ----

void Calibration::TrackBar1Change(const std::string& sender) {
  // During a read-back the radio's own value moves the slider; sending it on would write back what
  // was just read.
  if (engine_.SliderHold) return;
  if (engine_.TestPoint == 0) {
    view().SetStatus(kNoTestPoint);
    return;
  }
  const int slider = SliderOfTrackBar(sender);
  if (slider == 0) return;
  if (slider == kVolumeSlider && engine_.TestPoint > 1) {
    // SliderNo stays as it was: a send still pending from another slider
    // must not go out under the volume's code.
    view().ShowMessage("音量测试只能选择第一点!");
    return;
  }
  // The tick reads number and position when it sends, so of several moves between two ticks only
  // the last goes out.
  engine_.SliderNo = slider;
  engine_.SliderPos = view().Position(sender);
  view().SetText(SliderValueLabel(slider), std::to_string(engine_.SliderPos));
  SetOperation(Engine::OpSendAdjustment);
}

void Calibration::Label29DblClick(const std::string& sender) {
  if (engine_.TestPoint == 0) {
    view().SetStatus(kNoTestPoint);
    return;
  }
  const int slider = SliderOfCaption(sender);
  if (slider == 0) return;
  std::uint8_t buf[kMaxRequest];
  const std::size_t n = request::ReadAdjustment(
      buf, kSliderCodes[static_cast<std::size_t>(slider - 1)], engine_.TestPoint);
  engine_.link().Write(buf, n);
  // Drops any pending operation, since a running one would count StepCount together with the hold
  // window started below.
  engine_.CancelOperation();
  // The hold lasts until the third tick (StepCount 0, 1, 2), whether or not the reply has arrived.
  engine_.SliderHold = true;
  engine_.StepCount = 0;
  view().AppendLog("<- " + radioframe::BytesToHex(buf, n));
}

void Calibration::ApplyAdjustment(Engine&, int slider, int value) {
  if (slider < 1 || slider > 7) return;
  // Raises the slider's change event when the position moves: inside the
  // hold window it sends nothing, outside it the value goes back.
  view().SetPosition(ctl::Slider(slider), value);
  // Set here as well, because the change handler returns early during the hold and so leaves the
  // label alone.
  view().SetText(SliderValueLabel(slider), std::to_string(value));
}

}  // namespace radiocfg
