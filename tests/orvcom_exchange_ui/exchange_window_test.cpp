// Read and write through the real windows: Form1's buttons and timer
// handlers, the progress window, the port dialog and real message boxes,
// answered as a user would. First against the in-process transceiver in
// virtual time, then against `radiosim orv` as its own process on a pty with
// the real serial facility and the real timers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "Language.h"
#include "Progressdisp.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "Serialopen.h"
#include "Startup.h"
#include "box_answerer.h"
#include "orv_line.h"
#include "orvcom_forms.h"
#include "port_directory.h"
#include "radiosim_process.h"
#include "temp_dir.h"

using namespace orvcom;

namespace {

QDir ShotDir() {
  // A non-empty environment variable wins over the compiled-in macro of the same name, so a run
  // can send its pictures elsewhere.
  const char* root = std::getenv("TEST_BINARY_DIR");
  QDir dir(QString::fromLocal8Bit(root && *root ? root : TEST_BINARY_DIR));
  // mkpath also succeeds when the directory already exists, but it does not enter it, hence the cd
  // after it.
  dir.mkpath(QStringLiteral("screenshots"));
  dir.cd(QStringLiteral("screenshots"));
  return dir;
}

// The window with its caption drawn above it (offscreen grabs have no frame).
QImage WithCaption(QWidget* w) {
  const QImage body = w->grab().toImage();
  // The extra 24 pixels are the caption strip; the window's picture is drawn below it from y = 24.
  QImage out(body.width(), body.height() + 24, QImage::Format_ARGB32);
  out.fill(QColor(0x3a, 0x6e, 0xa5));
  QPainter p(&out);
  p.setPen(Qt::white);
  p.drawText(QRect(6, 0, out.width() - 12, 24), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
  p.drawImage(0, 24, body);
  return out;
}

// Uses EXPECT, so a picture that cannot be saved fails the test but lets the remaining steps run.
void Save(QWidget* w, const QString& name) {
  EXPECT_TRUE(WithCaption(w).save(ShotDir().filePath(name + ".png"))) << name.toStdString();
}

// Creates the application's forms afresh for each test and destroys them afterwards. The tests
// reach them through the global form pointers, which are therefore usable only between SetUp and
// TearDown.
class WindowRig : public ::testing::Test {
 protected:
  void SetUp() override {
    QApplication::setApplicationName(QStringLiteral("ORVCOM"));  // as main() does
    testsupport::CreateOrvcomForms();
  }
  void TearDown() override { testsupport::DestroyOrvcomForms(); }
  // Goes through the start window as a user would, and Form1 must be visible after it, so tests
  // call this before touching Form1. A failed ASSERT leaves only this helper; the calling test
  // carries on.
  void ChooseLanguage(bool english) {
    (english ? Form2->Radio_English : Form2->Radio_Chinese)->setChecked(true);
    Form2->BitBtn1->click();
    ASSERT_TRUE(Form1->isVisible());
  }
  // Sending and receiving have a timer each, so an exchange is over only when both have stopped.
  bool ExchangeRunning() {
    return Form1->Timer_SdCmd->isActive() || Form1->Timer_RecCmd->isActive();
  }
  std::string Panel(int i) { return Form1->PanelText(i).toStdString(); }

  // Records each message box and answers it. A modal box would otherwise hold up the test, which
  // runs in the same thread.
  testsupport::BoxAnswerer answerer;
};

// ---- In-process transceiver, virtual time ------------------------------------

class WindowExchange : public WindowRig {
 protected:
  // The radio is set to 4800 even, while the scan starts at 9600 without parity. The connect phase
  // therefore has to go through 9600 N, O, E and 4800 N, O before the sixth setting is answered.
  void SetUp() override {
    WindowRig::SetUp();
    radiosim::OrvSettings s;
    s.baudIndex = 2;  // 4800 even
    s.parityIndex = 2;
    s.channel = 7;
    s.model = 1;
    s.version = 0x12;
    s.radioId = {0x00, 0x12, 0x34};
    wire = std::make_unique<radiosim::OrvWire>(s);
    opener.Attach(1, *wire);
    // Has to be set before a test opens a port, since it decides that COM ports are served by the
    // wire.
    ComPortOpener = &opener;
  }
  // One 10 ms period: the two exchange handlers as their timers would call them.
  void Tick() {
    // Calls the handlers directly, so the outcome does not depend on real time. Line time passes
    // after both have run, so what is sent in this tick can be answered in the next one at the
    // earliest.
    if (Form1->Timer_SdCmd->isActive()) Form1->Timer_SdCmdTimer();
    if (Form1->Timer_RecCmd->isActive()) Form1->Timer_RecCmdTimer();
    wire->Advance(10);
  }
  // Returns true once the condition has become false, and false if it still holds after maxTicks;
  // 4000 ticks are 40 seconds of virtual time. The condition is evaluated once more at the end, so
  // it must have no side effects.
  bool RunWhile(const std::function<bool()>& cond, int maxTicks = 4000) {
    for (int i = 0; i < maxTicks && cond(); ++i) Tick();
    return !cond();
  }

  std::unique_ptr<radiosim::OrvWire> wire;
  radiosim::WireOpener opener;
};

TEST_F(WindowExchange, ReadThenWriteInEnglish) {
  ChooseLanguage(true);
  Form1->Speed_R->click();
  ASSERT_TRUE(Form_Progress->isVisible());
  EXPECT_EQ(Form_Progress->windowTitle(), "Connect");
  EXPECT_EQ(Form_Progress->Label1->text(), "Connecting.Please wait...");
  EXPECT_EQ(Form_Progress->ProgressBar1->maximum(), 19);
  EXPECT_EQ(Panel(3), "Connect...");
  // The four used settings are 9600 N, O, E and 4800 N, which leaves 4800 O on the panel.
  ASSERT_TRUE(RunWhile([] { return Form_Progress->ProgressBar1->value() < 4; }));
  EXPECT_EQ(Panel(2), "4800-O-1");  // four tries used: the fifth setting
  Save(Form_Progress, "orvcom_progress_connect_en");
  // Connecting turns false when the radio has answered, and the same progress window goes on with
  // the read phase.
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  EXPECT_EQ(Form_Progress->windowTitle(), "Read");
  EXPECT_EQ(Form_Progress->Label1->text(), "Reading.Please wait...");
  ASSERT_TRUE(RunWhile([] { return StepIndex < 2; }));
  Save(Form_Progress, "orvcom_progress_read_en");
  ASSERT_TRUE(RunWhile([this] { return ExchangeRunning(); }));

  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].title, "ORVCOM");
  EXPECT_EQ(answerer.boxes[0].text, "Read correct!");
  EXPECT_EQ(answerer.boxes[0].buttons, (std::vector<std::string>{"OK"}));
  EXPECT_FALSE(Form_Progress->isVisible());
  EXPECT_EQ(Form1->ComboChnn->currentText(), "NO.7");
  EXPECT_EQ(Form1->ComboRadioSerBaud->currentText(), "4800");
  EXPECT_EQ(Form1->ComboRadioParity->currentText(), "E");
  // The version byte 0x12 is shown as its two halves, 1 and 2.
  EXPECT_EQ(Form1->EditModelVer->text(), "ORVCOM1.2");
  EXPECT_EQ(Form1->EditID->text(), "001234");
  EXPECT_TRUE(Form1->Speed_W->isEnabled());
  EXPECT_TRUE(Form1->FileWrite->isEnabled());
  EXPECT_TRUE(Form1->Timer_RecData->isActive());
  Save(Form1, "orvcom_after_read_en");

