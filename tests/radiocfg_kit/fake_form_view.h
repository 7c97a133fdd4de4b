// A FormView kept in maps, set up with the main window's controls and start
// values. Combo boxes behave like editable ones: selecting shows the item's
// text, setting a text selects the matching item (or none).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "form_view.h"

namespace radiocfg::testing {

class FakeFormView : public FormView {
 public:
  FakeFormView();

  void SetStatus(const std::string& text) override {
    status = text;
    statusHistory.push_back(text);
  }
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void ClearLog() override { log.clear(); }
  // Rows as the window's memo shows them: long lines wrap.
  int LogLineCount() const override;
  // Characters one row of the window's memo holds of a traffic line.
  static constexpr int kLogColumns = 176;
  void ScrollLogToEnd() override {}

  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, const std::string& text) override;
  int ItemIndex(std::string_view control) const override;
  void SetItemIndex(std::string_view control, int index) override;
  int ItemCount(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override {
    enabled_[std::string(control)] = enabled;
  }
  bool IsEnabled(std::string_view control) const override;
  int Position(std::string_view control) const override;
  void SetPosition(std::string_view control, int position) override {
    positions_[std::string(control)] = position;
  }
  void SetColor(std::string_view control, const std::string& color) override {
    colors[std::string(control)] = color;
  }
  void Repaint(std::string_view) override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Sleep(int ms) override { sleptMs += ms; }

  void AddCombo(const std::string& name, std::vector<std::string> items, int index,
                const std::string& text = {});

  std::string status;
  std::vector<std::string> statusHistory;
  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::map<std::string, std::string> colors;
  int sleptMs = 0;

 private:
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, std::vector<std::string>, std::less<>> items_;
  std::map<std::string, int, std::less<>> index_;
  std::map<std::string, bool, std::less<>> enabled_;
  std::map<std::string, int, std::less<>> positions_;
};

}  // namespace radiocfg::testing
