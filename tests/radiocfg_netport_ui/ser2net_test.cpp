// radiocfg's real window on a network port: a real ser2net on 127.0.0.1
// serves the pty of `radiosim uhf` (its own process) over RFC 2217, and the
// map directory names it as COM3. The search, a read, the server going away
// and addresses where nothing answers. Ticks are driven by calling
// Timer1Timer; the watcher and the network run for real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QComboBox>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "engine.h"
#include "radiosim_process.h"
#include "ser2net_process.h"
#include "serial_termios2.h"
#include "silent_listener.h"
#include "temp_dir.h"
#include "uhf_radio.h"
#include "window_helpers.h"

namespace {

using testsupport::RadiosimProcess;
using windowtest::SpinUntil;

constexpr int kNetCom = 3;

// The window end of the chain is built last: StartServer() makes the radio, the server and the map
// entry, then OpenWindow() or OpenNetPort() makes the form. Tests of failing addresses skip
// StartServer() and name their own entry.
class RadiocfgOverSer2net : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so nothing tries to start a missing program.
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(testsupport::RadiosimPath())); }

  // radiosim on COM1's pty, ser2net serving that pty, COM3 naming ser2net.
  void StartServer(std::vector<std::string> radioArgs = {}) {
    sim = std::make_unique<RadiosimProcess>(map.path(), "uhf", 1, std::move(radioArgs));
    ASSERT_TRUE(sim->Ready()) << sim->Log();
    // radiosim's COM1 entry is a link; ser2net gets the device it points to.
    slavePath = std::filesystem::read_symlink(sim->linkPath()).string();
    server = std::make_unique<testsupport::Ser2netProcess>(dir.path(), slavePath);
    ASSERT_TRUE(server->Ready()) << server->Log();
    Name(kNetCom, server->Rfc2217Url());
  }
  void Name(int com, const std::string& url) {
    // The link's target is the address itself, not a file. symlink() accepts a target that does
    // not exist, but it fails if the COM name is already taken.
    ASSERT_EQ(symlink(url.c_str(), (map / ("COM" + std::to_string(com))).c_str()), 0);
  }
  void OpenWindow(int com) {
    serialcomm::PortDirectory directory(map.path(), sysfs.path(), "/dev");
    form = std::make_unique<TForm1>(directory);
    boxes.Attach(*form);
    // Stopped so that the only ticks are those the test makes itself.
    form->timer1()->stop();
    form->SetText("ComboBox1", "COM" + std::to_string(com));
  }
  void OpenNetPort() {
    OpenWindow(kNetCom);
    form->Button1Click();
    ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
    EXPECT_EQ(Status(), "已打开串口!");
    // The result is not checked: a radio set to another rate, as in the search test, may leave the
    // log short, and the wait then just ends after 3 s.
    SpinUntil([&] { return form->LogLines().size() >= 2; }, 3000);
    SpinUntil([] { return false; }, 200);
  }
  void TearDown() override {
    // The form goes first: its message hook points into boxes, which as a later member would be
    // destroyed before it.
    form.reset();
    server.reset();
    sim.reset();
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text.toStdString();
  }
  void Tick() {
    const auto before = form->LogLines().size();
    form->Timer1Timer();
    // A tick that logs nothing has no answer to wait for. With 5 lines before and a frame logged
    // as the sixth, the wait ends at the seventh.
    if (form->LogLines().size() > before) {
      SpinUntil([&] { return form->LogLines().size() > before + 1; }, 3000);
    }
    SpinUntil([] { return false; }, 50);
  }
  std::string Status() { return form->Text("StatusBar1"); }

  // The line as the pty shows it: the rate, and the odd flag (a pty drops
  // the parity enable flag but keeps PARODD).
  bool PtyShows(int baud, int parityItem) {
    // A second handle on the pty, just to look: O_NOCTTY keeps it from becoming the test's
    // controlling terminal and O_NONBLOCK keeps the open from waiting for a carrier.
    int fd = ::open(slavePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    const bool got = tcgetattr(fd, &t) == 0;
    const long rate = serialcomm::detail::ReadBaud2(fd);
    ::close(fd);
    if (!got || rate != baud) return false;
    // ser2net leaves PARODD as it was when parity goes off.
    if (parityItem == 1) return (t.c_cflag & PARODD) != 0;
    // Item 2 is even parity, so the flag must be clear; for item 0, no parity, the rate alone
    // decides.
    if (parityItem == 2) return (t.c_cflag & PARODD) == 0;
    return true;
  }

  testsupport::TempDir map;
  testsupport::TempDir sysfs;
  testsupport::TempDir dir;
  std::string slavePath;
  std::unique_ptr<RadiosimProcess> sim;
  std::unique_ptr<testsupport::Ser2netProcess> server;
  std::unique_ptr<TForm1> form;
  windowtest::Recorder boxes;
};

TEST_F(RadiocfgOverSer2net, PortListShowsTheAddressInTheTooltip) {
  StartServer();
  OpenWindow(kNetCom);
  auto* combo = form->findChild<QComboBox*>("ComboBox1");
  ASSERT_NE(combo, nullptr);
  const int item = combo->findText("COM3");
  ASSERT_GE(item, 0);
  EXPECT_EQ(
      combo->itemData(item, Qt::ToolTipRole).toString().toStdString(),
      server->Rfc2217Url() + " — Network serial port, RFC 2217 (" + server->Rfc2217Url() + ")");
}

