// The port dialog and the status panels, with ptys registered as COM ports.
#include "Language.h"
#include "Qm_srdo.h"
#include "Serialopen.h"
#include "posix_serial_port.h"
#include "shell_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

// Opens and closes ports through the dialog and Form1's controls, once per language, and checks
// the panels the user sees, the application's globals such as PortNumber, and the device itself.
// The parameter is true for English and selects the expected text through Pick(). The search tests
// at the end need no dialog: they occupy a port from outside and call FindIdlePort() directly.
class PortDialogTest : public ShellTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool english() const { return GetParam(); }
  QString Pick(const char* en, const char* zh) const {
    return QString::fromUtf8(english() ? en : zh);
  }
};

// Asks the open handle for its settings, so a wrong rate on the device shows even when the panels
// look right. With no port open it fails the test and returns a default state instead of touching
// a null handle.
serialcomm::LineState LineOfOpenPort() {
  serialcomm::LineState state;
  EXPECT_TRUE(PortHandle && PortHandle->GetLineState(state, nullptr));
  return state;
}

TEST_P(PortDialogTest, OpenCom3At4800EvenThenClose) {
  AddPort(3);
  ChooseLanguage(english());
  EXPECT_EQ(Form1->PanelText(3), Pick("Disconnect...", "断开的"));

  // Items 2, 2 and 2 are COM3, 4800 and even parity; PortNumber counts from 1, so port item 2 is
  // recorded as 3.
  OpenThroughDialog(2, 2, 2);

  ASSERT_TRUE(IsPortOpen());
  EXPECT_TRUE(view.shown.empty());
  EXPECT_FALSE(Serial_Form->isVisible());
  EXPECT_EQ(Form1->PanelText(1), "COM3");
  EXPECT_EQ(Form1->PanelText(2), "4800-E-1");
  EXPECT_EQ(Form1->PanelText(3), Pick("Connect...", "连接中..."));
  EXPECT_TRUE(Form1->Timer_RecData->isActive());
  EXPECT_EQ(PortNumber, 3);
  EXPECT_EQ(BaudIndex, 2);
  EXPECT_EQ(ParityIndex, 2);
  EXPECT_EQ(TimeoutBase, 10);
  const serialcomm::LineState line = LineOfOpenPort();
  EXPECT_EQ(line.baud, 4800);
  EXPECT_EQ(line.parity, serialcomm::Parity::Even);
  EXPECT_EQ(line.dataBits, 8);
  EXPECT_EQ(line.stopBits, serialcomm::StopBits::One);

  Form1->Speed_C->click();
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(PortNumber, 0);
  EXPECT_EQ(Form1->PanelText(3), Pick("Disconnect", "已断开"));
  EXPECT_FALSE(Form1->Timer_RecData->isActive());
  EXPECT_TRUE(DeviceIsFree(3));
}

TEST_P(PortDialogTest, OkWithNoBaudChosenOpensAt9600) {
  AddPort(1);
  ChooseLanguage(english());
  Form1->Speed_O->click();
  ASSERT_EQ(Serial_Form->ComboBaudRate->currentIndex(), -1);
  Serial_Form->Button1->click();

  ASSERT_TRUE(IsPortOpen());
  // An empty baud choice, index -1, is recorded as 255 and handled as 9600.
  EXPECT_EQ(BaudIndex, 255);
  EXPECT_EQ(TimeoutBase, 7);
  EXPECT_EQ(Form1->PanelText(1), "COM1");
  EXPECT_EQ(Form1->PanelText(2), "9600-N-1");
  EXPECT_EQ(LineOfOpenPort().baud, 9600);
}

