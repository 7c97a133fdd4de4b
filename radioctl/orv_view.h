// ORVCOM's command layer without its windows: a model of the controls it
// reads and fills, built from ORVCOM's control table, with the two 10 ms
// exchange timers on radioctl's loop.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "QmControls.h"
#include "Qmcmd.h"
#include "event_loop.h"
#include "job.h"

namespace radioctl {

class OrvView final : public orvcom::QmcmdView {
 public:
  // inEnglish: the item texts of the language the windows would show.
  OrvView(EventLoop& loop, int sendTimer, int recvTimer, JobSink& sink, bool inEnglish);

  // How the last exchange or open ended; none while it runs.
  std::optional<orvcom::QmOutcome> outcome;
  bool portWentAway = false;

  int ItemIndex(orvcom::QmCtl c) override;
  void SetItemIndex(orvcom::QmCtl c, int index) override;
  std::string Text(orvcom::QmCtl c) override;
  void SetText(orvcom::QmCtl c, const std::string& text) override;
  void SetEnabled(orvcom::QmCtl c, bool enabled) override { enabled_[c] = enabled; }
  bool IsEnabled(orvcom::QmCtl c) const;
  bool IsChecked(orvcom::QmCtl) override { return false; }
  void SetTimer(orvcom::QmTimer t, bool enabled) override;
  std::string PanelText(int panel) override { return panels_[panel]; }
  void SetPanelText(int panel, const std::string& text) override { panels_[panel] = text; }
  void Ended(orvcom::QmOutcome o) override { outcome = o; }
  // The messages that show an outcome end the wait; their texts are the
  // window's, and radioctl says what happened in its own words.
  void ShowInfo(const std::string&) override { loop_.Quit(); }
  void ShowPlainBox(const std::string&, const std::string&) override { loop_.Quit(); }
  bool AskRetryCancel(const std::string&, const std::string&) override {
    loop_.Quit();
    return false;  // Cancel: radioctl reports instead of retrying
  }
  void ProgressSetPhase(const std::string& caption, const std::string&, int maximum) override;
  // Kept within 0 to the phase's maximum, as the progress bar keeps it.
  void ProgressSetPosition(int position) override;
  void ProgressShow() override { sink_.Progress(0, maximum_, phase_); }
  void ProgressClose() override {}
  int ProgressPosition() const { return position_; }
  // As the window restarts its exchange timers after a reply.
  void RestartExchangeTimers() override;

 private:
  struct Box {
    const orvcom::QmComboDesign* design;
    std::vector<std::string> items;
    int index;
  };
  EventLoop& loop_;
  int send_, recv_;
  JobSink& sink_;
  std::map<orvcom::QmCtl, Box> boxes_;
  std::map<orvcom::QmCtl, std::string> text_;
  std::map<orvcom::QmCtl, bool> enabled_;
  std::map<int, std::string> panels_;
  std::string phase_;
  int maximum_ = 0;
  int position_ = 0;
};

}  // namespace radioctl
