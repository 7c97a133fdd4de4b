// radiocfg's real window over a real pty when things go wrong: the radio
// (`radiosim uhf` as its own process) disappears in the middle of an
// activity, answers badly or not at all, the port is held elsewhere or not
// accessible. Every case must end with a clear status, the port state as the
// top bar shows it and the buttons usable again. Ticks are driven by calling
// Timer1Timer (the window's own timer is stopped); the watcher runs for real.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "../radiocfg_engine/fake_form_view.h"
#include "../radiocfg_ui/window_helpers.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "radiosim_process.h"
#include "serial_link.h"
#include "temp_dir.h"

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

}  // namespace