TEST_F(RadiocfgOverSer2net, SearchFindsTheRadioAt2400OddAndEverySettingReachesThePty) {
  StartServer({"--baud", "2400", "--parity", "odd"});
  OpenNetPort();
  EXPECT_EQ(form->Text("Edit3"), "1") << "not heard at 9600";
  form->Button7Click();
  int attempts = 0;
  while (!form->engine().RadioFound && attempts < 16) {
    // Parity changes fastest: index 7 gives baud item 7 / 3 = 2 and parity item 7 % 3 = 1, which
    // is the eighth attempt expected below.
    const int baudItem = attempts / 3, parityItem = attempts % 3;
    form->Timer1Timer();
    ++attempts;
    const int baud = std::stoi(form->Text("ComboBox2"));
    EXPECT_EQ(form->ItemIndex("ComboBox2"), baudItem);
    EXPECT_EQ(form->ItemIndex("ComboBox5"), parityItem);
    // The settings travel through the server to the pty, so they show up with a delay.
    EXPECT_TRUE(SpinUntil([&] { return PtyShows(baud, parityItem); }, 3000))
        << "attempt " << attempts << ": " << baud << " parity item " << parityItem;
    // Gives the radio up to 400 ms to answer before the next tick moves on; a timeout just means
    // wrong settings.
    SpinUntil([&] { return form->engine().RadioFound; }, 400);
  }
  EXPECT_EQ(attempts, 8) << sim->Log();  // 2400 baud, odd parity
  EXPECT_EQ(form->Text("ComboBox2"), "2400");
  EXPECT_EQ(form->ItemIndex("ComboBox5"), 1);
  EXPECT_EQ(form->Text("Edit3"), "258");
  form->grab().save(windowtest::ScreenshotDir() + "/radiocfg_ser2net_found.png");
}

TEST_F(RadiocfgOverSer2net, ReadParametersThroughTheServer) {
  StartServer();
  OpenNetPort();
  EXPECT_EQ(form->Text("Edit3"), "258") << sim->Log();
  form->Button2Click();
  for (int i = 0; i < 7; ++i) Tick();
  EXPECT_EQ(form->Text("Button2"), "读参数");
  // The expected values come from a default state, as radiosim was started without arguments.
  const radiosim::UhfState s;
  EXPECT_EQ(form->Text("ComboBox3"), std::to_string(s.channel));
  EXPECT_EQ(form->Text("Edit2"), std::to_string(s.address)) << sim->Log();
  EXPECT_EQ(form->Text("Edit5"), std::to_string(s.holdTime));
}

TEST_F(RadiocfgOverSer2net, ServerStoppedMidReadEndsLikeAnUnpluggedAdapter) {
  StartServer();
  OpenNetPort();
  form->Button2Click();
  // One tick gets the read going, so the server goes away with the operation under way.
  Tick();
  server->Stop();
  EXPECT_TRUE(SpinUntil([&] { return !form->link().IsOpen(); }, 3000)) << Status();
  // Ticks after the loss must neither replace the status text nor revive the operation.
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Status(), radiocfg::Engine::kLineLost);
  EXPECT_EQ(form->Text("Button1"), "打开");
  EXPECT_FALSE(form->IsEnabled("PageControl1"));
  for (const char* c : {"Button1", "ComboBox1", "ComboBox2", "ComboBox5", "Button2"})
    EXPECT_TRUE(form->IsEnabled(c)) << c;
  EXPECT_EQ(form->engine().CurrentOp, 0);
}

TEST_F(RadiocfgOverSer2net, NothingListeningGivesTheOpenFailureTextWithItsReason) {
  // Nothing listens on this port, so the connect is refused instead of running into the time
  // limit.
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(testsupport::FreeLocalPort());
  Name(4, url);
  OpenWindow(4);
  form->Button1Click();
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(Status(), "不能打开该串口!");
  EXPECT_EQ(form->StatusToolTip().toStdString(),
            "COM4: " + url + ": Connection refused (errno 111)");
  EXPECT_EQ(form->Text("Button1"), "打开");
  EXPECT_TRUE(form->IsEnabled("Button1"));
}

TEST_F(RadiocfgOverSer2net, SilentAddressFailsAfterTheTimeOutWhileTheWindowRuns) {
  testsupport::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(silent.port());
  Name(5, url);
  OpenWindow(5);

  // A timer of the window's thread keeps firing while the connect waits.
  int fired = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] { ++fired; });
  other.start(50);
  form->Button1Click();
  other.stop();
  // A 50 ms timer could fire about 100 times in the 5 s wait; 10 leaves room for a slow machine.
  EXPECT_GE(fired, 10) << "the event loop ran during the connect";
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(Status(), "不能打开该串口!");
  EXPECT_EQ(form->StatusToolTip().toStdString(),
            "COM5: " + url + ": no answer within 5.0 s (Connection timed out) (errno 110)");
}

}  // namespace
