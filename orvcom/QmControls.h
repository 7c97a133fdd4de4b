// ORVCOM's controls as the windows build them and as radioctl and the test
// doubles model them: the items and start values of each combo box the
// command layer reads or fills, which controls start disabled, and the
// status panels' first texts. No Qt.
#pragma once

#include <string>
#include <vector>

#include "Qmcmd.h"

namespace orvcom {

struct QmComboDesign {
  const char* name;                  // objectName
  std::vector<std::string> items;    // as the window is built (Chinese)
  std::vector<std::string> english;  // the English items where they differ; empty: the same
  int index = -1;                    // selected at start, -1 for none
  std::string text;                  // shown while nothing is selected
  bool enabled = true;

  const std::vector<std::string>& Items(bool inEnglish) const {
    return inEnglish && !english.empty() ? english : items;
  }
};

// The combo boxes of QmCtl (IsQmCombo); throws for any other control.
bool IsQmCombo(QmCtl c);
const QmComboDesign& QmCombo(QmCtl c);
// The port dialog's data and stop bit boxes, which the command layer leaves alone.
const QmComboDesign& QmDataBitsCombo();
const QmComboDesign& QmStopBitsCombo();

// Buttons, menu items and boxes that wait for a read before they can be used.
bool QmStartsEnabled(QmCtl c);

// Form1's status panels 0 to 5 at start.
inline constexpr int kQmPanels = 6;
std::string QmStartPanelText(int panel, bool inEnglish);

}  // namespace orvcom
