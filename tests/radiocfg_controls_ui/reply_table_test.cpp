// Every reply kind the radio sends, received by the real window: the status
// text it shows and the field it fills. And the status texts of the write
// steps, tick by tick, against the simulated radio.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "loopback_line.h"
#include "radio_frame.h"
#include "window_helpers.h"

namespace {

using windowtest::Recorder;

class ReplyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    opener.Attach(3, wire);
    form = std::make_unique<TForm1>(std::vector<serialcomm::PortEntry>{windowtest::Port(3, "loop")},
                                    opener, false);
    boxes.Attach(*form);
    form->timer1()->stop();
    form->Control<QPushButton>("Button1")->click();
    ASSERT_TRUE(form->link().IsOpen());
    wire.Advance(200);
    form->PumpReceive();  // the answer to the version request of the open
  }
  void Deliver(std::vector<std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    bytes.resize(n + 2);
    radioframe::AppendFrameSum(bytes.data(), n);
    wire.InjectToPc(bytes);
    wire.Advance(10);
    form->PumpReceive();
  }
  void Tick() {
    form->Timer1Timer();
    status.push_back(form->Text("StatusBar1"));
    wire.Advance(100);
    form->PumpReceive();
    wire.Advance(400);
  }

  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  std::unique_ptr<TForm1> form;
  Recorder boxes;
  std::vector<std::string> status;
};

