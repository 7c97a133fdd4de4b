// What a read leaves behind, before it goes into a file: radiocfg's controls
// as the engine filled them, and the checks that keep a value the radio sent
// outside the lists from being saved as something else.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Qmcmd.h"
#include "config_file.h"
#include "form_view.h"

namespace radioctl {

// The controls of radiocfg's main window that the engine uses, with the
// window's items and start values (radiocfg's control table). It keeps no
// traffic log: radioctl shows none.
class ModelView final : public radiocfg::FormView {
 public:
  struct Control {
    std::string text;
    std::vector<std::string> items;
    int index = -1;
    bool enabled = true;
  };

  ModelView();

  // Every status text since the last ClearStatuses, in order.
  std::vector<std::string> statuses;
  std::vector<std::string> messages;  // message boxes
  std::set<std::string> touched;      // controls the engine filled since Untouch
  // Positions the engine selected that the box has no item for (the window
  // then shows no selection), by control, since Untouch.
  std::map<std::string, int> refused;

  void ClearStatuses() { statuses.clear(); }
  void Untouch() {
    touched.clear();
    refused.clear();
  }
  bool Touched(const std::string& c) const { return touched.count(c) > 0; }

  void SetStatus(const std::string& text) override {
    statuses.push_back(text);
    status_ = text;
  }
  void AppendLog(const std::string&) override {}
  void ClearLog() override {}
  int LogLineCount() const override { return 0; }
  void ScrollLogToEnd() override {}

  std::string Text(std::string_view c) const override;
  void SetText(std::string_view c, const std::string& text) override;
  int ItemIndex(std::string_view c) const override;
  void SetItemIndex(std::string_view c, int index) override;
  int ItemCount(std::string_view c) const override;
  void SetEnabled(std::string_view c, bool enabled) override;
  bool IsEnabled(std::string_view c) const override;
  int Position(std::string_view) const override { return 0; }
  void SetPosition(std::string_view, int) override {}
  void SetColor(std::string_view, const std::string&) override {}
  void Repaint(std::string_view) override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Sleep(int ms) override;

 private:
  std::map<std::string, Control> controls_;
  std::string status_;
};

// The parameter page as a file holds it.
UhfParams ParamsShown(const ModelView& view);

// A value the radio sent that the file has no word for.
struct OutsideValue {
  std::string field;  // the file's key, e.g. "power"
  std::string text;   // "power 7, outside the list (0 to 3: default, high, medium, low)"
};

// A parameter reply whose value the window could not select, or a channel
// number outside 1 to 8.
std::optional<OutsideValue> UhfOutsideLists(const ModelView& view);
// ORVCOM: channel, air rate and radio ID as the radio sent them.
std::optional<OutsideValue> OrvOutsideLists(const orvcom::TRadioParams& sent);
// Last guard before saving: the file must read back to the same values.
std::optional<OutsideValue> SavedFileProblem(const RadioConfig& values);

}  // namespace radioctl
