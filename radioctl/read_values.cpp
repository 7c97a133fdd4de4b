#include "read_values.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "field_mapping.h"

namespace radioctl {

namespace {

const std::vector<std::string> kBaudItems = {"600", "1200", "2400", "4800", "9600"};
const std::vector<std::string> kParityItems = {"N (无)", "O (奇)", "E (偶)"};

// The boxes a reply selects in, with the file's key and what the list holds.
struct ListField {
  const char* control;
  const char* field;
  const char* allowed;
};
const ListField kListFields[] = {
    {"ComboBox12", "power", "0 to 3: default, high, medium, low"},
    {"ComboBox10", "vox", "VOX level 0 to 2: none, 1, 2"},
    {"ComboBox11", "squelch", "squelch level 0 to 1: 1, 2"},
    {"ComboBox9", "air_rate", "0 to 1: 1200, 2400"},
};

}  // namespace

ModelView::ModelView() {
  Combo("ComboBox1", {}, -1);
  Combo("ComboBox2", kBaudItems, 4);
  Combo("ComboBox5", kParityItems, 0);
  Combo("ComboBox6", {"4", "5", "6", "7", "8"}, 4);
  Combo("ComboBox7", {"1", "1.5", "2"}, 0);
  Combo("ComboBox3", {"1", "2", "3", "4", "5", "6", "7", "8"}, -1);
  Combo("ComboBox4", kBaudItems, 0);
  Combo("ComboBox8", kParityItems, 0);
  Combo("ComboBox9", {"1200", "2400"}, 0);
  Combo("ComboBox12", {"默认", "高", "中", "低"}, -1);
  Combo("ComboBox10", {"无", "1档", "2档"}, 0);
  Combo("ComboBox11", {"1档", "2档"}, 0);
  controls_["Edit2"].text = "1";
  controls_["Edit5"].text = "0";
  controls_["Button1"].text = "打开";
}

std::string ModelView::Text(std::string_view c) const {
  auto it = controls_.find(std::string(c));
  return it == controls_.end() ? std::string() : it->second.text;
}

void ModelView::SetText(std::string_view c, const std::string& text) {
  controls_[std::string(c)].text = text;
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
  return it == controls_.end() || it->second.enabled;
}

void ModelView::Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ModelView::Combo(const std::string& name, std::vector<std::string> items, int index) {
  Control& c = controls_[name];
  c.items = std::move(items);
  c.index = index;
  c.text = index >= 0 ? c.items[static_cast<std::size_t>(index)] : std::string();
}

UhfParams ParamsShown(const ModelView& view) {
  UhfParams p;
  long v = 0;
  p.channel = radiocfg::ParseTextValue(view.Text("ComboBox3"), v) ? static_cast<int>(v) : 0;
  if (radiocfg::ParseTextValue(view.Text("Edit2"), v)) p.address = v;
  p.airRate = view.ItemIndex("ComboBox9") == 1 ? 2400 : 1200;
  p.power = view.ItemIndex("ComboBox12");
  p.vox = view.ItemIndex("ComboBox10");
  p.squelch = view.ItemIndex("ComboBox11") + 1;
  p.holdTime = radiocfg::ParseTextValue(view.Text("Edit5"), v) ? static_cast<int>(v) : -1;
  const int b = view.ItemIndex("ComboBox4");
  p.serialBaud = b >= 0 && b < 5 ? kUhfBauds[static_cast<std::size_t>(b)] : 0;
  p.serialParity = view.ItemIndex("ComboBox8");
  return p;
}

std::optional<OutsideValue> UhfOutsideLists(const ModelView& view) {
  for (const auto& f : kListFields) {
    auto it = view.refused.find(f.control);
    if (it != view.refused.end())
      return OutsideValue{f.field, std::string(f.field) + " " + std::to_string(it->second) +
                                       ", outside the list (" + f.allowed + ")"};
  }
  if (view.Touched("ComboBox3")) {
    const std::string text = view.Text("ComboBox3");
    long v = 0;
    if (!radiocfg::ParseTextValue(text, v) || v < 1 || v > 8)
      return OutsideValue{"channel", "channel " + text + ", outside the list (1 to 8)"};
  }
  return std::nullopt;
}

std::optional<OutsideValue> OrvOutsideLists(const orvcom::TRadioParams& sent) {
  if (sent.Channel < 1 || sent.Channel > 32)
    return OutsideValue{"channel",
                        "channel " + std::to_string(sent.Channel) + ", outside the list (1 to 32)"};
  if (sent.AirRate > 4)
    return OutsideValue{"air_rate", "air rate " + std::to_string(sent.AirRate) +
                                        ", outside the list (0 to 4: 19200, 9600, 4800, "
                                        "2400, 1200)"};
  for (std::uint8_t b : sent.RadioId) {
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

std::optional<OutsideValue> SavedFileProblem(const RadioConfig& values) {
  const std::string text = EmitConfig(values, "");
  RadioConfig back;
  ConfigError err;
  if (!ParseConfig(text, back, err))
    return OutsideValue{err.field, (err.field.empty() ? "" : err.field + ": ") + err.message};
  if (!(back.uhfParams == values.uhfParams) || !(back.uhfChannels == values.uhfChannels) ||
      !(back.orvParams == values.orvParams))
    return OutsideValue{"", "the values do not read back from the file as they were read"};
  return std::nullopt;
}

}  // namespace radioctl
