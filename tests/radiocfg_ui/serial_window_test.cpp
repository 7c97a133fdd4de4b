// The window with a real pty registered as COM7: opening and closing from the
// top bar, the line reaching the device, received bursts reaching the engine.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "loopback_line.h"
#include "param_names.h"
#include "posix_serial_port.h"
#include "pty_pair.h"
#include "serial_termios2.h"
#include "temp_dir.h"
#include "window_helpers.h"

namespace {

using testsupport::Bytes;
using windowtest::Recorder;
using windowtest::SpinUntil;

// Each test starts with a closed window whose port list comes from a private map directory and an
// empty sysfs tree, so COM7 does not depend on what is plugged into the machine. The pty and the
// directories are declared before the form, so they are destroyed after it and outlast an open
// link.
class SerialWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a null
    // form.
    ASSERT_TRUE(pty.ok());
    serialcomm::PortDirectory dir(map.path(), emptySysfs.path(), "/dev");
    serialcomm::SerialError err;
    ASSERT_TRUE(dir.Register(7, pty.slavePath(), &err)) << err.text;
    form = std::make_unique<TForm1>(dir);
    boxes.Attach(*form);
  }

  // Takes the list entry when the text is there and types it into the edit field when it is not:
  // "COM7" is selected by index, while findText gives -1 for "COM9" and the name is typed. The
  // failure cases below rely on the second path.
  void Pick(const QString& port) {
    auto* c = form->Control<QComboBox>("ComboBox1");
    const int i = c->findText(port);
    if (i >= 0)
      c->setCurrentIndex(i);
    else
      c->setEditText(port);
  }
  void Press() { form->Control<QPushButton>("Button1")->click(); }

  // Together with ExpectOpenState this fixes which controls follow the link. ComboBox6 and
  // ComboBox7 stay disabled and Button7 stays enabled in both states; the three other boxes and
  // PageControl1 swap, so the line settings can be changed only while the port is closed.
  void ExpectClosedState() {
    EXPECT_FALSE(form->link().IsOpen());
    EXPECT_EQ(form->Text("Button1"), "打开");
    EXPECT_TRUE(form->IsEnabled("Button1"));
    for (const char* c : {"ComboBox1", "ComboBox2", "ComboBox5"}) EXPECT_TRUE(form->IsEnabled(c));
    EXPECT_FALSE(form->IsEnabled("ComboBox6"));
    EXPECT_FALSE(form->IsEnabled("ComboBox7"));
    EXPECT_EQ(form->ShapeColor("U_Status"), QColor(255, 0, 0));
    EXPECT_FALSE(form->IsEnabled("PageControl1"));
    EXPECT_TRUE(form->IsEnabled("Button7"));
  }

  void ExpectOpenState() {
    EXPECT_TRUE(form->link().IsOpen());
    EXPECT_EQ(form->Text("Button1"), "关闭");
    EXPECT_TRUE(form->IsEnabled("Button1"));
    for (const char* c : {"ComboBox1", "ComboBox2", "ComboBox5"}) EXPECT_FALSE(form->IsEnabled(c));
    EXPECT_FALSE(form->IsEnabled("ComboBox6"));
    EXPECT_FALSE(form->IsEnabled("ComboBox7"));
    EXPECT_EQ(form->ShapeColor("U_Status"), QColor(0, 255, 0));
    EXPECT_TRUE(form->IsEnabled("PageControl1"));
    EXPECT_TRUE(form->IsEnabled("Button7"));
  }

  testsupport::PtyPair pty;
  testsupport::TempDir map;
  testsupport::TempDir emptySysfs;
  std::unique_ptr<TForm1> form;
  Recorder boxes;
};

// Opening the port sends these seven bytes, hence the ReadMaster(7, ...) calls in the tests.
const Bytes kVersionRequest = {0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13};

TEST_F(SerialWindowTest, RegisteredPtyIsListedWithItsPath) {
  auto* c = form->Control<QComboBox>("ComboBox1");
  const int i = c->findText("COM7");
  ASSERT_GE(i, 0);
  EXPECT_TRUE(
      c->itemData(i, Qt::ToolTipRole).toString().contains(QString::fromStdString(pty.slavePath())));
  ExpectClosedState();
}

