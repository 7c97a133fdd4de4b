// ORVCOM's own view of the real windows, with the message boxes recorded
// instead of shown.
#pragma once

#include <string>
#include <vector>

#include "QmcmdFormView.h"

using namespace orvcom;

namespace orvtest {

// One message the program asked to show, compared field by field, so that a test can match shown
// against a list of expected entries.
struct Shown {
  std::string text;
  std::string caption;  // empty: the standard information box
  bool operator==(const Shown&) const = default;
};

// Control access, timers, panels, progress and unsent output go to the form view, so the real
// windows change as usual, while the three message calls only append to shown and return at once.
class RecordingView final : public QmcmdView {
 public:
  std::vector<Shown> shown;
  // Off: the progress window stays hidden (the terminal tests have none).
  bool showProgress = true;

  int ItemIndex(QmCtl c) override { return Real().ItemIndex(c); }
  void SetItemIndex(QmCtl c, int i) override { Real().SetItemIndex(c, i); }
  std::string Text(QmCtl c) override { return Real().Text(c); }
  void SetText(QmCtl c, const std::string& t) override { Real().SetText(c, t); }
  void SetEnabled(QmCtl c, bool e) override { Real().SetEnabled(c, e); }
  bool IsChecked(QmCtl c) override { return Real().IsChecked(c); }
  void SetTimer(QmTimer t, bool e) override { Real().SetTimer(t, e); }
  std::string PanelText(int p) override { return Real().PanelText(p); }
  void SetPanelText(int p, const std::string& t) override { Real().SetPanelText(p, t); }
  void ShowInfo(const std::string& text) override { shown.push_back({text, {}}); }
  void ShowPlainBox(const std::string& text, const std::string& caption) override {
    shown.push_back({text, caption});
  }
  // Returns false without waiting for a user, so a caller that repeats while the answer is true
  // stops after one entry.
  bool AskRetryCancel(const std::string& text, const std::string& caption) override {
    shown.push_back({text, caption});
    return false;
  }
  void ProgressSetPhase(const std::string& c, const std::string& l, int m) override {
    Real().ProgressSetPhase(c, l, m);
  }
  void ProgressSetPosition(int p) override { Real().ProgressSetPosition(p); }
  // With showProgress off, showing and closing are both dropped, while phase and position still
  // reach the real view.
  void ProgressShow() override {
    if (showProgress) Real().ProgressShow();
  }
  void ProgressClose() override {
    if (showProgress) Real().ProgressClose();
  }

  UnsentOutput TakeUnsentOutput(bool handOver) override {
    return Real().TakeUnsentOutput(handOver);
  }
  void OutputLost(std::size_t counted, std::uint64_t epoch) override {
    Real().OutputLost(counted, epoch);
  }

 private:
  // Looked up on each call and not stored, so constructing a RecordingView does not touch the form
  // view.
  static QmcmdView& Real() { return FormQmcmdView(); }
};

}  // namespace orvtest