TEST_P(PortDialogTest, ChoosingTheOpenPortAgainClosesAndReopensIt) {
  testsupport::PtyPair& device = AddPort(2);
  ChooseLanguage(english());
  OpenThroughDialog(1, 1, 0);
  ASSERT_TRUE(IsPortOpen());

  // Rate and parity differ from the first opening, so 2400-O-1 can only come from the second.
  OpenThroughDialog(1, 3, 1);  // the port is exclusive: this only works if it was closed

  ASSERT_TRUE(IsPortOpen());
  EXPECT_TRUE(view.shown.empty());
  EXPECT_EQ(PortNumber, 2);
  EXPECT_EQ(Form1->PanelText(2), "2400-O-1");
  EXPECT_EQ(LineOfOpenPort().baud, 2400);
  // The new handle carries bytes.
  const std::uint8_t byte = 0x5A;
  ASSERT_TRUE(PortHandle->Write(&byte, 1, nullptr));
  EXPECT_EQ(device.ReadMaster(1, 1000), testsupport::Bytes{0x5A});
}

TEST_P(PortDialogTest, FailedOpenKeepsTheDialogAndShowsNoPortOpen) {
  ChooseLanguage(english());
  // Saved because a failed open must leave the previous port name on the panel.
  const QString panel1 = Form1->PanelText(1);
  OpenThroughDialog(4, 1, 0);  // COM5 is not there

  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(PortNumber, 0);  // the next read searches
  EXPECT_EQ(Form1->PanelText(3), Pick("Disconnect", "已断开"));
  EXPECT_TRUE(Serial_Form->isVisible());
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(QString::fromStdString(view.shown[0].text),
            Pick("Port open error!", "打开通讯端口错误!"));
  EXPECT_EQ(view.shown[0].caption, "CommError");
  EXPECT_EQ(Form1->PanelText(1), panel1);
  EXPECT_FALSE(Form1->Timer_RecData->isActive());
}

TEST_P(PortDialogTest, TheEmptyNinthItemNeverLeavesTheOpenPortBehind) {
  AddPort(2);
  ChooseLanguage(english());
  OpenThroughDialog(1, 1, 0);
  ASSERT_TRUE(IsPortOpen());

  // COM2 has to be closed although COM9 cannot be opened, and the failure must not bring it back.
  OpenThroughDialog(8, 1, 0);  // "COM9", not registered

  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(PortNumber, 0);  // a failed open records no number
  EXPECT_TRUE(DeviceIsFree(2));
}

TEST_P(PortDialogTest, ClosingWithNoPortOpenChangesNothing) {
  ChooseLanguage(english());
  const QString before = Form1->PanelText(3);
  Form1->Seri_C_M->trigger();
  EXPECT_EQ(Form1->PanelText(3), before);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, PortDialogTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

TEST_F(ShellTest, FindIdlePortTakesTheFirstFreePortAndSkipsABusyOne) {
  AddPort(1);
  AddPort(3);
  AddPort(4);
  // COM1 is held and COM2 is not registered, so the search must stop at COM3 and leave COM4
  // untouched.
  serialcomm::PosixSerialPort busy;  // someone else holds COM1
  ASSERT_TRUE(busy.Open(DevicePathOf(1), nullptr));
  // Values other than those expected below, to show that FindIdlePort() sets both itself.
  BaudIndex = 4;
  ParityIndex = 2;

  FindIdlePort();

  ASSERT_TRUE(IsPortOpen());
  EXPECT_EQ(PortNumber, 3);
  EXPECT_EQ(BaudIndex, 1);
  EXPECT_EQ(ParityIndex, 0);
  EXPECT_FALSE(DeviceIsFree(3));
  EXPECT_TRUE(DeviceIsFree(4));
}

TEST_F(ShellTest, FindIdlePortWithNoneFreeLeavesNoPortOpen) {
  AddPort(2);
  serialcomm::PosixSerialPort busy;
  // The only registered port is taken, so the search runs out of candidates.
  ASSERT_TRUE(busy.Open(DevicePathOf(2), nullptr));
  FindIdlePort();
  EXPECT_FALSE(IsPortOpen());
}

}  // namespace
}  // namespace orvtest