TEST_F(SerialWindowTest, OpenAt115200EvenRequestsTheVersionAndShowsTheOpenState) {
  Pick("COM7");
  QLineEdit* baud = form->Control<QComboBox>("ComboBox2")->lineEdit();
  // Typing inserts at the cursor; with the old text selected it is replaced rather than extended.
  baud->selectAll();
  windowtest::Type(baud, "115200");
  ASSERT_EQ(form->Text("ComboBox2"), "115200");
  form->Control<QComboBox>("ComboBox5")->setCurrentIndex(2);
  ASSERT_EQ(form->Text("ComboBox5"), "E (偶)");

  Press();

  ASSERT_FALSE(form->LogLines().isEmpty());
  EXPECT_EQ(form->LogLines().constLast(), "<- 55 AA 03 10 00 00 13 ");
  EXPECT_EQ(form->Text("StatusBar1"), "已打开串口!");
  ExpectOpenState();
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(pty.ReadMaster(7, 2000), kVersionRequest);
  // On Linux the pty master answers with the settings of its slave side, so the rate is checked
  // from the device's end, apart from what the link itself reports below.
  EXPECT_EQ(serialcomm::detail::ReadBaud2(pty.master()), 115200);
  serialcomm::LineState state;
  ASSERT_TRUE(form->link().comm().GetLineState(state, nullptr));
  EXPECT_EQ(state.baud, 115200);
  EXPECT_EQ(state.parity, serialcomm::Parity::Even);
  EXPECT_EQ(state.dataBits, 8);
  EXPECT_EQ(state.stopBits, serialcomm::StopBits::One);

  const QString dir = windowtest::ScreenshotDir();
  form->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->grab().save(dir + "/radiocfg_open.png"));
}

TEST_F(SerialWindowTest, ABurstFromTheDeviceReachesTheEngineAsOneBlock) {
  Pick("COM7");
  Press();
  ASSERT_TRUE(form->link().IsOpen());
  pty.ReadMaster(7, 2000);

  Bytes burst;
  // NUL, CR, LF, XON (0x11) and XOFF (0x13) are bytes a terminal line may translate or swallow
  // when it is not raw, so a wrong line setting shows up as a changed or shorter block.
  for (int b : {0x00, 0x0D, 0x0A, 0x11, 0x13, 0x55, 0xAA, 0x7F, 0x80, 0xFF}) burst.push_back(b);
  // The largest value is 29 * 7 = 203, so nothing wraps; with the ten bytes above the burst is 40
  // bytes long.
  for (int b = 0; b < 30; ++b) burst.push_back(static_cast<std::uint8_t>(b * 7));
  ASSERT_TRUE(pty.WriteMaster(burst));

  ASSERT_TRUE(SpinUntil([&] { return form->receiveNotifications() >= 1; }, 3000));
  // Wait past the grouping window: no second notification follows.
  SpinUntil([] { return false; }, 400);
  EXPECT_EQ(form->receiveNotifications(), 1);
  QString expected = "-> ";
  // Two digits, zero padded, upper case, and a space after each byte, the last one included: 0x0D
  // becomes "0D ".
  for (auto b : burst) expected += QString("%1 ").arg(b, 2, 16, QChar('0')).toUpper();
  EXPECT_EQ(form->LogLines().constLast(), expected);
  EXPECT_EQ(form->link().BufferedSize(), 0u);
}

// Parity checking makes the driver mark error bytes and double 0xFF; the
// engine still gets every byte value as it came.
TEST_F(SerialWindowTest, AtEvenParityEveryByteValueReachesTheEngineAsItCame) {
  Pick("COM7");
  form->Control<QComboBox>("ComboBox5")->setCurrentIndex(2);
  Press();
  ASSERT_TRUE(form->link().IsOpen());
  pty.ReadMaster(7, 2000);

  // With 0xFF doubled these four bytes come from the driver as FF FF FF FF 00 FF FF. Undoing the
  // pairs from the front gives FF FF 00 FF again, but a decoder that loses its place sees FF 00
  // FF, which is the mark for an error byte. All 256 values follow, 260 bytes in total.
  Bytes burst{0xFF, 0xFF, 0x00, 0xFF};
  for (int b = 0; b < 256; ++b) burst.push_back(static_cast<std::uint8_t>(b));
  ASSERT_TRUE(pty.WriteMaster(burst));
  ASSERT_TRUE(SpinUntil([&] { return form->receiveNotifications() >= 1; }, 3000));
  // If the burst were split, the later part would become the last log line and the comparison
  // below would fail.
  SpinUntil([] { return false; }, 400);
  QString expected = "-> ";
  for (auto b : burst) expected += QString("%1 ").arg(b, 2, 16, QChar('0')).toUpper();
  EXPECT_EQ(form->LogLines().constLast(), expected);
}

TEST_F(SerialWindowTest, CloseReturnsEveryControlToTheClosedState) {
  Pick("COM7");
  Press();
  ASSERT_TRUE(form->link().IsOpen());
  Press();
  ExpectClosedState();
  EXPECT_EQ(form->Text("StatusBar1"), "已关闭串口!");
  // The port number outlives the close.
  EXPECT_EQ(form->link().PortNumber(), 7);
}

TEST_F(SerialWindowTest, OpenCloseOpenAgain) {
  Pick("COM7");
  for (int round = 0; round < 3; ++round) {
    Press();
    ASSERT_TRUE(form->link().IsOpen()) << round;
    // Reading the request in each round also empties the pty, so the next round compares only what
    // its own open has sent.
    EXPECT_EQ(pty.ReadMaster(7, 2000), kVersionRequest) << round;
    Press();
    ASSERT_FALSE(form->link().IsOpen()) << round;
  }
  Press();
  ExpectOpenState();
}