  // Write channel 20, 1200 baud, odd parity.
  Form1->ComboChnn->setCurrentIndex(19);
  // Item 4 is 1200, as the list runs 19200, 9600, 4800, 2400, 1200, 300.
  Form1->ComboRadioSerBaud->setCurrentIndex(4);
  Form1->ComboRadioParity->setCurrentIndex(1);
  Form1->Speed_W->click();
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  EXPECT_EQ(Form_Progress->windowTitle(), "Write");
  EXPECT_EQ(Form_Progress->Label1->text(), "Writing.Please wait...");
  EXPECT_EQ(Form_Progress->ProgressBar1->maximum(), 5);
  ASSERT_TRUE(RunWhile([] { return StepIndex < 2; }));
  Save(Form_Progress, "orvcom_progress_write_en");
  ASSERT_TRUE(RunWhile([this] { return ExchangeRunning(); }));
  ASSERT_EQ(answerer.boxes.size(), 2u);
  EXPECT_EQ(answerer.boxes[1].text, "Write correct!");
  EXPECT_EQ(wire->radio().settings().channel, 20);
  // The port follows the radio; the port dialog shows the new settings.
  EXPECT_EQ(wire->PcLine().baud, 1200);
  EXPECT_EQ(wire->PcLine().parity, serialcomm::Parity::Odd);
  EXPECT_EQ(Serial_Form->ComboBaudRate->currentText(), "1200");
  EXPECT_EQ(Serial_Form->ComboParity->currentText(), "O");
  EXPECT_EQ(Panel(2), "1200-O-1");
  // Only for the picture: the dialog's lists have already been checked above, before it is opened.
  Form1->Speed_O->click();
  Save(Serial_Form, "orvcom_port_dialog_after_write_en");
}