struct ReplyCase {
  const char* name;
  std::vector<std::uint8_t> block;  // without its sum
  const char* status;               // "" = the status line is left alone
  const char* control;              // the field it fills, or nullptr
  const char* shown;
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyTable : public ReplyWindow, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTable, StatusAndField) {
  const ReplyCase& c = GetParam();
  form->SetItemIndex("ComboBox12", 1);  // "高", to see a power reply leave it
  form->engine().LevelRow = 1;          // the last level button: row 1, Edit22
  form->engine().SliderHold = true;     // an adjustment within the hold window
  form->SetStatus("-");
  Deliver(c.block);
  EXPECT_EQ(form->Text("StatusBar1"), *c.status ? c.status : "-");
  if (c.control) {
    EXPECT_EQ(form->Text(c.control), c.shown) << c.control;
  }
  EXPECT_TRUE(boxes.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ReplyTable,
    ::testing::Values(
        ReplyCase{"Version", {0x55, 0xAA, 0x04, 0x30, 0x01, 0x02}, "读版本成功", "Edit3", "258"},
        ReplyCase{"WriteAccepted", {0x55, 0xAA, 0x02, 0x20}, "操作成功", nullptr, ""},
        ReplyCase{"WriteRefused", {0x55, 0xAA, 0x02, 0x21}, "操作失败", nullptr, ""},
        ReplyCase{"Channel", {0x55, 0xAA, 0x03, 0x28, 0x05}, "读信道成功", "ComboBox3", "5"},
        ReplyCase{"Address24Bits",
                  {0x55, 0xAA, 0x05, 0x26, 0x12, 0xD6, 0x87},
                  "读地址成功",
                  "Edit2",
                  "1234567"},
        ReplyCase{
            "AirRate2400", {0x55, 0xAA, 0x03, 0x24, 0x02}, "读空中速率成功", "ComboBox9", "2400"},
        ReplyCase{"AirRateOtherCode",
                  {0x55, 0xAA, 0x03, 0x24, 0x07},
                  "读空中速率成功",
                  "ComboBox9",
                  "1200"},
        ReplyCase{"VoxWritten", {0x55, 0xAA, 0x03, 0x5C, 0x00}, "写VOX成功", nullptr, ""},
        ReplyCase{"VoxWriteFailed", {0x55, 0xAA, 0x03, 0x5C, 0x01}, "写VOX失败", nullptr, ""},
        ReplyCase{
            "VoxLevels", {0x55, 0xAA, 0x03, 0x5D, 0x21, 0x14}, "读VOX成功", "ComboBox10", "2档"},
        ReplyCase{
            "VoxSquelch", {0x55, 0xAA, 0x03, 0x5D, 0x21, 0x14}, "读VOX成功", "ComboBox11", "2档"},
        ReplyCase{"VoxHoldTime", {0x55, 0xAA, 0x03, 0x5D, 0x21, 0xFF}, "读VOX成功", "Edit5", "255"},
        ReplyCase{"PowerWritten", {0x55, 0xAA, 0x03, 0x5E, 0x00}, "写功率成功", nullptr, ""},
        ReplyCase{"PowerWriteFailed", {0x55, 0xAA, 0x03, 0x5E, 0x03}, "写功率失败", nullptr, ""},
        ReplyCase{"Power", {0x55, 0xAA, 0x03, 0x5F, 0x02}, "读功率成功", "ComboBox12", "中"},
        ReplyCase{"PowerFFLeavesTheBox",
                  {0x55, 0xAA, 0x03, 0x5F, 0xFF},
                  "读功率失败",
                  "ComboBox12",
                  "高"},
        ReplyCase{"Rssi", {0x55, 0xAA, 0x04, 0x12, 0x78, 0x23}, "读RSSI", "Edit1", "120 35"},
        ReplyCase{"FrequenciesTransmit",
                  {0x55, 0xAA, 0x07, 0x22, 0x03, 0x8C, 0xAA, 0x93, 0x5A},
                  "",
                  "Edit10",
                  "450.125"},
        ReplyCase{"FrequenciesReceive",
                  {0x55, 0xAA, 0x07, 0x22, 0x03, 0x8C, 0xAA, 0x93, 0x5A},
                  "",
                  "Edit11",
                  "450.125"},
        ReplyCase{"LevelStored16Bits", {0x55, 0xAA, 0x21, 0x07, 0x30, 0x39}, "", "Edit22", "12345"},
        ReplyCase{"Level", {0x55, 0xAA, 0x31, 0x06, 0x01, 0x01, 0xFF, 0xFF}, "", "Edit22", "65535"},
        ReplyCase{"Adjustment", {0x55, 0xAA, 0x31, 0x14, 0x02, 0xC8}, "", "Label44", "200"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplyWindow, WriteStepsShowTheirStatusTickByTick) {
  form->SetText("Edit2", "1234567");
  form->Button3Click();
  for (int i = 0; i < 7; ++i) Tick();
  // Step 4 (power) has no text of its own: the answer to step 3 stays.
  // No power is chosen after start: 0xFF goes out, the radio refuses it, and
  // the end says so instead of claiming the write done.
  EXPECT_EQ(status, (std::vector<std::string>{"写信道....", "写地址....", "写空中速率....",
                                              "操作成功", "写Vox....", "写波特率....",
                                              "电台拒绝：功率档位，写参数失败"}));
  EXPECT_EQ(wire.radio().state().address, 1234567u);
}

// ---- writes the radio refuses, through the window's buttons ----

struct RefusedCase {
  const char* name;
  void (*refuse)(radiosim::UhfState::Refuse&);
  const char* button;
  int ticks;
  const char* status;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedWrite : public ReplyWindow, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWrite, EndStatusNamesTheFieldsAsCaptioned) {
  const RefusedCase& c = GetParam();
  c.refuse(wire.radio().state().refuse);
  form->SetItemIndex("ComboBox12", 1);
  form->SetItemIndex("ComboBox9", 1);  // "2400"
  const auto sentBefore = wire.Writes().size();
  form->Control<QPushButton>(c.button)->click();
  for (int i = 0; i < c.ticks; ++i) Tick();
  EXPECT_EQ(form->Text("StatusBar1"), c.status);
  EXPECT_EQ(status.back(), c.status) << "shown by the last tick itself";
  form->SetStatus("写参数完成");
  EXPECT_TRUE(form->StatusToolTip().isEmpty()) << "a text the panel shows whole";
  for (const char* done : {"写参数完成", "写频率完成"}) {
    EXPECT_TRUE(std::find(status.begin(), status.end(), done) == status.end()) << done;
  }
  EXPECT_EQ(wire.Writes().size() - sentBefore, static_cast<std::size_t>(c.ticks - 1))
      << "every step still goes out";
  EXPECT_TRUE(form->IsEnabled(c.button));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedWrite,
    ::testing::Values(RefusedCase{"AirRate2400", [](auto& r) { r.airRate = true; }, "Button3", 7,
                                  "电台拒绝：空中波特率，写参数失败"},
                      RefusedCase{
                          "VoxAndSerial",
                          [](auto& r) {
                            r.vox = true;
                            r.serial = true;
                          },
                          "Button3", 7,
                          "电台拒绝：Vox 档位、静噪档位、保持时间、串口波特率、校验位，写参数失败"},
                      RefusedCase{"Channel8", [](auto& r) { r.frequencies = 0x80; }, "Button4", 9,
                                  "电台拒绝：信道8，写频率失败"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every name an end status can give is a caption on the window.
TEST_F(ReplyWindow, RefusedFieldsAreNamedByTheirCaptions) {
  QStringList captions;
  for (const QLabel* l : form->findChildren<QLabel*>()) {
    QString t = l->text();
    if (t.endsWith(QString::fromUtf8("："))) t.chop(1);
    captions << t;
  }
  const std::pair<std::uint8_t, int> steps[] = {{radiocfg::Engine::OpWriteParams, 6},
                                                {radiocfg::Engine::OpWriteChannels, 8}};
  for (const auto& [op, last] : steps) {
    for (int step = 1; step <= last; ++step) {
      const QString names = QString::fromStdString(radiocfg::WriteStepCaption(op, step));
      ASSERT_FALSE(names.isEmpty()) << int(op) << " " << step;
      for (const QString& name : names.split(QString::fromUtf8("、")))
        EXPECT_TRUE(captions.contains(name)) << name.toStdString();
    }
  }
}

// What is sent is what the fields showed at the click: typing into them
// while the write runs neither changes a frame nor stops the write.
TEST_F(ReplyWindow, TypingDuringTheWritesChangesNothingSent) {
  form->SetItemIndex("ComboBox12", 1);
  form->SetText("Edit5", "20");
  form->Control<QPushButton>("Button3")->click();
  Tick();
  auto* hold = form->Control<QLineEdit>("Edit5");
  hold->selectAll();
  windowtest::Type(hold, "999");
  auto* channel = form->Control<QComboBox>("ComboBox3")->lineEdit();
  channel->selectAll();
  windowtest::Type(channel, "x");
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(form->Text("Edit5"), "999");
  EXPECT_EQ(status.back(), "写参数完成");
  EXPECT_EQ(wire.radio().state().holdTime, 20);
  EXPECT_EQ(wire.radio().state().channel, 1);

  form->Control<QPushButton>("Button4")->click();
  Tick();
  auto* tx3 = form->FreqEdit(4);
  tx3->selectAll();
  windowtest::Type(tx3, "433.92");
  for (int i = 0; i < 8; ++i) Tick();
  EXPECT_EQ(status.back(), "写频率完成");
  EXPECT_EQ(wire.radio().state().txCodes[2], 36026);  // 450.325, shown at the click
}

// A frequency between two 12.5 kHz steps is refused before anything is
// sent, with the steps the radio can hold; the edit keeps what was typed.
TEST_F(ReplyWindow, TypedFrequencyOffTheRasterIsRefused) {
  auto* tx1 = form->FreqEdit(0);
  tx1->selectAll();
  windowtest::Type(tx1, "433.92");
  const auto sentBefore = wire.Writes().size();
  form->Control<QPushButton>("Button4")->click();
  for (int i = 0; i < 9; ++i) Tick();
  const std::string refusal =
      "信道1发射频率433.92不在12.5kHz步进上，可用433.913或433.925，写频率已停止";
  EXPECT_EQ(form->Text("StatusBar1"), refusal);
  EXPECT_EQ(form->StatusToolTip().toStdString(), refusal) << "wider than the panel";
  EXPECT_EQ(wire.Writes().size(), sentBefore);
  EXPECT_EQ(form->Text("Edit6"), "433.92");
  EXPECT_TRUE(form->IsEnabled("Button4"));
}

TEST_F(ReplyWindow, ReadStepsShowTheirStatusTickByTick) {
  form->Button2Click();
  for (int i = 0; i < 7; ++i) Tick();
  EXPECT_EQ(status,
            (std::vector<std::string>{"读信道....", "读地址....", "读RSSI....", "读空中速率....",
                                      "读功率....", "读VOX....", "读参数完成"}));
}

}  // namespace
