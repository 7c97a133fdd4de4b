/*
 * Holds the start state of the controls as plain data: the combo boxes' lists and selections,
 * which controls start enabled, and the first status panel texts. Language.cpp takes its list and
 * panel rows from here, so a change to a list or to panel 3 reaches the language switch too.
 */
#include "QmControls.h"

#include <stdexcept>

namespace orvcom {

namespace {

// Counts from 1 while list positions count from 0: "COM" with 8 gives COM1 at index 0 up to COM8
// at index 7.
std::vector<std::string> Numbered(const char* prefix, int count) {
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i) items.push_back(prefix + std::to_string(i));
  return items;
}

}  // namespace

// Must name the same controls as the switch in QmCombo: QmStartsEnabled asks here first, and
// QmCombo throws for a control it does not know.
bool IsQmCombo(QmCtl c) {
  switch (c) {
    case QmCtl::ComboChnn:
    case QmCtl::ComboAirBaud:
    case QmCtl::ComboRadioSerBaud:
    case QmCtl::ComboRadioParity:
    case QmCtl::Comb_ComNo:
    case QmCtl::ComboBaudRate:
    case QmCtl::ComboParity:
      return true;
    default:
      return false;
  }
}

// The designs are built once, at the first call, and live until the program ends, so callers may
// keep the reference.
const QmComboDesign& QmCombo(QmCtl c) {
  static const std::vector<std::string> kRates = {"19200", "9600", "4800", "2400", "1200"};
  static const std::vector<std::string> kLineRates = {"19200", "9600", "4800",
                                                      "2400",  "1200", "300"};
  static const std::vector<std::string> kParityLetters = {"N", "O", "E"};
  static const QmComboDesign chnn{"ComboChnn", Numbered("NO.", 32), {}, -1, ""};
  // Hidden: the radio's air rate is shown and written, never chosen.
  static const QmComboDesign air{"ComboAirBaud", kRates, {}, -1, "", false};
  static const QmComboDesign radioBaud{"ComboRadioSerBaud", kLineRates, {}, -1, ""};
  // Both lists keep one order (none, odd, even), so an index means the same parity in either
  // language.
  static const QmComboDesign radioParity{
      "ComboRadioParity", {"无检验", "奇检验", "偶检验"}, kParityLetters, -1, ""};
  static const QmComboDesign port = [] {
    QmComboDesign d{"Comb_ComNo", Numbered("COM", 8), {}, 0, ""};
    d.items.emplace_back();  // a ninth, empty item
    return d;
  }();
  // Nothing selected: the port then opens at 9600, which is what the box shows.
  static const QmComboDesign baud{"ComboBaudRate", kLineRates, {}, -1, "9600"};
  static const QmComboDesign parity{"ComboParity", {"无", "奇", "偶"}, kParityLetters, 0, ""};
  switch (c) {
    case QmCtl::ComboChnn:
      return chnn;
    case QmCtl::ComboAirBaud:
      return air;
    case QmCtl::ComboRadioSerBaud:
      return radioBaud;
    case QmCtl::ComboRadioParity:
      return radioParity;
    case QmCtl::Comb_ComNo:
      return port;
    case QmCtl::ComboBaudRate:
      return baud;
    case QmCtl::ComboParity:
      return parity;
    default:
      throw std::logic_error("not a combo box");
  }
}

const QmComboDesign& QmDataBitsCombo() {
  static const QmComboDesign d{"Comb_DataBit", {"8"}, {}, 0, ""};
  return d;
}

const QmComboDesign& QmStopBitsCombo() {
  static const QmComboDesign d{"Comb_StopBit", {"1", "2"}, {}, 0, ""};
  return d;
}

// A combo box answers from its design, which is how ComboAirBaud starts disabled; other controls
// start enabled unless named below.
bool QmStartsEnabled(QmCtl c) {
  if (IsQmCombo(c)) return QmCombo(c).enabled;
  // Writing waits for a read; the model version is only shown.
  return c != QmCtl::Speed_W && c != QmCtl::FileWrite && c != QmCtl::EditModelVer;
}

// Only panel 3 depends on the language; a number outside 1 to 5 gives an empty text.
std::string QmStartPanelText(int panel, bool inEnglish) {
  switch (panel) {
    case 1:
      return "COMX";
    case 2:
      return "XXXX-X-1";
    case 3:
      return inEnglish ? "Disconnect..." : "断开的";
    case 4:
      return "TX :0";
    case 5:
      return "RX:0";
    default:
      return "";
  }
}

}  // namespace orvcom
