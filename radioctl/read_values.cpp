/*
 * Holds what a reply puts into the controls, turns it into parameters and finds values that cannot
 * be kept. ModelView notes each box that was set in touched, or in refused when the list lacks the
 * index. UhfOutsideLists needs those notes because the box itself no longer holds the bad number,
 * and ParamsShown converts whatever the boxes show. For the other radio OrvOutsideLists checks the
 * raw parameters instead, and SavedFileProblem tests either radio's values against the file
 * format.
 */
#include "read_values.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "controls.h"
#include "field_mapping.h"

namespace radioctl {

namespace {

namespace ctl = radiocfg::ctl;

// The boxes a reply selects in, with the file's key and what the list holds.
struct ListField {
  const char* control;
  const char* field;
  const char* allowed;
};
// The order matters when several values are bad: UhfOutsideLists reports the first one in this
// table.
const ListField kListFields[] = {
    {ctl::kPower, "power", "0 to 3: default, high, medium, low"},
    {ctl::kVox, "vox", "VOX level 0 to 2: none, 1, 2"},
    {ctl::kSquelch, "squelch", "squelch level 0 to 1: 1, 2"},
    {ctl::kAirRate, "air_rate", "0 to 1: 1200, 2400"},
};

}  // namespace

ModelView::ModelView() {
  for (const ctl::ComboDesign& design : ctl::Combos()) {
    Control& box = controls_[design.name];
    box.items = design.items;
    box.index = design.index;
    box.text =
        design.index >= 0 ? design.items[static_cast<std::size_t>(design.index)] : design.text;
    box.enabled = design.enabled;
  }
  for (const ctl::TextDesign& design : ctl::Texts()) {
    controls_[design.name].text = design.text;
    controls_[design.name].enabled = design.enabled;
  }
  // Comes last because it overrides the enabled flags the two design tables have just set.
  for (const std::string& name : ctl::StartDisabled()) controls_[name].enabled = false;
}

std::string ModelView::Text(std::string_view c) const {
  // The status line is kept outside controls_, and setting it does not count as touching a
  // control.
  if (c == ctl::kStatus) return status_;
  auto it = controls_.find(std::string(c));
  return it == controls_.end() ? std::string() : it->second.text;
}

void ModelView::SetText(std::string_view c, const std::string& text) {
  if (c == ctl::kStatus) return SetStatus(text);
  Control& control = controls_[std::string(c)];
  control.text = text;
  // As in the window's editable boxes: a text that equals an item selects it.
  auto item = std::find(control.items.begin(), control.items.end(), text);
  // A text that matches no item stays in the box with index -1; among equal items the first is
  // selected.
  control.index = item == control.items.end() ? -1 : static_cast<int>(item - control.items.begin());
  touched.insert(std::string(c));
}

int ModelView::ItemIndex(std::string_view c) const {
  auto it = controls_.find(std::string(c));
  return it == controls_.end() ? -1 : it->second.index;
}

void ModelView::SetItemIndex(std::string_view c, int index) {
  const std::string name(c);
  Control& ctl = controls_[name];
  // An index beyond the items leaves no selection, as in the window; the
  // box then holds nothing the radio said, so it does not count as filled.
  const bool fits = index >= 0 && index < static_cast<int>(ctl.items.size());
  ctl.index = fits ? index : -1;
  ctl.text = fits ? ctl.items[static_cast<std::size_t>(index)] : std::string();
  // An index of -1 is a deliberate clearing: it counts as touched and drops an earlier refusal.
  // With a two-item list, index 3 instead leaves the box empty and is remembered in refused as 3.
  if (fits || index == -1) {
    refused.erase(name);
    touched.insert(name);
  } else {
    refused[name] = index;
    touched.erase(name);
  }
}

int ModelView::ItemCount(std::string_view c) const {
  auto it = controls_.find(std::string(c));
  return it == controls_.end() ? 0 : static_cast<int>(it->second.items.size());
}

void ModelView::SetEnabled(std::string_view c, bool enabled) {
  controls_[std::string(c)].enabled = enabled;
}

bool ModelView::IsEnabled(std::string_view c) const {
  auto it = controls_.find(std::string(c));
  // A control the model does not know counts as enabled.
  return it == controls_.end() || it->second.enabled;
}

void ModelView::Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Boxes without a usable value give markers rather than an error: channel 0, hold time -1, serial
// baud 0, squelch 0, and -1 for power, VOX and parity. An air rate without a selection comes out
// as 1200, so only refused shows that the radio sent something else.
UhfParams ParamsShown(const ModelView& view) {
  UhfParams p;
  long v = 0;
  p.channel = radiocfg::ParseTextValue(view.Text(ctl::kChannel), v) ? static_cast<int>(v) : 0;
  // Unlike the channel, an address that does not parse leaves the default of UhfParams in place.
  if (radiocfg::ParseTextValue(view.Text(ctl::kAddress), v)) p.address = v;
  p.airRate = view.ItemIndex(ctl::kAirRate) == 1 ? 2400 : 1200;
  p.power = view.ItemIndex(ctl::kPower);
  p.vox = view.ItemIndex(ctl::kVox);
  // The list starts at level 1, so index 0 is squelch 1 and no selection gives 0.
  p.squelch = view.ItemIndex(ctl::kSquelch) + 1;
  p.holdTime = radiocfg::ParseTextValue(view.Text(ctl::kHoldTime), v) ? static_cast<int>(v) : -1;
  const int b = view.ItemIndex(ctl::kRadioBaud);
  p.serialBaud = b >= 0 && b < 5 ? kUhfBauds[static_cast<std::size_t>(b)] : 0;
  p.serialParity = view.ItemIndex(ctl::kRadioParity);
  return p;
}

std::optional<OutsideValue> UhfOutsideLists(const ModelView& view) {
  for (const auto& f : kListFields) {
    auto it = view.refused.find(f.control);
    if (it != view.refused.end())
      return OutsideValue{f.field, std::string(f.field) + " " + std::to_string(it->second) +
                                       ", outside the list (" + f.allowed + ")"};
  }
  // An untouched channel box still shows its design text, which says nothing about the radio, so
  // it is not judged.
  if (view.Touched(ctl::kChannel)) {
    const std::string text = view.Text(ctl::kChannel);
    long v = 0;
    if (!radiocfg::ParseTextValue(text, v) || v < 1 || v > 8)
      return OutsideValue{"channel", "channel " + text + ", outside the list (1 to 8)"};
  }
  return std::nullopt;
}

// Works on the numbers as sent, before the controls turn them into selections and digits, so that
// the message can quote the radio's own value.
std::optional<OutsideValue> OrvOutsideLists(const orvcom::TRadioParams& sent) {
  if (sent.Channel < 1 || sent.Channel > 32)
    return OutsideValue{"channel",
                        "channel " + std::to_string(sent.Channel) + ", outside the list (1 to 32)"};
  if (sent.AirRate > 4)
    return OutsideValue{"air_rate", "air rate " + std::to_string(sent.AirRate) +
                                        ", outside the list (0 to 4: 19200, 9600, 4800, "
                                        "2400, 1200)"};
  for (std::uint8_t b : sent.RadioId) {
    // Each half of a byte must be one decimal digit: 0x12 passes as "12", while 0x1A fails because
    // its low half is 10. The message then shows all three bytes in hex, 8 characters and the
    // terminator.
    if ((b >> 4) > 9 || (b & 0x0F) > 9) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%02X %02X %02X", sent.RadioId[0], sent.RadioId[1],
                    sent.RadioId[2]);
      return OutsideValue{
          "radio_id", std::string("radio ID ") + hex + ", not six decimal digits (two per byte)"};
    }
  }
  return std::nullopt;
}

// Writes the values as a configuration text, parses it again and compares. This applies the
// parser's own limits without repeating them here, and also finds a value that parses but comes
// back changed.
std::optional<OutsideValue> SavedFileProblem(const RadioConfig& values) {
  const std::string text = EmitConfig(values, "");
  RadioConfig back;
  ConfigError err;
  if (!ParseConfig(text, back, err))
    return OutsideValue{err.field, (err.field.empty() ? "" : err.field + ": ") + err.message};
  // The comparison covers whole parameter sets, so the problem it reports names no field.
  if (!(back.uhfParams == values.uhfParams) || !(back.uhfChannels == values.uhfChannels) ||
      !(back.orvParams == values.orvParams))
    return OutsideValue{"", "the values do not read back from the file as they were read"};
  return std::nullopt;
}

}  // namespace radioctl
