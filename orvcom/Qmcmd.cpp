// The command layer's view: whoever creates the windows installs it.
#include "Qmcmd.h"

namespace orvcom {

namespace {

// Stands in while nobody installed a view: the exchanges still run, nothing
// is shown and every question is answered with Cancel.
class NoView final : public QmcmdView {
 public:
  int ItemIndex(QmCtl) override { return -1; }
  void SetItemIndex(QmCtl, int) override {}
  std::string Text(QmCtl) override { return {}; }
  void SetText(QmCtl, const std::string&) override {}
  void SetEnabled(QmCtl, bool) override {}
  bool IsChecked(QmCtl) override { return false; }
  void SetTimer(QmTimer, bool) override {}
  std::string PanelText(int) override { return {}; }
  void SetPanelText(int, const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ShowPlainBox(const std::string&, const std::string&) override {}
  bool AskRetryCancel(const std::string&, const std::string&) override { return false; }
  void ProgressSetPhase(const std::string&, const std::string&, int) override {}
  void ProgressSetPosition(int) override {}
  void ProgressShow() override {}
  void ProgressClose() override {}
};

QmcmdView* gView = nullptr;

}  // namespace

void SetQmcmdView(QmcmdView* view) {
  gView = view;
}

QmcmdView* InstalledQmcmdView() {
  return gView;
}

QmcmdView& Qmview() {
  static NoView none;
  return gView ? *gView : none;
}

}  // namespace orvcom