class OpenFailureTest : public SerialWindowTest,
                        public ::testing::WithParamInterface<const char*> {};

// The status is set to another text first, so the message found afterwards must come from this
// press. The empty log and the silent pty show that no request went out, not even to the
// registered COM7, which a careless reading of "COM-7" could reach.
TEST_P(OpenFailureTest, PortThatCannotOpenLeavesTheClosedState) {
  Pick(QString::fromUtf8(GetParam()));
  form->SetStatus("之前");
  Press();
  EXPECT_EQ(form->Text("StatusBar1"), "不能打开该串口!");
  EXPECT_FALSE(form->StatusToolTip().isEmpty()) << "no reason given";
  ExpectClosedState();
  EXPECT_TRUE(form->LogLines().isEmpty());
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_TRUE(pty.DrainMaster(50).empty());
}

// googletest accepts only letters, digits and underscores in a test name and no empty one, while
// the texts include "" and "COM-7"; they go through ParamName for that reason.
INSTANTIATE_TEST_SUITE_P(Texts, OpenFailureTest,
                         ::testing::Values("", "COM", "COM0", "COMx", "COM9", "COM1025", "COM-7"),
                         testsupport::ParamName([](const char* text) {
                           return std::string(text);
                         }));

TEST_F(SerialWindowTest, PortHeldElsewhereFailsUntilReleased) {
  auto holder = std::make_unique<serialcomm::PosixSerialPort>();
  serialcomm::SerialError err;
  ASSERT_TRUE(holder->Open(pty.slavePath(), &err)) << err.text;
  Pick("COM7");
  Press();
  EXPECT_EQ(form->Text("StatusBar1"), "不能打开该串口!");
  EXPECT_FALSE(form->StatusToolTip().isEmpty());
  ExpectClosedState();

  // Destroying the holder gives up the port. The next press must then succeed and also clear the
  // reason left in the tooltip.
  holder.reset();
  Press();
  EXPECT_EQ(form->Text("StatusBar1"), "已打开串口!");
  EXPECT_TRUE(form->StatusToolTip().isEmpty());
  ExpectOpenState();
}

TEST_F(SerialWindowTest, ClosingTheWindowClosesThePortWhileBytesArrive) {
  Pick("COM7");
  Press();
  ASSERT_TRUE(form->link().IsOpen());
  form->show();
  Bytes chunk(64, 0x5A);
  // No events are processed between this write and the close, so the window closes with the bytes
  // still on their way.
  ASSERT_TRUE(pty.WriteMaster(chunk));
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(form->close());
  // Milliseconds: closing must not sit out a long wait for the receiving side.
  EXPECT_LT(t.elapsed(), 300);
  EXPECT_FALSE(form->link().IsOpen());
  // Notifications still queued for the window find nothing to act on.
  SpinUntil([] { return false; }, 200);
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(SerialWindowTest, WriteToAClosedPortIsReportedInAMessageBox) {
  // Timer ticks and handlers run through the window's guard; leaving the
  // test mode writes at once.
  form->SetEnabled("PageControl1", true);
  // PageControl1 is disabled while the port is closed, so the test had to enable it to get this
  // handler to run without a port.
  form->Click("Button20");
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].kind, TForm1::MessageBoxCall::Error);
  EXPECT_FALSE(boxes.calls[0].text.isEmpty());
}

}  // namespace

namespace {

// Virtual time: the simulated radio on an in-process line, no watcher thread.
TEST(VirtualTimeWindowTest, VersionReplyReachesTheEngineThroughPumpReceive) {
  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  opener.Attach(3, wire);
  // With the last argument false nothing delivers received bytes by itself; the test has to call
  // PumpReceive. The wire and the opener are declared first and so outlive the form.
  TForm1 form({windowtest::Port(3, "loopback")}, opener, false);
  Recorder boxes;
  boxes.Attach(form);
  // The timer runs in real time and its ticks could mix with the exchange on the simulated line.
  form.timer1()->stop();

  form.Control<QPushButton>("Button1")->click();
  ASSERT_TRUE(form.link().IsOpen());
  // The click has sent the version request; the reply arrives only as the wire's own clock is
  // moved on.
  wire.Advance(200);
  EXPECT_GT(form.PumpReceive(), 0u);
  EXPECT_EQ(form.receiveNotifications(), 1);
  EXPECT_TRUE(form.LogLines().constLast().startsWith("-> 55 AA "))
      << form.LogLines().join('|').toStdString();
  // The first call took everything, so a second one finds nothing and must not count as a
  // notification.
  EXPECT_EQ(form.PumpReceive(), 0u);
  EXPECT_EQ(form.receiveNotifications(), 1);
  EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
