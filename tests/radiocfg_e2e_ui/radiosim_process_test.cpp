// radiocfg's real window against `radiosim uhf` running as its own process
// on a pty registered as COM1: the real serial facility, the real watcher
// and its burst grouping in real time. Ticks are driven by calling the
// window's Timer1Timer (its own timer is stopped).
#include "radiosim_process.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "field_mapping.h"
#include "temp_dir.h"
#include "uhf_radio.h"
#include "window_helpers.h"

namespace {

using testsupport::RadiosimPath;
using testsupport::RadiosimProcess;
using windowtest::SpinUntil;

class RadiosimProcessTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> extra = {}) {
    ASSERT_TRUE(std::filesystem::exists(RadiosimPath())) << RadiosimPath();
    sim = std::make_unique<RadiosimProcess>(map.path(), "uhf", 1, std::move(extra));
    ASSERT_TRUE(sim->Ready()) << sim->Log();
    serialcomm::PortDirectory dir(map.path(), sysfs.path(), "/dev");
    form = std::make_unique<TForm1>(dir);
    boxes.Attach(*form);
    form->timer1()->stop();
    form->SetText("ComboBox1", "COM1");
    form->Button1Click();
    ASSERT_TRUE(form->link().IsOpen()) << form->StatusToolTip().toStdString();
    // The answer to the version request of the open step, before anything
    // else is sent (two answers in one burst would be one bad block).
    SpinUntil([&] { return form->LogLines().size() >= 2; }, 2000);
    SpinUntil([] { return false; }, 200);
  }
  void TearDown() override {
    form.reset();
    if (sim) {
      // A clean exit that also took its link away.
      EXPECT_TRUE(sim->Stop() && !std::filesystem::exists(sim->linkPath())) << sim->Log();
    }
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text.toStdString();
  }

  // One Timer1 tick; when it sent a request, the events until the answer has
  // been handled (the watcher's 100 ms of silence included), so that the
  // next request never shares a burst with it even on a loaded machine.
  void Tick() {
    const auto before = form->LogLines().size();
    form->Timer1Timer();
    if (form->LogLines().size() > before) {
      SpinUntil([&] { return form->LogLines().size() > before + 1; }, 3000);
    }
    SpinUntil([] { return false; }, 50);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }

  void ExpectRadioValues(const radiosim::UhfState& s) {
    EXPECT_EQ(form->Text("ComboBox3"), std::to_string(s.channel));
    EXPECT_EQ(form->Text("Edit2"), std::to_string(s.address));
    EXPECT_EQ(form->Text("Edit1"), std::to_string(s.rssi1) + " " + std::to_string(s.rssi2));
    EXPECT_EQ(form->ItemIndex("ComboBox9"), s.airCode == 2 ? 1 : 0);
    EXPECT_EQ(form->ItemIndex("ComboBox12"), s.power);
    EXPECT_EQ(form->ItemIndex("ComboBox10"), s.voxLevel);
    EXPECT_EQ(form->ItemIndex("ComboBox11"), s.squelchLevel);
    EXPECT_EQ(form->Text("Edit5"), std::to_string(s.holdTime));
    EXPECT_EQ(form->Text("Edit3"), std::to_string(s.version));
  }

  testsupport::TempDir map;
  testsupport::TempDir sysfs;
  std::unique_ptr<RadiosimProcess> sim;
  std::unique_ptr<TForm1> form;
  windowtest::Recorder boxes;
};

TEST_F(RadiosimProcessTest, ReadParametersShowsTheRadio) {
  Start();
  EXPECT_EQ(form->Text("Edit3"), "258") << sim->Log();
  form->Button2Click();
  Ticks(7);
  EXPECT_EQ(form->Text("Button2"), "读参数");
  EXPECT_TRUE(form->IsEnabled("Button2"));
  ExpectRadioValues(radiosim::UhfState{});
}