TEST_F(WindowExchange, ChineseReadFailureOffersRetry) {
  ChooseLanguage(false);
  // The radio answers only at its own settings, so the probe's reply is the first, read steps 0
  // and 1 give the second and third, and step 2, the channel, is the fourth and gets lost.
  wire->radio().options().dropEvery = 4;  // the channel reply is lost once
  answerer.answers = {QMessageBox::Retry};
  // Ends the loss when the failure box comes up, because the repeated read would otherwise lose
  // another reply.
  answerer.onBox = [this](const testsupport::BoxAnswerer::Box&) {
    wire->radio().options().dropEvery = 0;
  };
  Form1->FileRead->trigger();
  ASSERT_TRUE(Form_Progress->isVisible());
  EXPECT_EQ(Form_Progress->windowTitle(), "连接电台");
  EXPECT_EQ(Form_Progress->Label1->text(), "正在连接电台,请稍候...");
  ASSERT_TRUE(RunWhile([] { return Form_Progress->ProgressBar1->value() < 2; }));
  Save(Form_Progress, "orvcom_progress_connect_zh");
  ASSERT_TRUE(RunWhile([] { return Connecting; }));
  EXPECT_EQ(Form_Progress->windowTitle(), "读参数");
  EXPECT_EQ(Form_Progress->Label1->text(), "正在读取参数,请稍候......");
  // Stops at the first box and not at the end of the exchange, as the retry keeps the exchange
  // running.
  ASSERT_TRUE(RunWhile([this] { return answerer.boxes.empty(); }));
  // Retry restarts the read at once, without a new connect.
  EXPECT_TRUE(Form_Progress->isVisible());
  EXPECT_EQ(Form_Progress->windowTitle(), "读参数");
  ASSERT_TRUE(RunWhile([this] { return ExchangeRunning(); }));
  ASSERT_EQ(answerer.boxes.size(), 2u);
  EXPECT_EQ(answerer.boxes[0].title, "读参数");
  EXPECT_EQ(answerer.boxes[0].text, "参数读取失败");
  EXPECT_EQ(answerer.boxes[0].buttons.size(), 2u);
  EXPECT_EQ(answerer.boxes[1].title, "读参数");
  EXPECT_EQ(answerer.boxes[1].text, "参数读取成功");
  EXPECT_EQ(Form1->ComboRadioParity->currentText(), "偶检验");
  EXPECT_TRUE(Form1->Speed_W->isEnabled());
}

// ---- radiosim orv as its own process, real timers ----------------------------

using testsupport::RadiosimProcess;

