// The six windows created as at start-up, port access through a private map
// directory of ptys, message boxes recorded instead of shown, and the
// process exit replaced by a recorder.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "QmcmdFormView.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"

namespace orvtest {

struct Message {
  std::string text;
  std::string caption;  // empty for the information box
};

// The real windows' view, with message boxes recorded.
class RecordingView final : public QmcmdView {
 public:
  std::vector<Message> messages;

  int ItemIndex(QmCtl c) override { return Real().ItemIndex(c); }
  void SetItemIndex(QmCtl c, int i) override { Real().SetItemIndex(c, i); }
  std::string Text(QmCtl c) override { return Real().Text(c); }
  void SetText(QmCtl c, const std::string& t) override { Real().SetText(c, t); }
  void SetEnabled(QmCtl c, bool e) override { Real().SetEnabled(c, e); }
  bool IsChecked(QmCtl c) override { return Real().IsChecked(c); }
  void SetTimer(QmTimer t, bool e) override { Real().SetTimer(t, e); }
  std::string PanelText(int p) override { return Real().PanelText(p); }
  void SetPanelText(int p, const std::string& t) override { Real().SetPanelText(p, t); }
  void ShowInfo(const std::string& text) override { messages.push_back({text, {}}); }
  void ShowPlainBox(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption});
  }
  bool AskRetryCancel(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption});
    return false;
  }
  void ProgressSetPhase(const std::string& c, const std::string& l, int m) override {
    Real().ProgressSetPhase(c, l, m);
  }
  void ProgressSetPosition(int p) override { Real().ProgressSetPosition(p); }
  void ProgressShow() override { Real().ProgressShow(); }
  void ProgressClose() override { Real().ProgressClose(); }

 private:
  static QmcmdView& Real() { return FormQmcmdView(); }
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Chooses the language as the user would: radio button, then OK.
  void ChooseLanguage(bool english);
  // A pty registered as COM<n>; the test plays the device on its master.
  testsupport::PtyPair& AddPort(int n);
  std::string DevicePathOf(int n);
  // Opens COM<n> through the port dialog as the user would.
  void OpenThroughDialog(int comIndex, int baudIndex, int parityIndex);
  // Whether COM<n>'s device can be opened exclusively right now.
  bool DeviceIsFree(int n);

  RecordingView view;
  testsupport::TempMapDir mapDir;
  testsupport::SysfsFixture sysfs;  // no real serial devices
  std::unique_ptr<serialcomm::DirectoryPortOpener> opener;
  std::vector<std::pair<int, std::unique_ptr<testsupport::PtyPair>>> ptys;

  std::vector<int> exitCodes;
  QString panel3AtExit;
  bool portOpenAtExit = false;
  int endProgramCalls = 0;
};

// Saves a window's picture under $TEST_BINARY_DIR/screenshots/.
void SaveScreenshot(QWidget* w, const QString& name);

}  // namespace orvtest