TEST_F(RadiosimProcessTest, WriteThenReadReturnsWhatWasWritten) {
  Start();
  form->SetText("ComboBox3", "6");
  form->SetItemIndex("ComboBox9", 0);
  form->SetItemIndex("ComboBox12", 1);
  form->SetItemIndex("ComboBox10", 2);
  form->SetItemIndex("ComboBox11", 0);
  form->SetText("Edit5", "7");
  form->Button3Click();
  Ticks(7);
  EXPECT_EQ(form->LogLines().size(), 2 + 6 * 2) << "six requests, six answers";

  for (const char* c : {"ComboBox9", "ComboBox12", "ComboBox10", "ComboBox11"}) {
    form->SetItemIndex(c, 1);
  }
  form->SetText("Edit5", "0");
  form->Button2Click();
  Ticks(7);
  radiosim::UhfState expected;
  expected.channel = 6;
  expected.address = 1;  // the address edit still held its start value
  expected.airCode = 1;
  expected.power = 1;
  expected.voxLevel = 2;
  expected.squelchLevel = 0;
  expected.holdTime = 7;
  ExpectRadioValues(expected);
}

TEST_F(RadiosimProcessTest, ChannelsRoundTrip) {
  Start();
  std::vector<std::string> typed;
  for (int k = 0; k < 8; ++k) {
    typed.push_back("41" + std::to_string(k) + ".375");
    typed.push_back("42" + std::to_string(k) + ".5");
  }
  for (int i = 0; i < 16; ++i) form->SetText(radiocfg::FreqEditName(i), typed[i]);
  form->Button4Click();
  Ticks(9);
  EXPECT_EQ(form->Text("StatusBar1"), "写频率完成");
  EXPECT_EQ(form->Text("Edit6"), typed[0]);
  form->Button5Click();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(form->Text(radiocfg::FreqEditName(i)), "");
  Ticks(8);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(form->Text(radiocfg::FreqEditName(i)), typed[i]) << i << "\n" << sim->Log();
  }
}

TEST_F(RadiosimProcessTest, SearchFindsTheRadioAt1200) {
  Start({"--baud", "1200"});
  EXPECT_EQ(form->Text("Edit3"), "1") << "not heard at 9600";
  form->Button7Click();
  int attempts = 0;
  while (!form->engine().RadioFound && attempts < 16) {
    form->Timer1Timer();
    ++attempts;
    SpinUntil([&] { return form->engine().RadioFound; }, 400);
  }
  EXPECT_EQ(attempts, 4);  // 1200 baud, no parity
  EXPECT_EQ(form->Text("ComboBox2"), "1200");
  EXPECT_EQ(form->Text("ComboBox4"), "1200");
  EXPECT_EQ(form->Text("Edit3"), "258");
}

TEST_F(RadiosimProcessTest, ReplySplitAcrossAGapIsDroppedInBothHalves) {
  Start({"--split-gap", "150"});
  // The version reply to the request sent at opening came in two halves.
  SpinUntil([&] { return form->LogLines().size() >= 3; }, 2000);
  SpinUntil([] { return false; }, 300);
  const QStringList lines = form->LogLines();
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[1], "-> 55 AA 04 30 ");
  EXPECT_EQ(lines[2], "-> 01 02 00 37 ");
  EXPECT_EQ(form->Text("Edit3"), "1");
  EXPECT_EQ(form->receiveNotifications(), 2);
}

// A radio whose address needs more than six digits and whose levels need
// more than four: what is read is shown whole and written back unchanged.
TEST_F(RadiosimProcessTest, LongAddressAndLevelAreShownAndWrittenWhole) {
  Start({"--address", "1234567", "--level", "12345", "--log"});
  form->Button2Click();
  Ticks(7);
  EXPECT_EQ(form->Text("Edit2"), "1234567") << sim->Log();
  EXPECT_EQ(form->Text("StatusBar1"), "读版本成功");
  form->Button3Click();
  Ticks(7);
  EXPECT_NE(sim->Log().find("55 AA 05 32 12 D6 87 "), std::string::npos) << sim->Log();
  form->SetText("Edit2", "1");
  form->Button2Click();
  Ticks(7);
  EXPECT_EQ(form->Text("Edit2"), "1234567") << "the radio kept its address";

  form->Click("Button6");  // test mode; the handshake chooses test point 1
  SpinUntil([&] { return form->engine().TestPoint == 1; }, 3000);
  ASSERT_EQ(form->engine().TestPoint, 1) << sim->Log();
  Tick();                   // sends the test point
  form->Click("Button12");  // read the VOX level 1 value
  SpinUntil([&] { return !form->Text("Edit22").empty(); }, 3000);
  EXPECT_EQ(form->Text("Edit22"), "12345") << sim->Log();
}