// Runs the same windows in real time against a separate process. Start launches the simulator and
// has to come before the test uses a port; afterwards the test only clicks and waits for message
// boxes while the event loop drives the timers.
class RadiosimOrvTest : public WindowRig {
 protected:
  // The ASSERTs return from Start alone, so a test goes on after a failed start and then fails at
  // its own waits.
  void Start(std::vector<std::string> extra) {
    ASSERT_TRUE(std::filesystem::exists(testsupport::RadiosimPath()))
        << testsupport::RadiosimPath();
    sim = std::make_unique<RadiosimProcess>(map.path(), "orv", 2, std::move(extra));
    ASSERT_TRUE(sim->Ready()) << sim->Log();
    // The simulator's port is found through the map directory. The empty sysfs directory and the
    // path that does not exist keep the machine's own serial ports out of the search.
    opener = std::make_unique<serialcomm::DirectoryPortOpener>(
        serialcomm::PortDirectory(map.path(), sysfs.path(), "/nonexistent-dev"));
    ComPortOpener = opener.get();
    // Each new phase of the progress window, as the user sees it.
    QObject::connect(&watch, &QTimer::timeout, [this] {
      if (!Form_Progress || !Form_Progress->isVisible()) return;
      const QString phase = Form_Progress->windowTitle();
      // Takes each phase once, and only after the bar has moved, so that the picture shows some
      // progress.
      if (Form_Progress->ProgressBar1->value() < 1 || phases.count(phase)) return;
      // Entered before saving, because the size of the map numbers the pictures: the first phase
      // gives 1.
      phases[phase] = Form_Progress->ProgressBar1->value();
      Save(Form_Progress, "orvcom_e2e_progress_" + QString::number(phases.size()));
    });
    watch.start(20);
  }
  void TearDown() override {
    // The watch reads Form_Progress, so it stops before the forms are destroyed. The simulator is
    // stopped last, when the windows no longer use its port.
    watch.stop();
    WindowRig::TearDown();
    // Stays null when Start gave up before creating the process.
    if (sim) {
      EXPECT_TRUE(sim->Stop()) << sim->Log();
    }
  }
  // Runs the event loop (and so the real 10 ms timers) until a box was answered.
  bool WaitForBoxes(std::size_t n, int timeoutMs) {
    // The number n counts all boxes since the test began, so the calls ask for 1, 2 and 3 in turn.
    // Each pass handles events for at most about 20 ms before the count and the time limit are
    // checked again.
    QElapsedTimer t;
    t.start();
    while (answerer.boxes.size() < n && t.elapsed() < timeoutMs) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return answerer.boxes.size() >= n;
  }

  // Both directories are declared before the opener and the process, and so are removed after
  // those are gone.
  testsupport::TempDir map;
  testsupport::TempDir sysfs;
  std::unique_ptr<serialcomm::DirectoryPortOpener> opener;
  std::unique_ptr<RadiosimProcess> sim;
  QTimer watch;
  std::map<QString, int> phases;
};

TEST_F(RadiosimOrvTest, ReadAndWriteOverAPty) {
  // Version 1A is shown as 1.10, each half of the byte as a decimal number. Sending replies in two
  // pieces makes the program join partial arrivals.
  Start({"--baud", "2400", "--channel", "5", "--model", "16", "--version", "1A", "--id", "246810",
         "--pieces", "2", "--piece-gap", "30"});
  ChooseLanguage(true);
  // COM1 does not exist; the search takes COM2 at 9600 N and the scan moves
  // down to 2400 (a pty does not keep parity, so 2400 N answers).
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(1, 30000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[0].text, "Read correct!") << sim->Log();
  EXPECT_EQ(PortNumber, 2);
  EXPECT_EQ(Panel(1), "COM2");
  EXPECT_EQ(Panel(2), "2400-N-1");
  EXPECT_EQ(Form1->ComboChnn->currentText(), "NO.5");
  EXPECT_EQ(Form1->ComboRadioSerBaud->currentText(), "2400");
  EXPECT_EQ(Form1->EditModelVer->text(), "ORVCOM1.10");
  EXPECT_EQ(Form1->EditID->text(), "246810");
  EXPECT_TRUE(Form1->Speed_W->isEnabled());
  // Seen by the 20 ms watch, so these also need each phase to last until its bar has moved.
  EXPECT_TRUE(phases.count("Connect"));
  EXPECT_TRUE(phases.count("Read"));
  Save(Form1, "orvcom_e2e_after_read");

  Form1->ComboChnn->setCurrentIndex(30);         // NO.31
  Form1->ComboRadioSerBaud->setCurrentIndex(1);  // 9600
  Form1->FileWrite->trigger();
  ASSERT_TRUE(WaitForBoxes(2, 20000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[1].text, "Write correct!") << sim->Log();
  EXPECT_TRUE(phases.count("Write"));
  EXPECT_EQ(Panel(2), "9600-N-1");
  EXPECT_EQ(Serial_Form->ComboBaudRate->currentText(), "9600");

  // The radio now answers at 9600 on the first probe.
  Form1->ComboChnn->setCurrentIndex(-1);
  Form1->Speed_R->click();
  ASSERT_TRUE(WaitForBoxes(3, 10000)) << sim->Log();
  EXPECT_EQ(answerer.boxes[2].text, "Read correct!");
  // The selection was cleared before this read, so the channel shown must have come from the radio
  // and not from the earlier write.
  EXPECT_EQ(Form1->ComboChnn->currentText(), "NO.31");
  EXPECT_NE(sim->Log().find("radio now at 9600 baud"), std::string::npos) << sim->Log();
}

}  // namespace
