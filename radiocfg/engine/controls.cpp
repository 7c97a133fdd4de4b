/*
 * Translates slider, channel, test point and row numbers into control names, and holds what the
 * window's boxes and edits contain at the start. Numbers count from 1 and are not range-checked,
 * so callers must pass valid ones. The design tables are built at the first call and kept for the
 * life of the program, so references to their entries stay valid.
 */
#include "controls.h"

#include <stdexcept>

#include "field_mapping.h"

namespace radiocfg::ctl {

namespace {

std::string Numbered(const char* kind, int n) {
  return kind + std::to_string(n);
}

// Level rows: the buttons were numbered as they were added, not by row.
constexpr int kLevelReads[kLevelRows] = {12, 14, 16, 19};
// Row 4 breaks the pattern of the others: its write button, 18, comes before its read button, 19.
constexpr int kLevelWrites[kLevelRows] = {13, 15, 17, 18};

// The port and radio boxes share this list because the engine copies the selected index from one
// to the other.
std::vector<std::string> BaudItems() {
  return {std::begin(kBauds), std::end(kBauds)};
}

}  // namespace

std::string TxFrequency(int k) {
  // Edits come in pairs counted from 0: channel 3 has index 4 for transmit and 5 for receive.
  return FreqEditName(2 * (k - 1));
}
std::string RxFrequency(int k) {
  return FreqEditName(2 * (k - 1) + 1);
}

std::string Slider(int n) {
  return Numbered("TrackBar", n);
}
std::string SliderCaption(int n) {
  return Numbered("Label", 28 + n);
}
std::string SliderValue(int n) {
  return Numbered("Label", 39 + n);
}
int SliderMax(int n) {
  // No maximum exceeds 255, since an adjustment travels as a single byte.
  constexpr int kMax[kSliders] = {15, 15, 7, 255, 255, 255, 255};
  return kMax[n - 1];
}
std::string TestPoint(int n) {
  return Numbered("RadioButton", n);
}
std::string TxTest(int n) {
  return Numbered("Button", 7 + n);
}
std::string LevelEdit(int r) {
  return Numbered("Edit", 21 + r);
}
std::string LevelRead(int r) {
  return Numbered("Button", kLevelReads[r - 1]);
}
std::string LevelWrite(int r) {
  return Numbered("Button", kLevelWrites[r - 1]);
}

const std::vector<ComboDesign>& Combos() {
  static const std::vector<ComboDesign> combos = [] {
    // The order matters: the index goes into the serial settings as parity * 16 + baud index + 1,
    // so parity 2 with baud index 3 gives 0x24.
    const std::vector<std::string> parities = {"N (无)", "O (奇)", "E (偶)"};
    return std::vector<ComboDesign>{
        // The port list is filled from the port directory when the window opens.
        {kPort, {}, -1, ""},
        {kPortBaud, BaudItems(), 4, ""},
        {kPortParity, parities, 0, ""},
        {kPortDataBits, {"4", "5", "6", "7", "8"}, 4, "", false},
        {kPortStopBits, {"1", "1.5", "2"}, 0, "", false},
        {kChannel, {"1", "2", "3", "4", "5", "6", "7", "8"}, -1, "1"},
        {kRadioBaud, BaudItems(), 0, ""},
        {kRadioParity, parities, 0, ""},
        {kAirRate, {"1200", "2400"}, 0, ""},
        {kPower, {"默认", "高", "中", "低"}, -1, "默认"},
        {kVox, {"无", "1档", "2档"}, 0, ""},
        {kSquelch, {"1档", "2档"}, 0, ""},
    };
  }();
  return combos;
}

const ComboDesign& ComboOf(std::string_view name) {
  for (const ComboDesign& c : Combos())
    if (name == c.name) return c;
  // An unknown name is a mistake in the calling code, so it throws rather than returning a
  // default.
  throw std::logic_error("no combo box " + std::string(name));
}

const std::vector<TextDesign>& Texts() {
  static const std::vector<TextDesign> texts = [] {
    std::vector<TextDesign> t = {
        {kOpenButton, kOpenCaption},
        // Filled by the radio only: shown, never typed.
        {kVersion, "1", false},
        {kAddress, "1", false},
        {kRssi, "1", false},
        {kHoldTime, "0"},
    };
    for (int k = 1; k <= 8; ++k) {
      // Both edits of a channel start alike; channel 3 shows 450.325.
      const std::string mhz = "450." + std::to_string(k) + "25";
      t.push_back({TxFrequency(k), mhz});
      t.push_back({RxFrequency(k), mhz});
    }
    return t;
  }();
  return texts;
}

const TextDesign& TextOf(std::string_view name) {
  for (const TextDesign& t : Texts())
    if (name == t.name) return t;
  throw std::logic_error("no edit or caption " + std::string(name));
}

const std::vector<std::string>& StartDisabled() {
  // The page waits for an open port.
  static const std::vector<std::string> names = {kPages};
  return names;
}

}  // namespace radiocfg::ctl
