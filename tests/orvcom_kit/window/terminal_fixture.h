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
#include "recording_view.h"
#include "screenshot.h"

using namespace orvcom;

namespace orvtest {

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
