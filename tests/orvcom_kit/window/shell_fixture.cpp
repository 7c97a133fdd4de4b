/*
 * Builds the program's windows for each test and drives them by clicking their real controls.
 * SetUp hands out global pointers to the fixture's own view and port opener, so TearDown has to
 * clear them before those members are destroyed. The exit hooks write into the fixture instead of
 * ending the test program.
 */
#include "shell_fixture.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "Language.h"
#include "Qm_srdo.h"
#include "Serialopen.h"
#include "Startup.h"
#include "posix_serial_port.h"

using namespace orvcom;

namespace orvtest {

void ShellTest::SetUp() {
  LanguageFlag = 0;
  ResetQmcmdState();
  opener = std::make_unique<serialcomm::DirectoryPortOpener>(
      serialcomm::PortDirectory(mapDir.path(), sysfs.root(), "/nonexistent-dev"));
  ComPortOpener = opener.get();
  SetQmcmdView(&view);
  CreateForms();
  // Panel and port state are copied at the moment of the exit call, since both can change
  // afterwards.
  Form1->ExitProcess = [this](int code) {
    exitCodes.push_back(code);
    panel3AtExit = Form1->PanelText(3);
    portOpenAtExit = IsPortOpen();
  };
  Form2->EndProgram = [this] { ++endProgramCalls; };
}

// The view and opener are cleared only after the forms are gone, so code that runs while the forms
// are destroyed still finds them.
void ShellTest::TearDown() {
  ResetQmcmdState();
  DestroyForms();
  SetQmcmdView(nullptr);
  ComPortOpener = nullptr;
  LanguageFlag = 0;
}

void ShellTest::ChooseLanguage(bool english) {
  (english ? Form2->Radio_English : Form2->Radio_Chinese)->setChecked(true);
  Form2->BitBtn1->click();
}

// The reference stays valid when ptys grows, because the vector moves the unique_ptr and not the
// PtyPair it owns.
testsupport::PtyPair& ShellTest::AddPort(int n) {
  auto pty = std::make_unique<testsupport::PtyPair>();
  EXPECT_TRUE(pty->ok());
  serialcomm::SerialError err;
  EXPECT_TRUE(opener->directory().Register(n, pty->slavePath(), &err)) << err.text;
  ptys.emplace_back(n, std::move(pty));
  return *ptys.back().second;
}

std::string ShellTest::DevicePathOf(int n) {
  for (auto& [number, pty] : ptys)
    if (number == n) return pty->slavePath();
  return {};
}

// The arguments are positions in the combo boxes, counted from 0, and not port numbers or baud
// rates.
void ShellTest::OpenThroughDialog(int comIndex, int baudIndex, int parityIndex) {
  Form1->Speed_O->click();
  ASSERT_TRUE(Serial_Form->isVisible());
  Serial_Form->Comb_ComNo->setCurrentIndex(comIndex);
  Serial_Form->ComboBaudRate->setCurrentIndex(baudIndex);
  Serial_Form->ComboParity->setCurrentIndex(parityIndex);
  Serial_Form->Button1->click();
}

bool ShellTest::DeviceIsFree(int n) {
  serialcomm::PosixSerialPort probe;
  serialcomm::SerialError err;
  const bool ok = probe.Open(DevicePathOf(n), &err);
  probe.Close();
  return ok;
}

}  // namespace orvtest
