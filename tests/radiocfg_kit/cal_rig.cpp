/*
 * Drives the production page against a simulated radio: the view turns clicks, checks and slider
 * moves into the page's handlers, and the rig moves virtual time so that the radio's bytes reach
 * the engine. Open() comes before the other steps, since frames need an open link; the frames the
 * PC wrote can then be read back as hex. A check or a slider move stores the new state before it
 * calls the page, so a handler that reads the view sees the new value. Without a page the view
 * only keeps state.
 */
#include "cal_rig.h"

#include <algorithm>
#include <stdexcept>

#include "controls.h"
#include "radio_frame.h"

namespace radiocfg::testing {

namespace ctl = radiocfg::ctl;

CalibrationView::CalibrationView() {
  for (int i = 1; i <= ctl::kTestPoints; ++i) tabOrder_[ctl::TestPoint(i)] = i - 1;
  for (int i = 1; i <= 4; ++i) tabOrder_[ctl::TxTest(i)] = i - 1;
  // The three columns get separate ranges that Click() relies on: row 1 has read 1, write 5 and
  // edit 9.
  for (int r = 1; r <= ctl::kLevelRows; ++r) {
    tabOrder_[ctl::LevelRead(r)] = r;
    tabOrder_[ctl::LevelWrite(r)] = 4 + r;
    tabOrder_[ctl::LevelEdit(r)] = 8 + r;
  }
  for (int s = 1; s <= ctl::kSliders; ++s) max_[ctl::Slider(s)] = ctl::SliderMax(s);
  colors[ctl::kTestLamp] = "red";
}

int CalibrationView::TabOrder(std::string_view control) const {
  auto it = tabOrder_.find(control);
  return it == tabOrder_.end() ? -1 : it->second;
}

bool CalibrationView::IsChecked(std::string_view control) const {
  auto it = checked_.find(control);
  return it != checked_.end() && it->second;
}

void CalibrationView::SetChecked(std::string_view control, bool checked) {
  const std::string name(control);
  if (name.rfind("RadioButton", 0) != 0) throw std::logic_error("no radio button " + name);
  // Read before the group is cleared, so checking a button that is already checked raises no
  // second click.
  const bool was = IsChecked(name);
  if (checked) {
    for (auto& [other, on] : checked_) on = false;  // one group
  }
  checked_[name] = checked;
  if (checked && !was && page) page->RadioButton1Click(name);
}

void CalibrationView::Click(std::string_view control) {
  const std::string name(control);
  if (name.rfind("RadioButton", 0) == 0) return SetChecked(name, true);
  if (!page) return;
  if (name == ctl::kTestEnter) return page->Button6Click(name);
  if (name == ctl::kTestLeave) return page->Button20Click(name);
  const int order = TabOrder(name);
  // Told by name before the tab order is used: TxTest(2) has order 1 and would otherwise count as
  // a level read.
  for (int i = 1; i <= 4; ++i)
    if (name == ctl::TxTest(i)) return page->Button8Click(name);
  if (order >= 1 && order <= 4) return page->Button12Click(name);
  if (order >= 5 && order <= 8) return page->Button13Click(name);
  throw std::logic_error("no button " + name);
}

void CalibrationView::SetPosition(std::string_view control, int position) {
  auto range = max_.find(control);
  if (range != max_.end()) position = std::clamp(position, 0, range->second);
  // Compared after clamping: with a slider at its maximum, a larger value is no move and raises
  // nothing.
  const bool moved = Position(control) != position;
  FakeFormView::SetPosition(control, position);
  if (moved && range != max_.end() && page) page->TrackBar1Change(std::string(control));
}

CalibrationRig::CalibrationRig(bool radioKnowsTestMode) {
  opener.Attach(1, wire);
  if (radioKnowsTestMode) testMode.Attach(wire.radio());
  engine.SetCalibrationHooks(&page);
  view.page = &page;
}

void CalibrationRig::Receive(int ms) {
  wire.Advance(ms);
  link.Pump();
  if (link.BufferedSize() > 0) engine.OnCommReceive(link.PortNumber());
}

void CalibrationRig::Open() {
  link.Button1Click();
  Receive();
  view.SetEnabled(ctl::kPages, true);
}

void CalibrationRig::Tick() {
  engine.Timer1Timer();
  Receive(50);
  wire.Advance(450);
}

void CalibrationRig::Ticks(int n) {
  for (int i = 0; i < n; ++i) Tick();
}

void CalibrationRig::EnterTestMode() {
  view.Click(ctl::kTestEnter);
  Receive();  // first 0x06, the confirmation goes out
  Receive();  // second 0x06
  Tick();
}

void CalibrationRig::ChooseTestPoint(int point) {
  view.SetChecked(ctl::TestPoint(point), true);
  Tick();
}

std::vector<std::string> CalibrationRig::Written() const {
  return WrittenSince(0);
}

std::vector<std::string> CalibrationRig::WrittenSince(std::size_t from) const {
  std::vector<std::string> out;
  const auto writes = wire.Writes();
  // A start at or past the end gives an empty list; pass an earlier WriteCount() to get just the
  // later writes.
  for (std::size_t i = from; i < writes.size(); ++i)
    out.push_back(radioframe::BytesToHex(writes[i].bytes.data(), writes[i].bytes.size()));
  return out;
}

std::string CalibrationRig::LastWritten() const {
  const auto w = Written();
  return w.empty() ? std::string() : w.back();
}

}  // namespace radiocfg::testing
