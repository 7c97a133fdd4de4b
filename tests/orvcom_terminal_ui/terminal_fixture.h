// The main window with its port on a real pty, messages recorded instead of
// shown, and helpers to put bytes on the wire and tick the terminal.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "Qm_srdo.h"
#include "QmcmdFormView.h"
#include "pty_pair.h"

namespace orvtest {

struct Shown {
  std::string text;
  std::string caption;  // empty: the standard information box
  bool operator==(const Shown&) const = default;
};

// The program's own view with the message boxes recorded.
class RecordingView final : public QmcmdView {
 public:
  std::vector<Shown> shown;

  int ItemIndex(QmCtl c) override { return FormQmcmdView().ItemIndex(c); }
  void SetItemIndex(QmCtl c, int i) override { FormQmcmdView().SetItemIndex(c, i); }
  std::string Text(QmCtl c) override { return FormQmcmdView().Text(c); }
  void SetText(QmCtl c, const std::string& t) override { FormQmcmdView().SetText(c, t); }
  void SetEnabled(QmCtl c, bool e) override { FormQmcmdView().SetEnabled(c, e); }
  bool IsChecked(QmCtl c) override { return FormQmcmdView().IsChecked(c); }
  void SetTimer(QmTimer t, bool e) override { FormQmcmdView().SetTimer(t, e); }
  std::string PanelText(int p) override { return FormQmcmdView().PanelText(p); }
  void SetPanelText(int p, const std::string& t) override { FormQmcmdView().SetPanelText(p, t); }
  void ShowInfo(const std::string& text) override { shown.push_back({text, ""}); }
  void ShowPlainBox(const std::string& text, const std::string& caption) override {
    shown.push_back({text, caption});
  }
  bool AskRetryCancel(const std::string& text, const std::string& caption) override {
    shown.push_back({text, caption});
    return false;
  }
  void ProgressSetPhase(const std::string& c, const std::string& l, int m) override {
    FormQmcmdView().ProgressSetPhase(c, l, m);
  }
  void ProgressSetPosition(int p) override { FormQmcmdView().ProgressSetPosition(p); }
  void ProgressShow() override {}
  void ProgressClose() override {}
};

// Saves a window (or a part) as $TEST_BINARY_DIR/screenshots/<name>.png.
void SaveScreenshot(QWidget* w, const QString& name);

// Key presses with their text, as typing sends them.
void TypeInto(QWidget* w, const QString& text);

class TerminalWindow : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the pty's slave side as the program's port.
  void OpenPort();
  void ClosePort();
  // Bytes from the far end; returns once the port reports them all waiting.
  void Arrive(const std::string& bytes);
  // What the far end received within timeoutMs.
  std::string Drain(int timeoutMs = 200);

  // n receive ticks / automatic-send ticks, in virtual time.
  void RecTicks(int n);
  void TrttTicks(int n);

  // Types into the send area as the user does.
  void TypeSendText(const QString& text);

  bool TestRunning() const { return form->PanelTrttTest->frameShadow() == QFrame::Sunken; }

  static std::string Gbk(const char* utf8);

  TForm1* form = nullptr;
  RecordingView view;
  testsupport::PtyPair pty;
  std::size_t expectWaiting_ = 0;
};

}  // namespace orvtest
