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
#include "recording_view.h"
#include "screenshot.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"

using namespace orvcom;

namespace orvtest {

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

}  // namespace orvtest
