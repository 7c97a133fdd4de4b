#include "cal_rig.h"

#include <algorithm>
#include <stdexcept>

#include "radio_frame.h"

namespace radiocfg::testing {

CalibrationView::CalibrationView() {
  for (int i = 0; i < 5; ++i) tabOrder_["RadioButton" + std::to_string(i + 1)] = i;
  for (int i = 0; i < 4; ++i) tabOrder_["Button" + std::to_string(8 + i)] = i;
  const char* reads[4] = {"Button12", "Button14", "Button16", "Button19"};
  const char* writes[4] = {"Button13", "Button15", "Button17", "Button18"};
  for (int r = 0; r < 4; ++r) {
    tabOrder_[reads[r]] = 1 + r;
    tabOrder_[writes[r]] = 5 + r;
    tabOrder_["Edit" + std::to_string(22 + r)] = 9 + r;
  }
  const int max[7] = {15, 15, 7, 255, 255, 255, 255};
  for (int s = 0; s < 7; ++s) max_["TrackBar" + std::to_string(s + 1)] = max[s];
  colors["Shape1"] = "red";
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
  if (name == "Button6") return page->Button6Click(name);
  if (name == "Button20") return page->Button20Click(name);
  const int order = TabOrder(name);
  if (name == "Button8" || name == "Button9" || name == "Button10" || name == "Button11")
    return page->Button8Click(name);
  if (order >= 1 && order <= 4) return page->Button12Click(name);
  if (order >= 5 && order <= 8) return page->Button13Click(name);
  throw std::logic_error("no button " + name);
}

void CalibrationView::SetPosition(std::string_view control, int position) {
  auto range = max_.find(control);
  if (range != max_.end()) position = std::clamp(position, 0, range->second);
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
  view.SetEnabled("PageControl1", true);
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
  view.Click("Button6");
  Receive();  // first 0x06, the confirmation goes out
  Receive();  // second 0x06
  Tick();
}

void CalibrationRig::ChooseTestPoint(int point) {
  view.SetChecked("RadioButton" + std::to_string(point), true);
  Tick();
}

std::vector<std::string> CalibrationRig::Written() const {
  return WrittenSince(0);
}

std::vector<std::string> CalibrationRig::WrittenSince(std::size_t from) const {
  std::vector<std::string> out;
  const auto writes = wire.Writes();
  for (std::size_t i = from; i < writes.size(); ++i)
    out.push_back(radioframe::BytesToHex(writes[i].bytes.data(), writes[i].bytes.size()));
  return out;
}

std::string CalibrationRig::LastWritten() const {
  const auto w = Written();
  return w.empty() ? std::string() : w.back();
}

}  // namespace radiocfg::testing
