// radiocfg's real window over a real pty when things go wrong: the radio
// (`radiosim uhf` as its own process) disappears in the middle of an
// activity, answers badly or not at all, the port is held elsewhere or not
// accessible. Every case must end with a clear status, the port state as the
// top bar shows it and the buttons usable again. Ticks are driven by calling
// Timer1Timer (the window's own timer is stopped); the watcher runs for real.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "fake_form_view.h"
#include "port_directory.h"
#include "port_holder.h"
#include "pty_pair.h"
#include "radio_frame.h"
#include "radiosim_process.h"
#include "serial_link.h"
#include "serial_port.h"
#include "temp_dir.h"
#include "window_helpers.h"

namespace {

using testsupport::RadiosimProcess;
using windowtest::SpinUntil;

class RadiocfgFaults : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(testsupport::RadiosimPath())); }

  void StartRadio(std::vector<std::string> extra = {}) {
    sim = std::make_unique<RadiosimProcess>(map.path(), "uhf", 1, std::move(extra));
    ASSERT_TRUE(sim->Ready()) << sim->Log();
  }
  void OpenWindow() {
    serialcomm::PortDirectory dir(map.path(), sysfs.path(), "/dev");
    form = std::make_unique<TForm1>(dir);
    boxes.Attach(*form);
    form->timer1()->stop();
    form->SetText("ComboBox1", "COM1");
  }
  void Start(std::vector<std::string> extra = {}) {
    StartRadio(std::move(extra));
    OpenWindow();
    form->Button1Click();
    ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
    // The version answer of the open step, alone in its burst.
    SpinUntil([&] { return form->LogLines().size() >= 2; }, 2000);
    SpinUntil([] { return false; }, 150);
  }
  void TearDown() override {
    form.reset();
    sim.reset();
  }

  // One Timer1 tick and the events until its answer has been handled (the
  // watcher's 100 ms of silence included).
  void Tick(int settleMs = 170) {
    form->Timer1Timer();
    SpinUntil([] { return false; }, settleMs);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  std::string Status() { return form->Text("StatusBar1"); }

  testsupport::TempDir map;
  testsupport::TempDir sysfs;
  std::unique_ptr<RadiosimProcess> sim;
  std::unique_ptr<TForm1> form;
  windowtest::Recorder boxes;
};

// ---- the device vanishes ----------------------------------------------------

struct Activity {
  const char* name;
  const char* button;
  void (TForm1::*click)();
};

class VanishDuring : public RadiocfgFaults, public ::testing::WithParamInterface<Activity> {};

TEST_P(VanishDuring, EndsWithThePortClosedAndTheButtonsUsable) {
  const Activity& a = GetParam();
  Start();
  (form.get()->*a.click)();
  Tick();
  EXPECT_FALSE(form->IsEnabled(a.button) && std::string(a.button) != "Button7");
  sim->Kill();
  // The watcher's last notification tells the window at once.
  EXPECT_TRUE(SpinUntil([&] { return !form->link().IsOpen(); }, 3000)) << Status();
  Ticks(3);
  EXPECT_EQ(Status(), radiocfg::Engine::kLineLost);
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(form->Text("Button1"), "打开");
  EXPECT_EQ(form->ShapeColor("U_Status"), QColor(255, 0, 0));
  EXPECT_FALSE(form->IsEnabled("PageControl1"));
  for (const char* c : {"Button1", "ComboBox1", "ComboBox2", "ComboBox5", a.button})
    EXPECT_TRUE(form->IsEnabled(c)) << c;
  EXPECT_EQ(form->engine().CurrentOp, 0);
  EXPECT_FALSE(form->engine().FindActive);
  EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text.toStdString();
  form->grab().save(windowtest::ScreenshotDir() + "/radiocfg_device_lost_" + a.name + ".png");

  // The radio comes back: the same window opens it and reads it.
  sim.reset();
  StartRadio();
  form->SetItemIndex("ComboBox2", 4);  // the search may have left it at 600
  form->SetItemIndex("ComboBox5", 0);
  form->Button1Click();
  ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
  SpinUntil([] { return false; }, 200);
  form->Button2Click();
  Ticks(7);
  // The version answer of the last step follows the completion text.
  EXPECT_EQ(Status(), "读版本成功");
  EXPECT_EQ(form->Text("Edit2"), "12345") << sim->Log();
  EXPECT_TRUE(form->IsEnabled("Button2"));
}

