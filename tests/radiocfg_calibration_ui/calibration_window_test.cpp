// The production page of the real window against `radiosim uhf` running as
// its own process on a pty registered as COM1: real clicks and double-clicks,
// the real watcher, the radio's test mode answering. Ticks are driven by
// calling the window's Timer1Timer (its own timer is stopped).
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "radiosim_process.h"
#include "temp_dir.h"
#include "window_helpers.h"

namespace {

using testsupport::RadiosimPath;
using testsupport::RadiosimProcess;
using windowtest::SpinUntil;

const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);

// $TEST_BINARY_DIR/screenshots, with the build directory when the variable
// is not set.
QString ScreenshotDir() {
  // The environment variable wins over the compiled-in macro of the same name. mkpath also creates
  // missing parents and succeeds when the folder already exists.
  QString base = qEnvironmentVariable("TEST_BINARY_DIR", TEST_BINARY_DIR);
  QDir().mkpath(base + "/screenshots");
  return base + "/screenshots";
}

class CalibrationWindowTest : public ::testing::Test {
 protected:
  // The order matters: the simulator must be ready before the window opens COM1, because both find
  // the port through the map directory. A failed ASSERT here skips the test body, but TearDown
  // still runs.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(RadiosimPath())) << RadiosimPath();
    sim = std::make_unique<RadiosimProcess>(map.path(), "uhf", 1, std::vector<std::string>{});
    ASSERT_TRUE(sim->Ready()) << sim->Log();
    form = std::make_unique<TForm1>(serialcomm::PortDirectory(map.path(), sysfs.path(), "/dev"));
    boxes.Attach(*form);
    form->timer1()->stop();
    form->SetText("ComboBox1", "COM1");
    form->Button1Click();
    ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
    // 258 is the version reply 01 02 read as one number, 1 * 256 + 2. Waiting for it proves that
    // the link works in both directions before a test starts.
    ASSERT_TRUE(SpinUntil([&] { return form->Text("Edit3") == "258"; }, 2000)) << sim->Log();
    form->Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    form->show();
  }
  void TearDown() override {
    // The window goes first, so it is gone before the simulator is stopped. sim is still null when
    // SetUp failed at its first check.
    form.reset();
    if (sim) {
      EXPECT_TRUE(sim->Stop()) << sim->Log();
    }
  }

  // One Timer1 period, shortened: the radio on the pty answers in a few ms.
  void Tick() {
    form->Timer1Timer();
    // The condition never holds, so this waits the full 150 ms and leaves the reply time to
    // arrive.
    SpinUntil([] { return false; }, 150);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  void Press(const char* button) { form->Control<QAbstractButton>(button)->click(); }
  void DoubleClick(const char* label) {
    auto* w = form->Control<QLabel>(label);
    const QPointF at(5, 5);
    // Just the double-click event is delivered, without the press and release that come before it
    // by hand. sendEvent runs the handler before it returns.
    QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // Compares whole lines, so the trailing space in the expected text counts. It searches the log
  // from its start and says nothing about when a line was written.
  bool Logged(const std::string& line) const {
    return form->LogLines().contains(QString::fromStdString(line));
  }
  // Waits for a text to appear in a control.
  bool Shows(const char* control, const std::string& text) {
    return SpinUntil([&] { return form->Text(control) == text; }, 2000);
  }
  // A failed ASSERT in here leaves this helper but not the calling test. The closing Tick sends
  // the selection of test point 1, so a test starts with that frame already out.
  void Enter() {
    Press("Button6");
    ASSERT_TRUE(SpinUntil([&] { return form->ShapeColor("Shape1") == kLime; }, 2000)) << sim->Log();
    Tick();
  }

  // Members are destroyed in reverse order, so both directories outlive the process and the window
  // that use them. The recorder is declared last, yet it outlives the window too, since TearDown
  // resets the window.
  testsupport::TempDir map;
  testsupport::TempDir sysfs;
  std::unique_ptr<RadiosimProcess> sim;
  std::unique_ptr<TForm1> form;
  windowtest::Recorder boxes;
};

TEST_F(CalibrationWindowTest, WholeSessionThroughTheTestMode) {
  EXPECT_EQ(form->ShapeColor("Shape1"), kRed);
  Press("Button6");
  // The click alone does not turn the lamp: it stays red, with the button disabled, until the
  // radio has confirmed.
  EXPECT_EQ(form->ShapeColor("Shape1"), kRed);
  EXPECT_FALSE(form->IsEnabled("Button6"));
  ASSERT_TRUE(SpinUntil([&] { return form->ShapeColor("Shape1") == kLime; }, 2000)) << sim->Log();
  EXPECT_EQ(form->Text("StatusBar1"), "生产调试模式");
  EXPECT_TRUE(form->IsEnabled("Button6"));
  EXPECT_TRUE(form->IsChecked("RadioButton1"));
  Tick();
  // The last two bytes are the sum of those after 55 AA, high byte first: 20 + 23 + 00 + 01 = 44
  // hex.
  EXPECT_TRUE(Logged("<- 55 AA 20 23 00 01 00 44 "));
  EXPECT_TRUE(form->grab().save(ScreenshotDir() + "/radiocfg_calibration.png"));

  // Test point 2, then the medium power to 200.
  Press("RadioButton2");
  Tick();
  // Moving the slider updates the label at once, while the frame is looked for after the next
  // tick. C8 in it is 200.
  form->Control<QSlider>("TrackBar5")->setValue(200);
  EXPECT_EQ(form->Text("Label44"), "200");
  Tick();
  EXPECT_TRUE(Logged("<- 55 AA 20 14 02 C8 00 FE "));

  // Test point 3 still has the radio's own value; back at 2 the read-back
  // brings 200 again. Neither answer is sent back.
  Press("RadioButton3");
  Tick();
  DoubleClick("Label33");
  EXPECT_TRUE(Logged("<- 55 AA 30 14 03 00 00 47 "));
  ASSERT_TRUE(Shows("Label44", "150")) << sim->Log();
  EXPECT_EQ(form->Position("TrackBar5"), 150);
  // These ticks give a wrongly echoed write the chance to go out; the count of set commands
  // further down would then exceed one.
  Ticks(3);
  Press("RadioButton2");
  Tick();
  DoubleClick("Label33");
  ASSERT_TRUE(Shows("Label44", "200")) << sim->Log();
  EXPECT_EQ(form->Position("TrackBar5"), 200);
  Ticks(3);
  // The single match is the change to 200. The read-backs are logged without the word "set" and do
  // not count.
  EXPECT_EQ(QString::fromStdString(sim->Log()).count("set transmit power medium"), 1) << sim->Log();

  // VOX level 1: read; squelch level 1: store.
  Press("Button12");
  // Bytes 02 01 are test point 2 and level 1. No tick comes before the check, so the click itself
  // has to send the frame.
  EXPECT_TRUE(Logged("<- 55 AA 30 07 02 01 00 3A "));
  EXPECT_TRUE(Shows("Edit22", "220")) << sim->Log();
  Press("Button17");
  EXPECT_TRUE(Logged("<- 55 AA 20 06 02 01 00 29 "));
  EXPECT_TRUE(Shows("Edit24", "420")) << sim->Log();

  Press("Button20");
  EXPECT_EQ(form->ShapeColor("Shape1"), kRed);
  EXPECT_EQ(form->Text("StatusBar1"), "退出生产调试模式");
  EXPECT_TRUE(Logged("<- 55 AA 20 22 00 01 00 43 "));
  // The simulator is a separate process and needs a moment to log the last command before its log
  // is read.
  SpinUntil([] { return false; }, 100);

  const std::string log = sim->Log();
  for (const char* name :
       {"enter test mode", "confirm test mode", "select test point 2",
        "set transmit power medium at test point 2 to 200",
        "transmit power medium at test point 3: 150", "read VOX level 1 at test point 2",
        "squelch level stored: 420", "leave test mode"}) {
    EXPECT_NE(log.find(name), std::string::npos) << name << "\n" << log;
  }
  EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text.toStdString();
}

TEST_F(CalibrationWindowTest, VolumeAtTestPointTwoShowsTheMessageBox) {
  Enter();
  Press("RadioButton2");
  Tick();
  // Taken after the tick that sends the point selection, so a later difference can come just from
  // the slider.
  const int lines = static_cast<int>(form->LogLines().size());
  form->Control<QSlider>("TrackBar3")->setValue(4);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "音量测试只能选择第一点!");
  Ticks(2);
  EXPECT_EQ(form->LogLines().size(), lines) << "nothing sent";
}

TEST_F(CalibrationWindowTest, CarrierThenTestPointStopsTransmittingFirst) {
  Enter();
  Press("Button8");
  EXPECT_TRUE(Logged("<- 55 AA 20 24 00 01 00 45 "));
  Press("RadioButton3");
  // Checked before the tick: the click itself stops the carrier, and the new test point follows on
  // the next tick. Reading the last line instead of searching the log is what proves this order.
  EXPECT_EQ(form->LogLines().back(), "<- 55 AA 20 24 00 04 00 48 ");
  Tick();
  EXPECT_EQ(form->LogLines().back(), "<- 55 AA 20 23 00 03 00 46 ");
  EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
