// ORVCOM's real windows and real timers against `radiosim orv` as its own
// process on a pty when things go wrong: the radio disappears during connect,
// read or write, answers badly or not at all, the port is held elsewhere or
// not accessible. Every case ends with a message box, the exchange timers
// stopped, the progress window closed and the buttons usable again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Language.h"
#include "Progressdisp.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "Serialopen.h"
#include "Startup.h"
#include "Test.h"
#include "english_window_rig.h"
#include "orv_rig.h"
#include "orvcom_forms.h"
#include "port_directory.h"
#include "port_holder.h"
#include "pty_pair.h"
#include "radiosim_process.h"
#include "serial_port.h"
#include "temp_dir.h"

using namespace orvcom;

namespace {

using testsupport::RadiosimProcess;

class OrvcomFaults : public testsupport::EnglishWindowRig {
 protected:
  void TearDown() override {
    EnglishWindowRig::TearDown();
    sim.reset();
  }
  void StartRadio(std::vector<std::string> extra = {}) {
    sim = std::make_unique<RadiosimProcess>(map.path(), "orv", 1, std::move(extra));
    ASSERT_TRUE(sim->Ready()) << sim->Log();
  }
  bool Running() { return Form1->Timer_SdCmd->isActive() || Form1->Timer_RecCmd->isActive(); }
  void ExpectIdleAndUsable() {
    EXPECT_FALSE(Running());
    EXPECT_FALSE(Form_Progress->isVisible());
    EXPECT_TRUE(Form1->Speed_R->isEnabled());
    EXPECT_TRUE(Form1->Receiving() || !IsPortOpen());
  }

