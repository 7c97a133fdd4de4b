/*
 * Drives the engine through whole operations against a simulated radio and a fake form, with time
 * moved by the tests. A button handler starts an operation, timer ticks send its requests, and
 * replies come back through the receive handler, which updates the form. Reads end in the tick
 * that sends their last request, while writes need one tick more so that the last answer can be
 * judged. The search runs in the same ticks beside an operation and has its own step counter. Most
 * tests call Open first and then ClearWrites, so that only frames of the tested operation are
 * counted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "radio_frame.h"
#include "rig.h"

namespace radiocfg::testing {

namespace {

using serialcomm::LineState;
using serialcomm::Parity;

// Sent by the search as its probe and also as the last request of a parameter read.
constexpr const char* kVersionRequest = "55 AA 03 10 00 00 13 ";

// Only the radio's side of the line is set. With anything but the PC's settings the radio hears
// nothing, which is how the tests make it silent.
radiosim::UhfState RadioAt(int baud, Parity parity) {
  radiosim::UhfState s;
  s.line.baud = baud;
  s.line.parity = parity;
  return s;
}

// ---- radio search ----

TEST(SearchTest, RadioAt2400OddIsFoundOnAttempt8) {
  Rig rig(RadioAt(2400, Parity::Odd));
  rig.Open();
  rig.wire.ClearWrites();
  rig.engine.Button7Click();
  EXPECT_EQ(rig.view.status, "查找电台...");
  // Four ticks more than needed, so a search that did not stop at the answer would show up as
  // extra writes.
  rig.Ticks(12);

  const auto writes = rig.wire.Writes();
  ASSERT_EQ(writes.size(), 8u) << "the search goes on after the answer";
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(radioframe::BytesToHex(writes[i].bytes.data(), writes[i].bytes.size()),
              kVersionRequest);
    // Rates go upwards and each is tried with none, odd and even parity: 600 takes attempts 1 to
    // 3, 1200 takes 4 to 6, and 2400 with odd parity is attempt 8, at index 7.
    EXPECT_EQ(writes[i].heard, i == 7) << "attempt " << i + 1;
  }
  EXPECT_TRUE(rig.engine.RadioFound);
  EXPECT_FALSE(rig.engine.FindActive);
  // The PC port stays on the settings that got the answer, and the boxes for the radio's own
  // settings are set to match.
  EXPECT_EQ(rig.wire.PcLine().baud, 2400);
  EXPECT_EQ(rig.wire.PcLine().parity, Parity::Odd);
  EXPECT_EQ(rig.view.Text("ComboBox4"), "2400");
  EXPECT_EQ(rig.view.Text("ComboBox8"), "O (奇)");
  EXPECT_EQ(rig.view.Text("Edit3"), "258");
  EXPECT_EQ(rig.view.status, "读版本成功");
}

TEST(SearchTest, NoRadioGivesSixteenRequestsThenSearchFailed) {
  // 19200 is not among the rates the search tries, so no attempt can be heard.
  Rig rig(RadioAt(19200, Parity::None));
  rig.Open();
  rig.wire.ClearWrites();
  rig.engine.Button7Click();
  for (int tick = 1; tick <= 16; ++tick) {
    rig.Tick();
    // Comparing the two conditions checks both directions: the failure text is missing up to tick
    // 15 and is there in tick 16, the same tick that sends the last request.
    EXPECT_EQ(rig.view.status == "查找失败", tick == 16) << "tick " << tick;
  }
  rig.Ticks(3);
  const auto writes = rig.wire.Writes();
  ASSERT_EQ(writes.size(), 16u);
  // Five rates with three parities give 15 attempts; the sixteenth repeats 9600 with even parity.
  const std::pair<int, Parity> order[] = {
      {600, Parity::None},  {600, Parity::Odd},   {600, Parity::Even},  {1200, Parity::None},
      {1200, Parity::Odd},  {1200, Parity::Even}, {2400, Parity::None}, {2400, Parity::Odd},
      {2400, Parity::Even}, {4800, Parity::None}, {4800, Parity::Odd},  {4800, Parity::Even},
      {9600, Parity::None}, {9600, Parity::Odd},  {9600, Parity::Even}, {9600, Parity::Even}};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(writes[i].pcLine.baud, order[i].first) << "attempt " << i + 1;
    EXPECT_EQ(writes[i].pcLine.parity, order[i].second) << "attempt " << i + 1;
    EXPECT_EQ(writes[i].pcLine.dataBits, 8);
  }
  EXPECT_FALSE(rig.engine.FindActive);
  EXPECT_FALSE(rig.engine.RadioFound);
}

TEST(SearchTest, ClosedPortOnlyAsksToOpenIt) {
  Rig rig;
  rig.engine.Button7Click();
  EXPECT_EQ(rig.view.status, "请打开串口!");
  EXPECT_FALSE(rig.engine.FindActive);
}

TEST(SearchTest, FailedAttemptIsReportedOnceAndCounts) {
  Rig rig(RadioAt(19200, Parity::None));
  rig.Open();
  rig.engine.Button7Click();
  rig.engine.Button2Click();  // an operation in the same ticks
  rig.wire.SetFailWrites(true);
  // Search and operation share this tick, yet the caller gets a single exception for it.
  EXPECT_THROW(rig.engine.Timer1Timer(), SerialFailure);
  // The two counters treat a failure differently. The search moves on to its next line setting,
  // while the operation stays on its step so that no parameter is left out.
  EXPECT_EQ(rig.engine.FindStep, 1);
  EXPECT_EQ(rig.engine.StepCount, 0) << "the failed operation step is retried";
  rig.wire.SetFailWrites(false);
  rig.wire.ClearWrites();
  EXPECT_NO_THROW(rig.engine.Timer1Timer());
  EXPECT_EQ(rig.engine.FindStep, 2);
  // One search request and the first read step in this tick.
  EXPECT_EQ(rig.Written(), (std::vector<std::string>{kVersionRequest, "55 AA 03 08 00 00 0B "}));
}

// ---- parameter page ----

void ExpectRadioValuesShown(const FakeFormView& v, const radiosim::UhfState& s) {
  EXPECT_EQ(v.Text("ComboBox3"), std::to_string(s.channel));
  EXPECT_EQ(v.Text("Edit2"), std::to_string(s.address));
  EXPECT_EQ(v.Text("Edit1"), std::to_string(s.rssi1) + " " + std::to_string(s.rssi2));
  // Air-rate code 2 is the second item, 2400; the other code, 1, is the first.
  EXPECT_EQ(v.ItemIndex("ComboBox9"), s.airCode == 2 ? 1 : 0);
  EXPECT_EQ(v.ItemIndex("ComboBox12"), s.power);
  EXPECT_EQ(v.ItemIndex("ComboBox10"), s.voxLevel);
  EXPECT_EQ(v.ItemIndex("ComboBox11"), s.squelchLevel);
  EXPECT_EQ(v.Text("Edit5"), std::to_string(s.holdTime));
  EXPECT_EQ(v.Text("Edit3"), std::to_string(s.version));
}

TEST(ReadParamsTest, FillsEveryFieldInSevenTicks) {
  Rig rig;
  rig.Open();
  rig.wire.ClearWrites();
  rig.engine.Button2Click();
  EXPECT_FALSE(rig.view.IsEnabled("Button2"));
  const char* statuses[] = {"读信道....", "读地址....", "读RSSI....", "读空中速率....",
                            "读功率....", "读VOX....",  "读参数完成"};
  // The tick is written out because the status has to be read before Receive lets the reply in. A
  // reply can set a status of its own, as the version reply does with 读版本成功.
  for (int i = 0; i < 7; ++i) {
    rig.engine.Timer1Timer();
    EXPECT_EQ(rig.view.status, statuses[i]) << "tick " << i + 1;
    rig.Receive(50);
    rig.wire.Advance(450);
  }
  // Seven requests in seven ticks. The completion text appears in the tick that sends the version
  // request, so that reply arrives when the operation is already over and still fills Edit3.
  EXPECT_EQ(rig.Written(), (std::vector<std::string>{
                               "55 AA 03 08 00 00 0B ", "55 AA 03 26 00 00 29 ",
                               "55 AA 03 11 00 00 14 ", "55 AA 03 04 02 00 09 ",
                               "55 AA 03 5F 00 00 62 ", "55 AA 03 5D 00 00 60 ", kVersionRequest}));
  EXPECT_TRUE(rig.view.IsEnabled("Button2"));
  EXPECT_EQ(rig.engine.CurrentOp, 0);
  ExpectRadioValuesShown(rig.view, rig.wire.radio().state());
  // Nothing more may go out once the operation has ended.
  rig.Ticks(2);
  EXPECT_EQ(rig.wire.Writes().size(), 7u);
}

TEST(WriteParamsTest, WhatIsWrittenIsReadBack) {
  Rig rig;
  rig.Open();
  auto& v = rig.view;
  v.SetText("ComboBox3", "5");
  v.SetText("Edit2", "70000");
  v.SetItemIndex("ComboBox9", 0);
  v.SetItemIndex("ComboBox12", 3);
  v.SetItemIndex("ComboBox10", 2);
  v.SetItemIndex("ComboBox11", 0);
  v.SetText("Edit5", "200");
  v.SetItemIndex("ComboBox4", 4);
  v.SetItemIndex("ComboBox8", 0);
  rig.wire.ClearWrites();
  rig.engine.Button3Click();
  // Six ticks send the six frames, but the operation is still running: the answer to the last one
  // is judged in the seventh tick, which sends nothing.
  rig.Ticks(6);
  EXPECT_EQ(rig.engine.CurrentOp, Engine::OpWriteParams);
  rig.engine.Timer1Timer();
  EXPECT_EQ(v.status, "写参数完成");
  EXPECT_TRUE(v.IsEnabled("Button3"));
  // Box positions are not sent as they are: air-rate item 0 goes out as 01 and baud item 4 as 05.
  // The VOX frame packs level 2 and squelch 0 into 20 and adds the hold time 200 as C8, which
  // gives the sum 03 + 5C + 20 + C8 = 147.
  EXPECT_EQ(rig.Written(),
            (std::vector<std::string>{"55 AA 03 07 05 00 0F ", "55 AA 05 32 01 11 70 00 B9 ",
                                      "55 AA 03 03 01 00 07 ", "55 AA 03 5E 03 00 64 ",
                                      "55 AA 03 5C 20 C8 01 47 ", "55 AA 03 0F 05 00 17 "}));
  // A reference to the live radio state, so the comparison at the end of the test uses what the
  // radio holds then.
  const auto& s = rig.wire.radio().state();
  EXPECT_EQ(s.channel, 5);
  EXPECT_EQ(s.address, 70000u);
  EXPECT_EQ(s.airCode, 1);
  EXPECT_EQ(s.power, 3);
  EXPECT_EQ(s.voxLevel, 2);
  EXPECT_EQ(s.squelchLevel, 0);
  EXPECT_EQ(s.holdTime, 200);

  // Spoil the screen, then read it all back.
  for (const char* c : {"ComboBox9", "ComboBox12", "ComboBox10", "ComboBox11"})
    v.SetItemIndex(c, 1);
  v.SetText("ComboBox3", "1");
  v.SetText("Edit2", "1");
  v.SetText("Edit5", "0");
  rig.engine.Button2Click();
  rig.Ticks(7);
  ExpectRadioValuesShown(v, s);
}

TEST(WriteParamsTest, RightAfterStartSendsPowerFFAndAddress1) {
  Rig rig;
  rig.Open();
  rig.wire.ClearWrites();
  rig.engine.Button3Click();
  rig.Ticks(7);
  const auto w = rig.Written();
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[1], "55 AA 05 32 00 00 01 00 38 ");
  // With no power selected the index is -1, which goes out as FF. Unlike the other boxes this one
  // does not stop the write beforehand; the radio refuses the value and keeps its 2.
  EXPECT_EQ(w[3].substr(0, 15), "55 AA 03 5E FF ");
  EXPECT_EQ(rig.view.status, "电台拒绝：功率档位，写参数失败");
  EXPECT_EQ(rig.wire.radio().state().power, 2) << "the radio refuses power 0xFF";
}

// ---- writes the radio refuses ----

struct RefusalCase {
  const char* name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing.
  void (*refuse)(radiosim::UhfState::Refuse&);
  bool channels;       // 写信道 rather than 写参数
  const char* status;  // the end status
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedWriteTest : public ::testing::TestWithParam<RefusalCase> {};

// Every step still goes out in its tick; the end names what the radio
// refused instead of claiming the write done.
TEST_P(RefusedWriteTest, EndStatusNamesTheRefusedFields) {
  const auto& c = GetParam();
  radiosim::UhfState radio;
  c.refuse(radio.refuse);
  Rig rig(radio);
  rig.Open();
  // Without a selection the radio would refuse the power as well, and the end status would name
  // two fields instead of the one under test.
  rig.view.SetItemIndex("ComboBox12", 1);  // a power the radio takes
  rig.view.SetItemIndex("ComboBox9", 1);   // 2400
  rig.wire.ClearWrites();
  if (c.channels) {
    rig.engine.Button4Click();
  } else {
    rig.engine.Button3Click();
  }
  // One frame for each of the eight channels, or the six parameter frames.
  const int steps = c.channels ? 8 : 6;
  for (int tick = 1; tick <= steps; ++tick) {
    rig.Tick();
    EXPECT_EQ(static_cast<int>(rig.wire.Writes().size()), tick) << "one request per tick";
  }
  // After the last request the operation has to wait one more tick, otherwise a refusal of the
  // last frame, such as channel 8, could not be named.
  EXPECT_NE(rig.engine.CurrentOp, 0);
  rig.Tick();
  EXPECT_EQ(rig.engine.CurrentOp, 0);
  EXPECT_EQ(static_cast<int>(rig.wire.Writes().size()), steps);
  EXPECT_EQ(rig.view.status, c.status);
  // The history is searched as well as the last status, so a completion text shown for a moment
  // and then overwritten is caught.
  for (const char* done : {"写参数完成", "写频率完成"}) {
    EXPECT_TRUE(std::find(rig.view.statusHistory.begin(), rig.view.statusHistory.end(), done) ==
                rig.view.statusHistory.end())
        << done;
  }
  EXPECT_TRUE(rig.view.IsEnabled(c.channels ? "Button4" : "Button3"));
}

// One frame can carry several fields, and a refusal then names them all: three for VOX, two for
// the serial settings. The channel mask has bit 0 for channel 1, so 0x04 is channel 3, 0x80 is
// channel 8 and 0x11 is channels 1 and 5.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedWriteTest,
    ::testing::Values(RefusalCase{"AirRate", [](auto& r) { r.airRate = true; }, false,
                                  "电台拒绝：空中波特率，写参数失败"},
                      RefusalCase{"Channel", [](auto& r) { r.channel = true; }, false,
                                  "电台拒绝：信道，写参数失败"},
                      RefusalCase{"Address", [](auto& r) { r.address = true; }, false,
                                  "电台拒绝：地址，写参数失败"},
                      RefusalCase{"Power", [](auto& r) { r.power = true; }, false,
                                  "电台拒绝：功率档位，写参数失败"},
                      RefusalCase{"Vox", [](auto& r) { r.vox = true; }, false,
                                  "电台拒绝：Vox 档位、静噪档位、保持时间，写参数失败"},
                      RefusalCase{"Serial", [](auto& r) { r.serial = true; }, false,
                                  "电台拒绝：串口波特率、校验位，写参数失败"},
                      RefusalCase{"AddressAndPower",
                                  [](auto& r) {
                                    r.address = true;
                                    r.power = true;
                                  },
                                  false, "电台拒绝：地址、功率档位，写参数失败"},
                      RefusalCase{"Channel3", [](auto& r) { r.frequencies = 0x04; }, true,
                                  "电台拒绝：信道3，写频率失败"},
                      RefusalCase{"LastChannel", [](auto& r) { r.frequencies = 0x80; }, true,
                                  "电台拒绝：信道8，写频率失败"},
                      RefusalCase{"Channels1And5", [](auto& r) { r.frequencies = 0x11; }, true,
                                  "电台拒绝：信道1、信道5，写频率失败"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal frame carries no command byte. A refusal that comes late,
// after the power or VOX request went out, still belongs to the air rate:
// those two are answered by frames of their own.
TEST(RefusedWriteTest, LateRefusalIsNotPinnedOnPowerOrVox) {
  for (int late : {4, 5}) {
    Rig rig;
    rig.Open();
    rig.view.SetItemIndex("ComboBox12", 1);  // a power the radio takes
    rig.engine.Button3Click();
    rig.Ticks(3);  // channel, address, air rate: all accepted
    // Timer1Timer alone sends without letting a reply in, so the refusal applied below comes
    // before the answers to these requests have been handled.
    for (int step = 4; step <= late; ++step) rig.engine.Timer1Timer();
    rig.engine.ApplyReply(Reply{ReplyKind::WriteRefused, {}});
    rig.Receive();
    // Brings the total to seven ticks in both rounds: 3 + 1 + 3 for a refusal after step 4, and 3
    // + 2 + 2 after step 5.
    rig.Ticks(7 - late);
    EXPECT_EQ(rig.engine.CurrentOp, 0);
    EXPECT_EQ(rig.view.status, "电台拒绝：空中波特率，写参数失败") << "after step " << late;
  }
}

// What the radio said and how the operation ended, as values: the command
// line takes its exit codes from these, not from the status texts.
struct OutcomeCase {
  const char* name;
  void (*setup)(Rig&);
  bool write;  // 写参数 rather than 读参数
  Engine::Outcome outcome;
  int refusals;
  int acceptances;
  // The text set when the refusal came in, which is separate from the end status. An address
  // refusal gives only the general 操作失败, because its frame does not say what was refused; power
  // has a reply of its own and so a text of its own.
  const char* refusalStatus;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

class OutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTest, TypedResultOfTheOperation) {
  const auto& c = GetParam();
  Rig rig;
  rig.Open();
  rig.view.SetItemIndex("ComboBox12", 1);
  // Runs after the port is open and a power is selected, so a case can undo that selection or move
  // the radio to another baud rate without disturbing Open.
  c.setup(rig);
  if (c.write) {
    rig.engine.Button3Click();
  } else {
    rig.engine.Button2Click();
  }
  // One tick more than the longest of these operations takes, so the results also have to survive
  // an idle tick.
  rig.Ticks(8);
  EXPECT_EQ(rig.engine.CurrentOp, 0);
  EXPECT_EQ(rig.engine.LastOutcome, c.outcome);
  EXPECT_EQ(rig.engine.OpRefusals, c.refusals);
  EXPECT_EQ(rig.engine.OpAcceptances, c.acceptances);
  EXPECT_EQ(rig.engine.RefusalStatus, c.refusalStatus);
}

// For a write that was answered in full, refusals and acceptances add up to its six frames. A read
// counts no acceptances. An unreadable power adds a refusal to a read, but the outcome stays
// Completed, so a caller that cares has to look at OpRefusals too.
INSTANTIATE_TEST_SUITE_P(
    Ends, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"WriteDone", [](Rig&) {}, true, Engine::Outcome::Completed, 0, 6, ""},
        OutcomeCase{"WriteAddressRefused",
                    [](Rig& r) { r.wire.radio().state().refuse.address = true; }, true,
                    Engine::Outcome::Refused, 1, 5, "操作失败"},
        OutcomeCase{"WritePowerRefused", [](Rig& r) { r.view.SetItemIndex("ComboBox12", -1); },
                    true, Engine::Outcome::Refused, 1, 5, "写功率失败"},
        OutcomeCase{"WriteStoppedBeforeSending", [](Rig& r) { r.view.SetText("Edit2", "x"); }, true,
                    Engine::Outcome::Stopped, 0, 0, ""},
        OutcomeCase{"WriteUnanswered", [](Rig& r) { r.wire.radio().state().line.baud = 19200; },
                    true, Engine::Outcome::NoAnswer, 0, 0, ""},
        OutcomeCase{"ReadDone", [](Rig&) {}, false, Engine::Outcome::Completed, 0, 0, ""},
        OutcomeCase{"ReadPowerUnreadable", [](Rig& r) { r.wire.radio().state().power = 0xFF; },
                    false, Engine::Outcome::Completed, 1, 0, "读功率失败"}),
    [](const auto& info) { return std::string(info.param.name); });

// The values are the ones shown when the button was pressed: an edit made
// while the write runs, even one that could not be sent, changes nothing.
TEST(WriteParamsTest, EditsDuringTheWriteChangeNothing) {
  Rig rig;
  rig.Open();
  auto& v = rig.view;
  v.SetText("ComboBox3", "5");
  v.SetItemIndex("ComboBox12", 3);
  v.SetText("Edit5", "200");
  v.SetItemIndex("ComboBox9", 0);
  v.SetItemIndex("ComboBox4", 4);
  v.SetItemIndex("ComboBox8", 0);
  rig.wire.ClearWrites();
  rig.engine.Button3Click();
  // The channel frame is out after this tick; the other five are still to come when the form is
  // changed.
  rig.Tick();
  v.SetText("ComboBox3", "7");
  v.SetText("Edit2", "x");         // no number
  v.SetText("ComboBox9", "4800");  // no item
  v.SetItemIndex("ComboBox12", 1);
  v.SetText("Edit5", "999");  // beyond its byte
  v.SetItemIndex("ComboBox4", 0);
  // If the engine read the form again at each step, the address x would stop the write and 999
  // would not fit the hold-time byte. The frames below carry the earlier values instead, with 200
  // as C8.
  rig.Ticks(6);
  EXPECT_EQ(v.status, "写参数完成");
  EXPECT_EQ(rig.Written(),
            (std::vector<std::string>{"55 AA 03 07 05 00 0F ", "55 AA 05 32 00 00 01 00 38 ",
                                      "55 AA 03 03 01 00 07 ", "55 AA 03 5E 03 00 64 ",
                                      "55 AA 03 5C 00 C8 01 27 ", "55 AA 03 0F 05 00 17 "}));
  EXPECT_EQ(rig.wire.radio().state().holdTime, 200);
}

TEST(ChannelsTest, EditsDuringTheWriteChangeNothing) {
  Rig rig;
  rig.Open();
  rig.wire.ClearWrites();
  rig.engine.Button4Click();
  // Sends channels 1 and 2, which leaves channel 3 as the next one when its edit is emptied.
  rig.Ticks(2);
  rig.view.SetText("Edit6", "433.5");    // channel 1, already sent
  rig.view.SetText("Edit10", "");        // channel 3, not yet sent: no number
  rig.view.SetText("Edit21", "433.92");  // channel 8: between two steps
  // Six more channels and the closing tick make nine in all.
  rig.Ticks(7);
  EXPECT_EQ(rig.view.status, "写频率完成");
  EXPECT_EQ(rig.wire.Writes().size(), 8u);
  const auto& s = rig.wire.radio().state();
  EXPECT_EQ(s.txCodes[0], 36010);  // 450.125, the start values
  EXPECT_EQ(s.txCodes[2], 36026);  // 450.325
  EXPECT_EQ(s.rxCodes[7], 37778);  // 450.825
}

// ---- serial settings ----

TEST(SerialSettingsTest, AcceptedWriteMakesThePcPortFollow) {
  Rig rig;
  rig.Open();
  rig.view.SetItemIndex("ComboBox4", 4);  // 9600
  rig.view.SetItemIndex("ComboBox8", 2);  // even
  rig.engine.Button3Click();
  rig.Ticks(7);
  EXPECT_EQ(rig.wire.radio().line().parity, Parity::Even);
  EXPECT_EQ(rig.wire.PcLine().baud, 9600);
  EXPECT_EQ(rig.wire.PcLine().parity, Parity::Even);
  EXPECT_EQ(rig.view.Text("ComboBox5"), "E (偶)");
  // And the radio is still reachable.
  rig.view.SetText("Edit2", "0");
  rig.engine.Button2Click();
  rig.Ticks(7);
  EXPECT_EQ(rig.view.Text("Edit2"), "1");  // the address written before
}

TEST(SerialSettingsTest, RefusedWriteLeavesThePcPort) {
  Rig rig;
  rig.Open();
  rig.view.SetItemIndex("ComboBox4", 2);
  rig.view.SetItemIndex("ComboBox8", 2);
  // Set by hand instead of running the write, so that the refusal below is taken as the answer to
  // the serial settings. The boxes name 2400 with even parity, which is where the port would go if
  // a refusal were treated like an acceptance.
  rig.engine.LastParamCmd = 4;  // the serial-settings write went out
  rig.wire.InjectToPc({0x55, 0xAA, 0x02, 0x21, 0x00, 0x23});
  rig.Receive();
  EXPECT_EQ(rig.view.status, "操作失败");
  EXPECT_EQ(rig.wire.PcLine().baud, 9600);
  EXPECT_EQ(rig.wire.PcLine().parity, Parity::None);
  EXPECT_EQ(rig.view.Text("ComboBox5"), "N (无)");
}

// A typed baud rate that names no item is not sent as some other rate: the
// write stops before its first frame and the PC port stays where it was.
TEST(SerialSettingsTest, TypedRateWithoutItemIsRefusedBeforeSending) {
  Rig rig;
  rig.Open();
  rig.view.SetText("ComboBox4", "19200");
  // The parity is valid and differs from the port's, so the test would also notice if only the
  // parity were sent or followed.
  rig.view.SetItemIndex("ComboBox8", 2);
  rig.wire.ClearWrites();
  rig.engine.Button3Click();
  rig.Ticks(8);
  EXPECT_TRUE(rig.wire.Writes().empty());
  EXPECT_EQ(rig.view.status, "串口波特率不在列表中，写参数已停止");
  EXPECT_TRUE(std::find(rig.view.statusHistory.begin(), rig.view.statusHistory.end(),
                        "写参数完成") == rig.view.statusHistory.end());
  EXPECT_EQ(rig.wire.PcLine().baud, 9600);
  EXPECT_EQ(rig.wire.PcLine().parity, Parity::None);
  EXPECT_TRUE(rig.view.IsEnabled("Button3"));
}

TEST(SerialSettingsTest, LaterAcceptanceDoesNotMoveThePortAgain) {
  Rig rig;
  rig.Open();
  rig.view.SetItemIndex("ComboBox4", 0);  // 600
  rig.engine.Button3Click();
  rig.Ticks(7);  // accepted: the port follows
  ASSERT_EQ(rig.wire.PcLine().baud, 600);
  // Channel writes are accepted with the same frame as the serial settings. If the engine kept
  // waiting for the serial answer, the first accepted channel would move the port to the 2400
  // shown now and cut the radio off.
  rig.view.SetItemIndex("ComboBox4", 2);  // changed on screen, not written
  rig.engine.Button4Click();
  // Eight ticks and not nine: the write has not ended yet, so the status is still the one set by
  // the last acceptance.
  rig.Ticks(8);
  EXPECT_EQ(rig.wire.PcLine().baud, 600);
  EXPECT_EQ(rig.view.status, "操作成功");
}

// ---- channels ----

TEST(ChannelsTest, AllSixteenFrequenciesRoundTrip) {
  Rig rig;
  rig.Open();
  std::vector<std::string> typed;
  for (int k = 0; k < 8; ++k) {
    typed.push_back("43" + std::to_string(k) + ".125");
    // The last receive frequency is one that loses a decimal on screen: 450.013 stands for
    // 450.0125 and has to come back as the same text.
    typed.push_back(k == 7 ? "450.013" : "44" + std::to_string(k) + ".25");
  }
  for (int i = 0; i < 16; ++i) rig.view.SetText(FreqEditName(i), typed[i]);
  rig.engine.Button4Click();
  EXPECT_EQ(rig.view.status, "写频率....");
  for (int k = 1; k <= 8; ++k) {
    rig.engine.Timer1Timer();
    EXPECT_EQ(rig.view.status, "写信道: " + std::to_string(k));
    rig.Receive();
    rig.wire.Advance(450);
  }
  EXPECT_FALSE(rig.view.IsEnabled("Button4")) << "the last answer is still to be judged";
  rig.engine.Timer1Timer();
  EXPECT_EQ(rig.view.status, "写频率完成");
  EXPECT_TRUE(rig.view.IsEnabled("Button4"));
  // 430.125 divided by 0.0125 is 34410; the transmit code carries no offset.
  EXPECT_EQ(rig.wire.radio().state().txCodes[0], 34410);  // 430.125 MHz

  rig.engine.Button5Click();
  // Starting the read empties all sixteen edits at once, so what is found in them later came from
  // the radio and is not left over from typing.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.view.Text(FreqEditName(i)), "");
  for (int k = 1; k <= 8; ++k) {
    rig.engine.Timer1Timer();
    // At the eighth channel the completion text takes the place of the progress text, in the same
    // tick that sends the last request.
    EXPECT_EQ(rig.view.status, k == 8 ? "读频率完成" : "读信道:  " + std::to_string(k));
    rig.Receive();
    rig.wire.Advance(450);
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.view.Text(FreqEditName(i)), typed[i]) << i;
  EXPECT_TRUE(rig.view.IsEnabled("Button5"));
}

TEST(ChannelsTest, ClosedPortStartsNothing) {
  Rig rig;
  rig.engine.Button5Click();
  EXPECT_EQ(rig.view.status, "请打开串口!");
  // The port is checked before the edits are cleared; otherwise a click with a closed port would
  // lose what was typed.
  EXPECT_EQ(rig.view.Text("Edit6"), "450.125");
  rig.engine.Button4Click();
  EXPECT_EQ(rig.engine.CurrentOp, 0);
}

// ---- fields that do not convert ----

struct BadFieldCase {
  const char* name;
  // Presses the button that starts the operation under test.
  void (*start)(Engine&);
  const char* control;
  const char* text;
  const char* button;
  const char* status;
};
void PrintTo(const BadFieldCase& c, std::ostream* os) {
  *os << c.name;
}

class BadFieldTest : public ::testing::TestWithParam<BadFieldCase> {};

// The fields are checked as a whole before anything is sent. A bad value in a late field therefore
// stops the write before the frames of the good fields ahead of it, and the radio is not left half
// written.
TEST_P(BadFieldTest, EndsTheOperationBeforeItsFirstFrame) {
  const auto& c = GetParam();
  Rig rig;
  rig.Open();
  rig.view.SetText(c.control, c.text);
  rig.wire.ClearWrites();
  c.start(rig.engine);
  rig.Tick();
  EXPECT_EQ(rig.view.status, c.status);
  EXPECT_EQ(rig.engine.CurrentOp, 0);
  EXPECT_TRUE(rig.view.IsEnabled(c.button));
  // More ticks make sure that the stopped operation does not resume and that its message stays on
  // screen.
  rig.Ticks(4);
  EXPECT_TRUE(rig.wire.Writes().empty()) << "nothing of the operation went out";
  EXPECT_EQ(rig.view.status, c.status);
}

BadFieldCase WriteParams(const char* name, const char* control, const char* text,
                         const char* status) {
  return {name, [](Engine& e) { e.Button3Click(); }, control, text, "Button3", status};
}
BadFieldCase WriteChannels(const char* name, const char* control, const char* text,
                           const char* status) {
  return {name, [](Engine& e) { e.Button4Click(); }, control, text, "Button4", status};
}

// Covers three kinds of refusal for parameters: no number, out of range, and a text that is no
// item of its list. The limits follow the bytes of the frame, 255 for one byte and 16777215 for
// three. Receive frequencies run out earlier than transmit ones because of the offset: 800 MHz is
// 64000 steps and 65712 with the 1712 added, above 65535.
INSTANTIATE_TEST_SUITE_P(
    Fields, BadFieldTest,
    ::testing::Values(
        WriteParams("Channel", "ComboBox3", "x", "信道不是数字，写参数已停止"),
        WriteParams("ChannelBeyondItsByte", "ComboBox3", "256",
                    "信道超出范围(0~255)，写参数已停止"),
        WriteParams("Address", "Edit2", "", "地址不是数字，写参数已停止"),
        WriteParams("AddressBeyond24Bits", "Edit2", "16777216",
                    "地址超出范围(0~16777215)，写参数已停止"),
        WriteParams("AirRateTyped", "ComboBox9", "4800", "空中波特率不在列表中，写参数已停止"),
        WriteParams("VoxTyped", "ComboBox10", "3档", "Vox档位不在列表中，写参数已停止"),
        WriteParams("SquelchTyped", "ComboBox11", "", "静噪档位不在列表中，写参数已停止"),
        WriteParams("HoldTime", "Edit5", "", "保持时间不是数字，写参数已停止"),
        WriteParams("HoldTime999", "Edit5", "999", "保持时间超出范围(0~255)，写参数已停止"),
        WriteParams("HoldTime256", "Edit5", "256", "保持时间超出范围(0~255)，写参数已停止"),
        WriteParams("RadioBaudTyped", "ComboBox4", "19200", "串口波特率不在列表中，写参数已停止"),
        WriteParams("RadioParityTyped", "ComboBox8", "M", "校验位不在列表中，写参数已停止"),
        WriteChannels("Transmit1", "Edit6", "", "信道1发射频率不是数字，写频率已停止"),
        WriteChannels("Receive3", "Edit11", "4..5", "信道3接收频率不是数字，写频率已停止"),
        WriteChannels("Transmit3Beyond16Bits", "Edit10", "820",
                      "信道3发射频率超出范围，写频率已停止"),
        WriteChannels("Receive8Beyond16Bits", "Edit21", "800",
                      "信道8接收频率超出范围，写频率已停止"),
        WriteChannels("Transmit1Zero", "Edit6", "0", "信道1发射频率超出范围，写频率已停止"),
        // Between two 12.5 kHz steps: the radio would get the step below.
        WriteChannels("Transmit1OffRaster", "Edit6", "433.92",
                      "信道1发射频率433.92不在12.5kHz步进上，可用433.913或433.925，写频率已停止"),
        WriteChannels("Receive2OffRaster", "Edit9", "450.01",
                      "信道2接收频率450.01不在12.5kHz步进上，可用450或450.013，写频率已停止"),
        WriteChannels("Transmit8OffRasterAtTheTop", "Edit20", "819.19",
                      "信道8发射频率819.19不在12.5kHz步进上，可用819.188，写频率已停止")),
    [](const auto& info) { return std::string(info.param.name); });

// The limits of the bytes themselves still go out as shown.
TEST(WriteParamsTest, LargestValuesThatFitAreSent) {
  Rig rig;
  rig.Open();
  rig.view.SetText("Edit2", "16777215");
  rig.view.SetText("Edit5", "255");
  rig.view.SetItemIndex("ComboBox12", 1);
  rig.wire.ClearWrites();
  rig.engine.Button3Click();
  rig.Ticks(7);
  const auto w = rig.Written();
  ASSERT_EQ(w.size(), 6u);
  // Three characters for each byte: the first 21 hold the frame up to the last address byte, the
  // 18 below reach the hold time. The sums are left out of both comparisons.
  EXPECT_EQ(w[1].substr(0, 21), "55 AA 05 32 FF FF FF ");
  EXPECT_EQ(w[4].substr(0, 18), "55 AA 03 5C 00 FF ");
  EXPECT_EQ(rig.wire.radio().state().address, 0xFFFFFFu);
  EXPECT_EQ(rig.view.status, "写参数完成");
}

// ---- a radio that never answers ----

struct SilentCase {
  const char* name;
  void (*start)(Engine&);
  // The tick in which the operation has to end, counted from the click. Parameter reads take 7 and
  // channel reads 8, one for each request; writes take a tick more than their 6 and 8 frames.
  int ticks;
  const char* button;
  const char* status;
};
void PrintTo(const SilentCase& c, std::ostream* os) {
  *os << c.name;
}

class SilentRadioTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentRadioTest, EndsWithTheNoAnswerStatusOnTime) {
  const auto& c = GetParam();
  Rig rig(RadioAt(2400, Parity::None));  // the PC talks at 9600
  rig.Open();
  rig.wire.ClearWrites();
  c.start(rig.engine);
  rig.Ticks(c.ticks - 1);
  // Silence does not shorten or stall an operation: it goes through its ticks as usual, and the
  // missing answers are noticed only at the end.
  EXPECT_NE(rig.engine.CurrentOp, 0) << "no request waits for its reply";
  rig.Tick();
  EXPECT_EQ(rig.engine.CurrentOp, 0);
  EXPECT_EQ(rig.view.status, c.status);
  EXPECT_TRUE(rig.view.IsEnabled(c.button));
  // Confirms that the radio really heard nothing, so the status cannot come from an answer that
  // arrived and was misread.
  EXPECT_EQ(rig.HeardCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SilentRadioTest,
    ::testing::Values(SilentCase{"ReadParams", [](Engine& e) { e.Button2Click(); }, 7, "Button2",
                                 "未收到电台应答，读参数失败"},
                      SilentCase{"WriteParams", [](Engine& e) { e.Button3Click(); }, 7, "Button3",
                                 "未收到电台应答，写参数失败"},
                      SilentCase{"ReadChannels", [](Engine& e) { e.Button5Click(); }, 8, "Button5",
                                 "未收到电台应答，读频率失败"},
                      SilentCase{"WriteChannels", [](Engine& e) { e.Button4Click(); }, 9, "Button4",
                                 "未收到电台应答，写频率失败"}),
    [](const auto& info) { return std::string(info.param.name); });

// One answer is enough for the completion text: a missing reply only leaves
// its field unchanged.
TEST(SilentRadioTest, OneAnsweredRequestGivesTheCompletionText) {
  Rig rig;
  rig.Open();
  // With 1 each reply is dropped, with 0 none. Replies get through only for the fourth request.
  rig.wire.faults().dropEvery = 1;
  rig.engine.Button2Click();
  rig.Ticks(3);
  rig.wire.faults().dropEvery = 0;
  rig.Tick();  // the air rate is answered
  rig.wire.faults().dropEvery = 1;
  // The version reply is among those dropped here. Had it arrived, its own status would have
  // replaced the completion text.
  rig.Ticks(3);
  EXPECT_EQ(rig.view.status, "读参数完成");
}

// ---- operations ----

TEST(OperationsTest, ReplacedOperationGetsItsButtonBack) {
  Rig rig;
  rig.Open();
  rig.view.SetItemIndex("ComboBox12", 1);
  rig.engine.Button2Click();
  // Leaves the read in the middle, with its step counter at 2. The write has to start again from
  // its first step, or fewer than six frames would go out.
  rig.Ticks(2);
  rig.wire.ClearWrites();
  rig.engine.Button3Click();
  EXPECT_TRUE(rig.view.IsEnabled("Button2"));
  EXPECT_FALSE(rig.view.IsEnabled("Button3"));
  rig.Ticks(7);
  EXPECT_EQ(rig.wire.Writes().size(), 6u) << "the write runs all its steps";
  EXPECT_EQ(rig.view.status, "写参数完成");
}

TEST(OperationsTest, FailedWriteRepeatsTheSameStep) {
  Rig rig;
  rig.Open();
  rig.engine.Button2Click();
  rig.Tick();
  rig.wire.SetFailWrites(true);
  rig.Ticks(3);
  // One step was done before the failures, and the three failing ticks neither advance the counter
  // nor end the operation, so the button stays disabled.
  EXPECT_EQ(rig.engine.StepCount, 1);
  EXPECT_FALSE(rig.view.IsEnabled("Button2"));
  rig.wire.SetFailWrites(false);
  rig.wire.ClearWrites();
  rig.Tick();
  // The second read request, for the address: the step that failed is sent once and nothing is
  // skipped.
  EXPECT_EQ(rig.Written(), std::vector<std::string>{"55 AA 03 26 00 00 29 "});
  EXPECT_EQ(rig.engine.StepCount, 2);
}

TEST(OperationsTest, SearchAndOperationInTheSameTicksBothFinish) {
  // 4800 with even parity is the twelfth line setting tried, so the search needs all twelve ticks.
  // The channel read ends after eight of them, while the search is still changing the port's
  // settings, so its replies are not checked here.
  Rig rig(RadioAt(4800, Parity::Even));
  rig.Open();
  rig.engine.Button7Click();
  rig.engine.Button5Click();
  rig.Ticks(12);
  EXPECT_TRUE(rig.engine.RadioFound);  // attempt 12
  EXPECT_TRUE(rig.view.IsEnabled("Button5"));
  EXPECT_EQ(rig.engine.CurrentOp, 0);
}

// ---- receive handler ----

TEST(ReceiveTest, SplitReplyIsDroppedInBothHalves) {
  Rig rig;
  rig.Open();
  rig.view.SetText("Edit3", "1");
  rig.engine.Button2Click();
  rig.Ticks(6);
  // Set after six ticks, so only the version reply, the last of the read, is cut: 55 AA 04 30
  // first and 01 02 00 37 after the gap.
  rig.wire.faults().splitAt = 4;
  rig.wire.faults().pieceGapMs = 150;
  rig.engine.Timer1Timer();  // version request
  rig.Receive(50);
  rig.Receive(150);
  // Neither half passes the sum on its own, and the engine does not join blocks across a gap, so
  // the old text stays. Both halves are still logged.
  EXPECT_EQ(rig.view.Text("Edit3"), "1");
  EXPECT_EQ(rig.view.log[rig.view.log.size() - 2], "-> 55 AA 04 30 ");
  EXPECT_EQ(rig.view.log.back(), "-> 01 02 00 37 ");
}

TEST(ReceiveTest, OtherPortNumberLeavesTheBytesWaiting) {
  Rig rig;
  rig.Open();
  rig.view.SetText("Edit3", "1");
  rig.wire.InjectToPc({0x55, 0xAA, 0x04, 0x30, 0x01, 0x03, 0x00, 0x38});
  rig.link.Pump();
  rig.engine.OnCommReceive(2);
  EXPECT_EQ(rig.view.Text("Edit3"), "1");
  // A notification for another port must not consume the bytes: all eight wait and are taken by
  // the next call with the right number, where 01 03 reads as 259.
  EXPECT_EQ(rig.link.BufferedSize(), 8u);
  rig.engine.OnCommReceive(1);
  EXPECT_EQ(rig.view.Text("Edit3"), "259");
  EXPECT_EQ(rig.engine.RxCount, 0);
}

TEST(ReceiveTest, MoreThan1023BytesNeverSpinAndTheRestIsDropped) {
  Rig rig;
  rig.Open();
  rig.wire.InjectToPc(std::vector<std::uint8_t>(1500, 0x11));
  rig.link.Pump();
  rig.engine.OnCommReceive(1);
  EXPECT_EQ(rig.link.BufferedSize(), 0u);
  // The log line is the 3 characters of the arrow and its blank, then 3 for each of 1023 bytes.
  // The other 477 of the 1500 are taken from the buffer and thrown away.
  EXPECT_EQ(rig.view.log.back().size(), 3u + 3u * 1023u);
  // If the count were left standing, the next reply would be appended to the old bytes and fail
  // the sum.
  EXPECT_EQ(rig.engine.RxCount, 0);
  // The next reply starts a clean block.
  rig.wire.InjectToPc({0x55, 0xAA, 0x04, 0x30, 0x00, 0x07, 0x00, 0x3B});
  rig.link.Pump();
  rig.engine.OnCommReceive(1);
  EXPECT_EQ(rig.view.Text("Edit3"), "7");
}

TEST(ReceiveTest, BlocksFailingTheSumAreNeverClassified) {
  Rig rig;
  rig.Open();
  // An accepted or refused write sets a status, so an unchanged history length shows that no block
  // got as far as being classified. The last status alone could hide a text set twice.
  const auto statuses = rig.view.statusHistory.size();
  for (std::vector<std::uint8_t> b :
       {std::vector<std::uint8_t>{0x55, 0xAA, 0x02, 0x20, 0x00, 0x23}, {0x55, 0xAA}, {0x06}}) {
    rig.wire.InjectToPc(b);
    rig.link.Pump();
    rig.engine.OnCommReceive(1);
  }
  EXPECT_EQ(rig.view.statusHistory.size(), statuses);
  // Two good replies in one notification fail the sum as one block.
  rig.wire.InjectToPc({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22, 0x55, 0xAA, 0x02, 0x20, 0x00, 0x22});
  rig.link.Pump();
  rig.engine.OnCommReceive(1);
  EXPECT_EQ(rig.view.statusHistory.size(), statuses);
}

TEST(ReceiveTest, LogIsClearedPastTwoHundredLines) {
  Rig rig;
  rig.Open();
  // 201 lines on top of those from opening put the log past its limit. It is cleared on the next
  // receive and before the new line is added, so that line survives.
  for (int i = 0; i < 201; ++i) rig.view.AppendLog("x");
  rig.wire.InjectToPc({0x06});
  rig.link.Pump();
  rig.engine.OnCommReceive(1);
  EXPECT_EQ(rig.view.log, std::vector<std::string>{"-> 06 "});
}

TEST(ReceiveTest, FrequenciesForChannelOutsideOneToEightAreIgnored) {
  Rig rig;
  rig.Open();
  auto before = rig.view.statusHistory.size();
  for (std::uint8_t k : {0, 9, 255}) {
    std::vector<std::uint8_t> b{0x55, 0xAA, 0x07, 0x22, k, 0x8C, 0xAA, 0x93, 0x5A, 0, 0};
    // The sum goes into the two zero bytes at the end. It has to be right, or the block would be
    // dropped before the channel number is looked at.
    radioframe::AppendFrameSum(b.data(), 9);
    rig.wire.InjectToPc(b);
    rig.link.Pump();
    rig.engine.OnCommReceive(1);
  }
  for (int i = 0; i < 16; ++i) {
    // The start values: both edits of channel k show 450.k25, so indices 0 and 1 hold 450.125 and
    // indices 14 and 15 hold 450.825. Channel 0 or 9 used as an index would miss these sixteen
    // edits.
    EXPECT_EQ(rig.view.Text(FreqEditName(i)), "450." + std::to_string(1 + i / 2) + "25");
  }
  EXPECT_EQ(rig.view.statusHistory.size(), before);
}

// ---- production page hooks ----

struct RecordingHooks : CalibrationHooks {
  void ApplyLevelStored(Engine&, int value) override {
    calls.push_back("stored " + std::to_string(value));
  }
  void ApplyLevel(Engine&, int value) override {
    calls.push_back("level " + std::to_string(value));
  }
  void ApplyAdjustment(Engine&, int slider, int value) override {
    calls.push_back("adjust " + std::to_string(slider) + " " + std::to_string(value));
  }
  void HandleTestModeAck(Engine& e) override {
    // The engine leaves the counting to the hook, so the count of 1 at the end of the test comes
    // from here alone.
    ++e.AckCount;
    calls.push_back("ack");
  }
  std::vector<std::string> calls;
};

TEST(HooksTest, TestModeRepliesAndAcknowledgementsReachTheHooks) {
  Rig rig;
  RecordingHooks hooks;
  rig.engine.SetCalibrationHooks(&hooks);
  rig.Open();
  // Each frame gets its own notification; several in one would be taken as a single block and fail
  // the sum.
  auto deliver = [&](std::vector<std::uint8_t> b) {
    rig.wire.InjectToPc(std::move(b));
    rig.link.Pump();
    rig.engine.OnCommReceive(1);
  };
  deliver({0x06});  // not waiting for it: dropped
  // A lone 06 has no sum and gets through only while this flag is set.
  rig.engine.CalEntryPending = true;
  deliver({0x06});
  deliver({0x55, 0xAA, 0x21, 0x07, 0x01, 0x02, 0x00, 0x2B});
  deliver({0x55, 0xAA, 0x31, 0x06, 0x01, 0x01, 0x00, 0x09, 0x00, 0x42});
  deliver({0x55, 0xAA, 0x31, 0x14, 0x02, 0xC8, 0x01, 0x0F});
  EXPECT_EQ(hooks.calls,
            (std::vector<std::string>{"ack", "stored 258", "level 9", "adjust 5 200"}));
  EXPECT_EQ(rig.engine.AckCount, 1);
}

TEST(HooksTest, TimerStepsOfTheProductionPage) {
  Rig rig;
  rig.Open();
  rig.wire.ClearWrites();
  // Slider value: one plain set-adjustment request, then idle.
  rig.engine.SliderNo = 5;
  rig.engine.TestPoint = 2;
  rig.engine.SliderPos = 200;
  rig.engine.StartOperation(Engine::OpSendAdjustment);
  // The second tick shows that the request goes out once. The frame has 14 for slider 5, then the
  // test point 02 and the position 200 as C8.
  rig.Ticks(2);
  EXPECT_EQ(rig.Written(), std::vector<std::string>{"55 AA 20 14 02 C8 00 FE "});

  // Test point: 100 ms pause, then the first 8 bytes of TxFrame.
  rig.wire.ClearWrites();
  // This operation sends what already lies in TxFrame, so the frame has to be built before the
  // operation starts.
  request::SelectTestPoint(rig.engine.TxFrame.data(), 1);
  rig.engine.StartOperation(Engine::OpSendTestPoint);
  rig.Tick();
  EXPECT_EQ(rig.view.sleptMs, 100);
  EXPECT_EQ(rig.Written(), std::vector<std::string>{"55 AA 20 23 00 01 00 44 "});

  // Entry wait: Button6 back after four ticks.
  rig.view.SetEnabled("Button6", false);
  rig.engine.StartOperation(Engine::OpTestEntryWait);
  // Three ticks must not be enough; the button comes back in the fourth.
  rig.Ticks(3);
  EXPECT_FALSE(rig.view.IsEnabled("Button6"));
  rig.Tick();
  EXPECT_TRUE(rig.view.IsEnabled("Button6"));
  EXPECT_EQ(rig.engine.CurrentOp, 0);
}

TEST(HooksTest, SliderHoldEndsAfterThreeTicks) {
  // The port is not opened here, so the hold has to run out on timer ticks alone.
  Rig rig;
  rig.engine.SliderHold = true;
  rig.engine.Timer1Timer();
  rig.engine.Timer1Timer();
  EXPECT_TRUE(rig.engine.SliderHold);
  rig.engine.Timer1Timer();
  EXPECT_FALSE(rig.engine.SliderHold);
  // The ticks spent on the hold must not leave a count behind, since an operation takes its next
  // step from StepCount.
  EXPECT_EQ(rig.engine.StepCount, 0);
}

}  // namespace
}  // namespace radiocfg::testing