// What the user typed and the radio could not get as shown is refused before
// anything is sent; a silent radio is reported as such.
TEST_F(RadiosimProcessTest, RefusedWritesSendNothing) {
  Start();
  form->SetEnabled("PageControl1", true);
  auto typeInto = [&](QLineEdit* e, const char* text) {
    e->selectAll();
    windowtest::Type(e, text);
  };
  const auto sent = [&] { return form->LogLines().size(); };

  typeInto(form->Control<QComboBox>("ComboBox4")->lineEdit(), "19200");
  auto before = sent();
  form->Button3Click();
  Ticks(8);
  EXPECT_EQ(sent(), before);
  EXPECT_EQ(form->Text("StatusBar1"), "串口波特率不在列表中，写参数已停止");
  EXPECT_EQ(form->Text("ComboBox2"), "9600");
  serialcomm::LineState line;
  ASSERT_TRUE(form->link().comm().GetLineState(line, nullptr));
  EXPECT_EQ(line.baud, 9600);
  form->SetItemIndex("ComboBox4", 4);

  typeInto(form->Control<QLineEdit>("Edit5"), "999");
  before = sent();
  form->Button3Click();
  Ticks(8);
  EXPECT_EQ(sent(), before);
  EXPECT_EQ(form->Text("StatusBar1"), "保持时间超出范围(0~255)，写参数已停止");

  typeInto(form->Control<QLineEdit>("Edit10"), "820");
  before = sent();
  form->Button4Click();
  Ticks(9);
  EXPECT_EQ(sent(), before) << "not even channels 1 and 2";
  EXPECT_EQ(form->Text("StatusBar1"), "信道3发射频率超出范围，写频率已停止");
  EXPECT_TRUE(form->IsEnabled("Button4"));
}

// A radio that takes only air-rate code 1: "2400" is refused, the other
// steps still go out, and the end status names the field.
TEST_F(RadiosimProcessTest, RefusedFieldIsNamedAtTheEnd) {
  Start({"--refuse", "air-rate", "--log"});
  form->SetItemIndex("ComboBox9", 1);  // "2400"
  form->SetItemIndex("ComboBox12", 1);
  const auto before = form->LogLines().size();
  form->Button3Click();
  Ticks(7);
  EXPECT_EQ(form->LogLines().size(), before + 6 * 2) << "six requests, six answers";
  EXPECT_EQ(form->Text("StatusBar1"), "电台拒绝：空中波特率，写参数失败") << sim->Log();
  EXPECT_NE(sim->Log().find("write refused"), std::string::npos) << sim->Log();
}

// A frequency between two 12.5 kHz steps, typed as a user types it.
TEST_F(RadiosimProcessTest, TypedFrequencyOffTheRasterSendsNothing) {
  Start();
  auto* edit = form->FreqEdit(0);
  edit->selectAll();
  windowtest::Type(edit, "433.92");
  const auto before = form->LogLines().size();
  form->Button4Click();
  Ticks(2);
  EXPECT_EQ(form->LogLines().size(), before);
  EXPECT_EQ(form->Text("StatusBar1"),
            "信道1发射频率433.92不在12.5kHz步进上，可用433.913或433.925，写频率已停止");
}

TEST_F(RadiosimProcessTest, ReadAtTheWrongBaudRateSaysTheRadioDidNotAnswer) {
  Start({"--baud", "2400"});
  form->Button2Click();
  Ticks(7);
  EXPECT_EQ(form->Text("StatusBar1"), "未收到电台应答，读参数失败");
  EXPECT_TRUE(form->IsEnabled("Button2"));
}

}  // namespace