  std::unique_ptr<RadiosimProcess> sim;
};

// ---- the device vanishes ------------------------------------------------------

struct Vanish {
  const char* name;
  bool write;
  const char* phase;    // killed once the progress window shows it
  const char* outcome;  // the message box that ends it
};

class VanishDuring : public OrvcomFaults, public ::testing::WithParamInterface<Vanish> {};

TEST_P(VanishDuring, EndsAtOnceWithItsMessageAndThePortClosed) {
  const Vanish& v = GetParam();
  // At 1200 baud the scan takes several tries; slow replies make the read
  // and write phases long enough to be cut.
  StartRadio({"--baud", v.write ? "9600" : "1200", "--delay", "200"});
  if (v.write) {
    Form1->Speed_R->click();
    ASSERT_TRUE(WaitForBoxes(1, 20000)) << sim->Log();
    ASSERT_EQ(answerer.boxes[0].text, "Read correct!") << sim->Log();
    Form1->Speed_W->click();
  } else {
    Form1->Speed_R->click();
  }
  ASSERT_TRUE(Spin([&] { return Phase() == v.phase; }, 20000)) << Phase();
  Spin([] { return false; }, 100);
  const std::size_t before = answerer.boxes.size();
  sim->Kill();
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(WaitForBoxes(before + 1, 30000));
  EXPECT_LT(t.elapsed(), 2000) << "the lost device is noticed at once";
  EXPECT_EQ(answerer.boxes[before].text, v.outcome);
  Spin([] { return false; }, 200);
  EXPECT_EQ(answerer.boxes.size(), before + 1);
  ExpectIdleAndUsable();
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(Form1->PanelText(3).toStdString(), "Disconnect");

  // The radio comes back: reading works again from the same window.
  sim.reset();
  StartRadio();
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(before + 2, 20000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[before + 1].text, "Read correct!") << sim->Log();
  ExpectIdleAndUsable();
}

INSTANTIATE_TEST_SUITE_P(Orvcom, VanishDuring,
                         ::testing::Values(Vanish{"Connect", false, "Connect", "Connect error!"},
                                           Vanish{"Read", false, "Read", "Read error!"},
                                           Vanish{"Write", true, "Write", "Write error!"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrvcomFaults, VanishDuringARegisterDumpEndsItAndThePortCloses) {
  StartRadio();
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(1, 20000)) << sim->Log();
  ASSERT_EQ(answerer.boxes[0].text, "Read correct!");
  int waits = 0;
  FormTest->Sleep = [&](int ms) {
    if (++waits == 10) sim->Kill();
    QThread::msleep(static_cast<unsigned long>(ms));
  };
  FormTest->Button2Click();
  ASSERT_TRUE(WaitForBoxes(2, 2000));
  EXPECT_EQ(answerer.boxes[1].text, "Read Error");
  EXPECT_LT(waits, 15) << "the dump stops at the first address without a reply";

  // The terminal's next tick sees the hang-up and closes the lost port; a read
  // then finds no port to open.
  ASSERT_TRUE(Spin([] { return !IsPortOpen(); }, 2000));
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(3, 2000));
  EXPECT_EQ(answerer.boxes[2].text, "No idle Port!");
  EXPECT_FALSE(IsPortOpen());
  ExpectIdleAndUsable();
}

// ---- the radio answers badly or not at all -----------------------------------

struct BadRadio {
  const char* name;
  std::vector<std::string> args;
  const char* outcome;
};

class BadRadioDuringRead : public OrvcomFaults, public ::testing::WithParamInterface<BadRadio> {};

TEST_P(BadRadioDuringRead, EndsWithItsMessageAndTheWindowUsable) {
  StartRadio(GetParam().args);
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(1, 30000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[0].text, GetParam().outcome) << sim->Log();
  Spin([] { return false; }, 200);
  EXPECT_EQ(answerer.boxes.size(), 1u);
  ExpectIdleAndUsable();
  EXPECT_TRUE(IsPortOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Orvcom, BadRadioDuringRead,
    ::testing::Values(
        BadRadio{"RepliesInPieces", {"--pieces", "3", "--piece-gap", "30"}, "Read correct!"},
        BadRadio{"ExtraBytesBehindReplies", {"--extra", "001355"}, "Read correct!"},
        // The first identify reply is bad, the second good; then the first
        // read reply is bad.
        BadRadio{"WrongSums", {"--corrupt-every", "2"}, "Read error!"},
        BadRadio{"ReplyLostInTheRead", {"--drop-every", "3"}, "Read error!"},
        BadRadio{"Silence", {"--drop-every", "1"}, "Connect error!"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the port is not available --------------------------------------------------

TEST_F(OrvcomFaults, PortHeldByAnotherProcess) {
  StartRadio();
  testsupport::PortHolder other(std::filesystem::read_symlink(sim->linkPath()).string());
  ASSERT_TRUE(other.held());
  // The read's port search finds no free port; the dialog's open fails.
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(1, 2000));
  EXPECT_EQ(answerer.boxes[0].text, "No idle Port!");
  EXPECT_FALSE(DialogOpenPort(0, 1, 0));
  ASSERT_TRUE(WaitForBoxes(2, 2000));
  EXPECT_EQ(answerer.boxes[1].text, "Port open error!");
  EXPECT_FALSE(IsPortOpen());
  ExpectIdleAndUsable();
  // Released: the failed open left no port behind, so the read searches
  // again, opens the port and finds the radio.
  other.Release();
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(3, 20000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[2].text, "Read correct!");
}

// After "Port open error!" (the chosen port held by another program, or not
// there at all) no port is open and the panels say so; a read, a write or a
// connect then runs the search for a free port, as with no port chosen. They
// used to answer "No idle Port!" until the dialog opened a port.
struct FailedOpen {
  const char* name;
  bool held;   // else: the chosen port does not exist
  int action;  // 0 Speed_R, 1 FileRead, 2 a write's connect
};

class AfterAFailedDialogOpen : public OrvcomFaults,
                               public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(AfterAFailedDialogOpen, TheNextExchangeSearchesForAFreePort) {
  StartRadio();
  // A port is open from the dialog before the failed open: it is closed.
  ASSERT_TRUE(DialogOpenPort(0, 1, 0));
  ASSERT_EQ(Form1->PanelText(3).toStdString(), "Connect...");
  std::unique_ptr<testsupport::PortHolder> other;
  if (GetParam().held) {
    ReleasePort();
    other = std::make_unique<testsupport::PortHolder>(
        std::filesystem::read_symlink(sim->linkPath()).string());
    ASSERT_TRUE(other->held());
    EXPECT_FALSE(DialogOpenPort(0, 1, 0));
  } else {
    EXPECT_FALSE(DialogOpenPort(4, 1, 0));  // COM5 is not there
  }
  ASSERT_TRUE(WaitForBoxes(1, 2000));
  EXPECT_EQ(answerer.boxes[0].text, "Port open error!");
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(PortNumber, 0);
  EXPECT_EQ(Form1->PanelText(3).toStdString(), "Disconnect");
  EXPECT_FALSE(Form1->Receiving());
  if (other) other->Release();

  switch (GetParam().action) {
    case 0:
      Form1->Speed_R->click();
      break;
    case 1:
      Form1->FileRead->trigger();
      break;
    default:
      BeginExchange(true);
      break;
  }
  // The search ran and took the radio's port.
  EXPECT_TRUE(IsPortOpen());
  EXPECT_EQ(PortNumber, 1);
  ASSERT_TRUE(WaitForBoxes(2, 20000)) << sim->Log();
  EXPECT_NE(answerer.boxes[1].text, "No idle Port!");
  if (GetParam().action != 2) {
    EXPECT_EQ(answerer.boxes[1].text, "Read correct!") << sim->Log();
  }
  ExpectIdleAndUsable();
}

INSTANTIATE_TEST_SUITE_P(Orvcom, AfterAFailedDialogOpen,
                         ::testing::Values(FailedOpen{"HeldThenRead", true, 0},
                                           FailedOpen{"HeldThenFileRead", true, 1},
                                           FailedOpen{"HeldThenWrite", true, 2},
                                           FailedOpen{"GoneThenRead", false, 0},
                                           FailedOpen{"GoneThenWrite", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrvcomFaults, DeviceNotAccessibleToTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_EQ(chmod(pty.slavePath().c_str(), 0600), 0);
  ASSERT_EQ(chmod(map.path().c_str(), 0755), 0);
  serialcomm::PortDirectory dir(map.path(), sysfs.path(), "/nonexistent-dev");
  serialcomm::SerialError err;
  ASSERT_TRUE(dir.Register(1, pty.slavePath(), &err)) << err.text;
  // The map directory must be the user's own to be used.
  ASSERT_EQ(chown(map.path().c_str(), 65534, 65534), 0);

  // The open runs in a child that has given up root for good; the windows
  // stay in the parent, the child reports through a fake view.
  const std::string report = testsupport::RunWithoutRoot([&] {
    FakeView view;
    SetQmcmdView(&view);
    serialcomm::DirectoryPortOpener direct(dir);
    ComPortOpener = &direct;
    serialcomm::SerialError why;
    const bool denied = !direct.Open(1, &why) && why.code == EACCES;
    const bool opened = DialogOpenPort(0, 1, 0);
    return std::string(denied ? "denied|" : "not denied|") + (opened ? "open|" : "closed|") +
           view.LastText() + "|" + view.panels[3];
  });
  EXPECT_EQ(report, "denied|closed|Port open error!|Disconnect");
}

// ---- the same in virtual time: the Chinese Retry box -------------------------

// The wire's line, reporting a hang-up once `gone` is set.
class UnpluggableLine final : public serialcomm::SerialLine {
 public:
  UnpluggableLine(std::unique_ptr<serialcomm::SerialLine> inner, const bool& gone)
      : inner_(std::move(inner)), gone_(gone) {}
  bool IsOpen() const override { return inner_->IsOpen(); }
  bool GetLineState(serialcomm::LineState& out, serialcomm::SerialError* e) override {
    return inner_->GetLineState(out, e);
  }
  bool SetLineState(const serialcomm::LineState& s, serialcomm::SerialError* e) override {
    return inner_->SetLineState(s, e);
  }
  serialcomm::PortStatus Status() override {
    serialcomm::PortStatus st = inner_->Status();
    if (gone_) st.errors |= serialcomm::kLineHangup;
    return st;
  }
  std::size_t Read(std::uint8_t* b, std::size_t k) override {
    return gone_ ? 0 : inner_->Read(b, k);
  }
  bool Write(const std::uint8_t* d, std::size_t n, serialcomm::SerialError* e) override {
    return inner_->Write(d, n, e);
  }
  void Purge(serialcomm::Purge what) override { inner_->Purge(what); }
  int WaitReadable(int ms) override { return gone_ ? -1 : inner_->WaitReadable(ms); }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<serialcomm::SerialLine> inner_;
  const bool& gone_;
};

class UnpluggableOpener final : public serialcomm::PortOpener {
 public:
  UnpluggableOpener(radiosim::WireOpener& inner, const bool& gone) : inner_(inner), gone_(gone) {}
  std::unique_ptr<serialcomm::SerialLine> Open(int n, serialcomm::SerialError* err) override {
    auto line = inner_.Open(n, err);
    if (!line) return nullptr;
    return std::make_unique<UnpluggableLine>(std::move(line), gone_);
  }

 private:
  radiosim::WireOpener& inner_;
  const bool& gone_;
};

class UnpluggedInVirtualTime : public OrvRig {
 protected:
  void SetUp() override {
    OrvRig::SetUp();
    ComPortOpener = &unpluggable;
  }
  bool gone = false;
  UnpluggableOpener unpluggable{opener, gone};
};

TEST_F(UnpluggedInVirtualTime, ChineseRetryAsksAgainAndCancelClosesThePort) {
  LanguageFlag = 0;
  Wire(1);
  BeginExchange(false);
  ASSERT_TRUE(RunWhile([] { return Connecting || StepIndex < 2; }));
  gone = true;
  view.retryAnswers = {true, false};
  ASSERT_TRUE(RunToEnd(20));
  ASSERT_EQ(view.messages.size(), 2u);
  for (const Message& m : view.messages) {
    EXPECT_EQ(m.kind, "retry");
    EXPECT_EQ(m.text, "参数读取失败");
  }
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(PortNumber, 0);
  EXPECT_EQ(view.panels[3], "已断开");
  EXPECT_FALSE(view.progressVisible);
  EXPECT_FALSE(view.Timer(QmTimer::Timer_RecData));

  // Plugged in again: the next read finds the port and the radio.
  gone = false;
  BeginExchange(false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(view.LastText(), "参数读取成功");
}

TEST_F(UnpluggedInVirtualTime, ConnectFailsAtOnce) {
  Wire(1, radiosim::OrvSettings{.baudIndex = 5});  // the scan would take long
  BeginExchange(false);
  for (int i = 0; i < 100; ++i) Tick();
  ASSERT_TRUE(Connecting);
  gone = true;
  ASSERT_TRUE(RunToEnd(2));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, "Connect error!");
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(view.panels[3], "Disconnect");
}

}  // namespace
