/*
 * Drives the serial link the way the window does, by setting combo box texts and clicking the one
 * button that both opens and closes the port. Simulated wires stand in for hardware, so each test
 * can compare the link's own state with what a fake form view recorded and, where it matters, with
 * the far side of the wire. The cases run from choosing a port number, through line settings and
 * the first bytes written, to failures during and after opening. A failed open has to leave the
 * window looking just as it does when closed.
 */
#include "serial_link.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "param_names.h"
#include "rig.h"

namespace radiocfg::testing {
namespace {

class PortTextTest : public ::testing::TestWithParam<const char*> {};

// A failed open leaves the button enabled and still captioned for opening, so the user can correct
// the text and retry. The status line shows one fixed message, while the specific reason is kept
// in lastOpenError().
TEST_P(PortTextTest, CannotOpen) {
  Rig rig;
  rig.view.SetText("ComboBox1", GetParam());
  rig.link.Button1Click();
  EXPECT_FALSE(rig.link.IsOpen());
  EXPECT_EQ(rig.view.status, "不能打开该串口!");
  EXPECT_TRUE(rig.view.IsEnabled("Button1"));
  EXPECT_EQ(rig.view.Text("Button1"), "打开");
  EXPECT_FALSE(rig.view.IsEnabled("PageControl1"));
  EXPECT_EQ(rig.view.colors["U_Status"], "red");
  EXPECT_FALSE(rig.link.lastOpenError().empty());
}

// These texts fail for different reasons. "COM2" is well formed, but no wire is attached there.
// "COM1000x" starts with a usable number, so stopping at the first non-digit would wrongly accept
// it. The run of twenty nines exceeds even a 64-bit integer, so the conversion must cope with
// overflow.
INSTANTIATE_TEST_SUITE_P(
    BadTexts, PortTextTest,
    ::testing::Values("", "COM", "COM0", "COMx", "COM2", "COM-1", "COM 1", "COM1025", "COM10000",
                      "COM1000x", "COM99999999999999999999"),
    testsupport::ParamName([](const char* text) { return std::string(text); }));

struct GoodPortText {
  const char* text;
  int port;
};

class OpenPortTextTest : public ::testing::TestWithParam<GoodPortText> {};

TEST_P(OpenPortTextTest, OpensThePortNamedByTheWholeNumber) {
  Rig rig;
  radiosim::LoopbackWire wire;
  rig.opener.Attach(GetParam().port, wire);
  rig.view.SetText("ComboBox1", GetParam().text);
  rig.link.Button1Click();
  ASSERT_TRUE(rig.link.IsOpen()) << rig.link.lastOpenError();
  EXPECT_EQ(rig.link.PortNumber(), GetParam().port);
  EXPECT_TRUE(wire.PcOpen());
}

// "xyz7" opens port 7, which shows that the first three characters are skipped without being
// compared to "COM". Test names come from the port number, so every entry needs a different port.
INSTANTIATE_TEST_SUITE_P(GoodTexts, OpenPortTextTest,
                         ::testing::Values(GoodPortText{"COM3", 3}, GoodPortText{"COM12", 12},
                                           GoodPortText{"COM100", 100},
                                           GoodPortText{"COM1000", 1000},
                                           GoodPortText{"COM1024", 1024}, GoodPortText{"xyz7", 7}),
                         [](const auto& info) { return std::to_string(info.param.port); });

TEST(SerialLinkTest, OpensTheNumberAfterThreeCharactersAndCloses) {
  Rig rig;
  radiosim::LoopbackWire com12;
  rig.opener.Attach(12, com12);
  rig.view.SetText("ComboBox1", "COM12");
  rig.link.Button1Click();
  ASSERT_TRUE(rig.link.IsOpen());
  EXPECT_EQ(rig.link.PortNumber(), 12);
  EXPECT_TRUE(com12.PcOpen());
  // Opening ends by sending a request, and this is its log entry. The last byte equals the sum of
  // the four before it: 03 + 10 + 00 + 00 = 13 in hex.
  EXPECT_EQ(rig.view.log.back(), "<- 55 AA 03 10 00 00 13 ");
  EXPECT_EQ(rig.view.status, "已打开串口!");
  EXPECT_EQ(rig.view.Text("Button1"), "关闭");
  EXPECT_TRUE(rig.view.IsEnabled("PageControl1"));
  EXPECT_FALSE(rig.view.IsEnabled("ComboBox1"));
  EXPECT_FALSE(rig.view.IsEnabled("ComboBox2"));
  EXPECT_FALSE(rig.view.IsEnabled("ComboBox5"));
  EXPECT_EQ(rig.view.colors["U_Status"], "lime");

  // The same handler closes the port when it is already open, so the order of clicks decides what
  // each one does.
  rig.link.Button1Click();
  EXPECT_FALSE(rig.link.IsOpen());
  EXPECT_FALSE(com12.PcOpen());
  EXPECT_EQ(rig.view.status, "已关闭串口!");
  EXPECT_EQ(rig.view.Text("Button1"), "打开");
  EXPECT_FALSE(rig.view.IsEnabled("PageControl1"));
  EXPECT_TRUE(rig.view.IsEnabled("ComboBox1"));
  EXPECT_EQ(rig.view.colors["U_Status"], "red");
  EXPECT_EQ(rig.link.PortNumber(), 12) << "kept after closing";

  rig.link.Button1Click();
  EXPECT_TRUE(rig.link.IsOpen()) << "a second open succeeds";
}

TEST(SerialLinkTest, BusyPortCannotBeOpenedUntilReleased) {
  Rig rig;
  serialcomm::SerialError err;
  // Taking the PC end directly from the wire makes it busy before the link tries to open it.
  auto other = rig.wire.OpenPcLine(&err);
  ASSERT_TRUE(other);
  rig.link.Button1Click();
  EXPECT_EQ(rig.view.status, "不能打开该串口!");
  EXPECT_NE(rig.link.lastOpenError().find("busy"), std::string::npos) << rig.link.lastOpenError();
  other->Close();
  rig.link.Button1Click();
  EXPECT_TRUE(rig.link.IsOpen());
}

TEST(SerialLinkTest, PermissionDeniedNamesTheDialoutGroup) {
  // Fails every open with EACCES and a plain system text. The word "dialout" is not in that text,
  // so the link itself must add the hint.
  struct DeniedOpener : serialcomm::PortOpener {
    std::unique_ptr<serialcomm::SerialLine> Open(int, serialcomm::SerialError* err) override {
      *err = {EACCES, "Permission denied"};
      return nullptr;
    }
  } opener;
  FakeFormView view;
  SerialLink link(view, opener, false);
  link.Button1Click();
  EXPECT_EQ(view.status, "不能打开该串口!");
  EXPECT_NE(link.lastOpenError().find("Permission denied"), std::string::npos);
  EXPECT_NE(link.lastOpenError().find("dialout"), std::string::npos) << link.lastOpenError();
}

TEST(SerialLinkTest, LineSettingsFromTheTopBar) {
  Rig rig;
  rig.view.SetText("ComboBox2", "115200");
  // Index 2 selects even parity. Data and stop bits are not set here, yet must come out as 8 and
  // one.
  rig.view.SetItemIndex("ComboBox5", 2);
  rig.link.Button1Click();
  const auto line = rig.wire.PcLine();
  EXPECT_EQ(line.baud, 115200);
  EXPECT_EQ(line.parity, serialcomm::Parity::Even);
  EXPECT_EQ(line.dataBits, 8);
  EXPECT_EQ(line.stopBits, serialcomm::StopBits::One);
}

TEST(SerialLinkTest, RefusedSettingsShowTheMessageAndKeepThePort) {
  Rig rig;
  rig.link.Button1Click();
  // Refusal starts only after the open, so the settings applied while opening succeed and exactly
  // one message is recorded.
  rig.wire.SetRefuseLineState(true);
  rig.view.SetItemIndex("ComboBox5", 1);
  rig.link.ApplyPortSettings();
  ASSERT_EQ(rig.view.messages.size(), 1u);
  // The second value follows the ComboBox5 index, 1 here. On Linux, code 22 is EINVAL.
  EXPECT_EQ(rig.view.messages[0], "SetState(9600, 1, 8, 0), Fail. Code:22");
  EXPECT_TRUE(rig.link.IsOpen());
  EXPECT_EQ(rig.wire.PcLine().parity, serialcomm::Parity::None);
}

TEST(SerialLinkTest, BaudTextThatIsNotANumberIsRefusedWithTheMessage) {
  Rig rig;
  rig.link.Button1Click();
  // Text that is not a number turns into baud 0, which is refused without SetRefuseLineState, and
  // the line stays at 9600.
  rig.view.SetText("ComboBox2", "fast");
  rig.link.ApplyPortSettings();
  ASSERT_EQ(rig.view.messages.size(), 1u);
  EXPECT_EQ(rig.view.messages[0], "SetState(0, 0, 8, 0), Fail. Code:22");
  EXPECT_EQ(rig.wire.PcLine().baud, 9600);
}

TEST(SerialLinkTest, ClosedPortSettingsDoNothing) {
  Rig rig;
  rig.link.ApplyPortSettings();
  EXPECT_TRUE(rig.view.messages.empty());
}

TEST(SerialLinkTest, WriteToAClosedPortThrows) {
  Rig rig;
  const std::uint8_t b[1] = {0};
  EXPECT_THROW(rig.link.Write(b, 1), SerialFailure);
}

TEST(SerialLinkTest, FailedFirstWriteLeavesThePortClosed) {
  Rig rig;
  // The port itself can be opened here; it is the first write that fails, and the link must then
  // undo the open completely.
  rig.wire.SetFailWrites(true);
  rig.link.Button1Click();
  EXPECT_FALSE(rig.link.IsOpen());
  EXPECT_EQ(rig.view.status, "不能打开该串口!");
  EXPECT_EQ(rig.view.Text("Button1"), "打开");
  EXPECT_TRUE(rig.view.IsEnabled("Button1"));
  EXPECT_EQ(rig.view.colors["U_Status"], "red");
}

// While the line-settings message box is up, ticks run inside it; one of them
// may find the device gone and close the port. The open then ends closed, all
// of the window agreeing.
TEST(SerialLinkTest, PortClosedInsideTheSettingsBoxEndsTheOpenClosed) {
  // Records the message first, then runs the hook, imitating a modal box that keeps handling
  // events before ShowMessage returns.
  struct BoxView : FakeFormView {
    std::function<void()> inBox;
    void ShowMessage(const std::string& text) override {
      FakeFormView::ShowMessage(text);
      if (inBox) inBox();
    }
  } view;
  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  opener.Attach(1, wire);
  SerialLink link(view, opener, false);
  // Set before the click so that the box appears in the middle of opening.
  wire.SetRefuseLineState(true);
  view.inBox = [&] {
    // Re-enters Button1Click while the outer call is still waiting in ShowMessage. The port
    // already counts as open by then, so this click closes it.
    link.Button1Click();  // the close a device-lost tick makes
    // Comes after the click because closing writes its own status. The outer call must not
    // overwrite this text when it resumes.
    view.SetStatus(Engine::kLineLost);
  };
  link.Button1Click();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(view.status, Engine::kLineLost);
  EXPECT_EQ(view.Text("Button1"), "打开");
  EXPECT_TRUE(view.IsEnabled("Button1"));
  EXPECT_TRUE(view.IsEnabled("ComboBox1"));
  EXPECT_FALSE(view.IsEnabled("PageControl1"));
  EXPECT_EQ(view.colors["U_Status"], "red");
  EXPECT_TRUE(wire.Writes().empty()) << "no version request on a closed port";
}

}  // namespace
}  // namespace radiocfg::testing