INSTANTIATE_TEST_SUITE_P(
    Radiocfg, VanishDuring,
    ::testing::Values(Activity{"Search", "Button7", &TForm1::Button7Click},
                      Activity{"ReadParameters", "Button2", &TForm1::Button2Click},
                      Activity{"WriteParameters", "Button3", &TForm1::Button3Click},
                      Activity{"ReadChannels", "Button5", &TForm1::Button5Click},
                      Activity{"WriteChannels", "Button4", &TForm1::Button4Click}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the radio answers badly or not at all -----------------------------------

struct BadRadio {
  const char* name;
  std::vector<std::string> args;
  bool applied;  // the values still reach the screen
};

class BadRadioDuringRead : public RadiocfgFaults, public ::testing::WithParamInterface<BadRadio> {};

TEST_P(BadRadioDuringRead, ReadEndsAndTheWindowStaysUsable) {
  const BadRadio& b = GetParam();
  Start(b.args);
  form->Button2Click();
  Ticks(7);
  SpinUntil([] { return false; }, 400);  // a late answer still arrives
  EXPECT_TRUE(form->IsEnabled("Button2"));
  EXPECT_EQ(form->engine().CurrentOp, 0);
  EXPECT_TRUE(form->link().IsOpen());
  EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text.toStdString();
  if (b.applied) {
    EXPECT_EQ(form->Text("Edit2"), "12345") << sim->Log();
    EXPECT_EQ(form->Text("ComboBox3"), "3");
  } else {
    // A reply that does not arrive whole and alone is dropped: the field
    // keeps its text, and with no reply taken the read says so.
    EXPECT_EQ(form->Text("Edit2"), "1") << sim->Log();
    EXPECT_EQ(Status(), "未收到电台应答，读参数失败");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Radiocfg, BadRadioDuringRead,
    ::testing::Values(BadRadio{"SplitAcrossNotifications", {"--split-gap", "250"}, false},
                      BadRadio{"WrongSums", {"--corrupt-every", "1"}, false},
                      BadRadio{"Silence", {"--drop-every", "1"}, false},
                      BadRadio{"SilentAtAnotherBaudRate", {"--baud", "1200"}, false},
                      BadRadio{"SlowButWhole", {"--delay", "250"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadiocfgFaults, SearchWithASilentRadioEndsWithSearchFailed) {
  Start({"--drop-every", "1"});
  form->Button7Click();
  Ticks(16);
  EXPECT_EQ(Status(), "查找失败");
  EXPECT_FALSE(form->engine().FindActive);
  EXPECT_TRUE(form->IsEnabled("Button7"));
  EXPECT_TRUE(form->link().IsOpen());
  EXPECT_TRUE(boxes.calls.empty());
}

// ---- the test plays the radio on a pty: merged replies, extra bytes, flood ----

class PtyRadio : public RadiocfgFaults {
 protected:
  void OpenOnPty() {
    ASSERT_TRUE(pty.ok());
    serialcomm::PortDirectory dir(map.path(), sysfs.path(), "/dev");
    serialcomm::SerialError err;
    ASSERT_TRUE(dir.Register(1, pty.slavePath(), &err)) << err.text;
    OpenWindow();
    form->Button1Click();
    ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
    pty.DrainMaster(100);
  }
  // Sends bytes as the radio and waits until the window has handled them.
  void Answer(const testsupport::Bytes& bytes) {
    const int before = form->receiveNotifications();
    ASSERT_TRUE(pty.WriteMaster(bytes));
    SpinUntil([&] { return form->receiveNotifications() > before; }, 2000);
    SpinUntil([] { return false; }, 150);
  }

  testsupport::PtyPair pty;
};

// Version 0x0102 = 258.
const testsupport::Bytes kVersionReply = {0x55, 0xAA, 0x04, 0x30, 0x01, 0x02, 0x00, 0x37};

struct BadBlock {
  const char* name;
  testsupport::Bytes bytes;
};

class BadBlockOnPty : public PtyRadio, public ::testing::WithParamInterface<BadBlock> {};

TEST_P(BadBlockOnPty, IsDroppedAndTheNextGoodReplyApplies) {
  OpenOnPty();
  Answer(GetParam().bytes);
  EXPECT_EQ(form->Text("Edit3"), "1");
  EXPECT_EQ(form->LogLines().back().toStdString(),
            "-> " + radioframe::BytesToHex(GetParam().bytes.data(), GetParam().bytes.size()));
  Answer(kVersionReply);
  EXPECT_EQ(form->Text("Edit3"), "258");
  EXPECT_TRUE(boxes.calls.empty());
}

testsupport::Bytes Twice(testsupport::Bytes b) {
  testsupport::Bytes out = b;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}
testsupport::Bytes With(testsupport::Bytes b, std::initializer_list<std::uint8_t> extra) {
  b.insert(b.end(), extra);
  return b;
}
testsupport::Bytes WrongSum(testsupport::Bytes b) {
  b.back() ^= 0x01;
  return b;
}

INSTANTIATE_TEST_SUITE_P(Radiocfg, BadBlockOnPty,
                         ::testing::Values(BadBlock{"TwoRepliesMerged", Twice(kVersionReply)},
                                           BadBlock{"ExtraBytes", With(kVersionReply, {0x00})},
                                           BadBlock{"LeadingNoise", With({0xFF}, {0x55, 0xAA})},
                                           BadBlock{"WrongSum", WrongSum(kVersionReply)},
                                           BadBlock{"LoneAck", {0x06}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PtyRadio, SplitReplyIsDroppedInBothHalves) {
  OpenOnPty();
  Answer({kVersionReply.begin(), kVersionReply.begin() + 3});
  Answer({kVersionReply.begin() + 3, kVersionReply.end()});
  EXPECT_EQ(form->Text("Edit3"), "1");
  Answer(kVersionReply);
  EXPECT_EQ(form->Text("Edit3"), "258");
}

TEST_F(PtyRadio, GarbageFloodDuringAReadKeepsTheWindowResponsive) {
  OpenOnPty();
  form->Button2Click();
  std::uint32_t seed = 12345;
  std::size_t sent = 0;
  for (int tick = 0; tick < 7; ++tick) {
    form->Timer1Timer();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200) {
      testsupport::Bytes junk(512);
      for (auto& b : junk) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
      ASSERT_TRUE(pty.WriteMaster(junk));
      sent += junk.size();
      pty.DrainMaster(0);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  SpinUntil([] { return false; }, 600);
  EXPECT_GT(sent, 20000u);
  EXPECT_EQ(form->engine().CurrentOp, 0);
  EXPECT_EQ(Status(), "未收到电台应答，读参数失败");
  EXPECT_TRUE(form->IsEnabled("Button2"));
  EXPECT_LE(form->LogLines().size(), 202);
  EXPECT_TRUE(boxes.calls.empty());
  // The line is quiet again: a good reply is applied.
  Answer(kVersionReply);
  EXPECT_EQ(form->Text("Edit3"), "258");
}

// ---- the port is not available --------------------------------------------------

TEST_F(PtyRadio, PortHeldByAnotherProcessCannotBeOpenedUntilReleased) {
  ASSERT_TRUE(pty.ok());
  serialcomm::PortDirectory dir(map.path(), sysfs.path(), "/dev");
  serialcomm::SerialError err;
  ASSERT_TRUE(dir.Register(1, pty.slavePath(), &err)) << err.text;
  testsupport::PortHolder other(pty.slavePath());
  ASSERT_TRUE(other.held());
  OpenWindow();
  form->Button1Click();
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(Status(), "不能打开该串口!");
  EXPECT_NE(form->StatusToolTip().indexOf("busy"), -1) << form->StatusToolTip().toStdString();
  EXPECT_EQ(form->Text("Button1"), "打开");
  EXPECT_TRUE(form->IsEnabled("Button1"));
  other.Release();
  form->Button1Click();
  EXPECT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
  EXPECT_EQ(Status(), "已打开串口!");
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(RadiocfgFaults, DeviceNotAccessibleToTheUserGivesThePermissionHint) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_EQ(chmod(pty.slavePath().c_str(), 0600), 0);
  ASSERT_EQ(chmod(map.path().c_str(), 0755), 0);
  serialcomm::PortDirectory dir(map.path(), sysfs.path(), "/dev");
  serialcomm::SerialError err;
  ASSERT_TRUE(dir.Register(1, pty.slavePath(), &err)) << err.text;
  // The map directory must be the user's own to be used.
  ASSERT_EQ(chown(map.path().c_str(), 65534, 65534), 0);

  // The open runs in a child that has given up root for good.
  const std::string report = testsupport::RunWithoutRoot([&] {
    radiocfg::testing::FakeFormView view;
    serialcomm::DirectoryPortOpener opener(dir);
    radiocfg::SerialLink link(view, opener, false);
    link.Button1Click();
    return (link.IsOpen() ? "open|" : "closed|") + view.status + "|" + link.lastOpenError();
  });
  EXPECT_EQ(report.substr(0, report.find('|', 7) + 1), "closed|不能打开该串口!|") << report;
  EXPECT_NE(report.find("errno 13"), std::string::npos) << report;
  EXPECT_NE(report.find("dialout"), std::string::npos) << report;
}

}  // namespace
