// The production page against the simulated radio in virtual time: the
// bytes on the wire, what the page shows, and what the radio ends up holding.
#include <gtest/gtest.h>

#include <ostream>

#include "cal_rig.h"

namespace radiocfg::testing {
namespace {

using Mode = radiosim::UhfTestState::Mode;
using Strings = std::vector<std::string>;

// Expected log text of the test-mode frames: upper-case hex with a space after every byte, the
// last included, so a dropped trailing space fails the comparison. The last two bytes are the
// 16-bit sum of the four before them, high byte first. For kEnter that is 20 + 20 + 00 + 01 = 41
// hex, written 00 41. Recompute them when a field changes.
constexpr const char* kEnter = "55 AA 20 20 00 01 00 41 ";
constexpr const char* kConfirm = "55 AA 20 21 00 01 00 42 ";
constexpr const char* kLeave = "55 AA 20 22 00 01 00 43 ";
constexpr const char* kSelect1 = "55 AA 20 23 00 01 00 44 ";
constexpr const char* kSelect2 = "55 AA 20 23 00 02 00 45 ";
constexpr const char* kSelect3 = "55 AA 20 23 00 03 00 46 ";
constexpr const char* kCarrier = "55 AA 20 24 00 01 00 45 ";
constexpr const char* kStop = "55 AA 20 24 00 04 00 48 ";
// Status text expected while engine.TestPoint is still 0. It is compared byte for byte, full-width
// exclamation mark included.
constexpr const char* kNoTestPoint = "请选择测试点！";

class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.Open(); }
  CalibrationRig rig;
};

// ---- entering and leaving ----

TEST_F(CalibrationTest, HandshakeTurnsTheIndicatorGreenAndSendsTestPointOneATickLater) {
  // WriteCount marks a place in the list of written frames. WrittenSince(start) then returns only
  // what followed, so earlier traffic does not matter to the comparison.
  const auto start = rig.WriteCount();
  rig.view.Click("Button6");
  EXPECT_EQ(rig.WrittenSince(start), Strings{kEnter});
  EXPECT_EQ(rig.view.status, "进入生产调试模式...");
  EXPECT_EQ(rig.view.colors["Shape1"], "red");
  EXPECT_FALSE(rig.view.IsEnabled("Button6"));
  EXPECT_EQ(rig.view.log.back(), std::string("<- ") + kEnter);

  // The first acknowledgement only makes the page send kConfirm. The indicator must stay red until
  // the second one, because the handshake needs an answer to each of the two frames.
  rig.Receive();  // first 0x06
  EXPECT_EQ(rig.WrittenSince(start), (Strings{kEnter, kConfirm}));
  EXPECT_EQ(rig.view.colors["Shape1"], "red");

  rig.Receive();  // second 0x06
  EXPECT_EQ(rig.view.colors["Shape1"], "lime");
  EXPECT_EQ(rig.view.status, "生产调试模式");
  EXPECT_TRUE(rig.view.IsEnabled("Button6"));
  EXPECT_FALSE(rig.engine.CalEntryPending);
  // No point had been chosen, so the end of the handshake checks RadioButton1 itself. TestPoint
  // changes at once, but the frame is deferred, which is why two writes are expected here and the
  // third only after the tick.
  EXPECT_TRUE(rig.view.IsChecked("RadioButton1"));
  EXPECT_EQ(rig.engine.TestPoint, 1);
  EXPECT_EQ(rig.WrittenSince(start).size(), 2u) << "the selection waits for the tick";
  EXPECT_EQ(rig.radio().mode, Mode::On);

  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start), (Strings{kEnter, kConfirm, kSelect1}));
  EXPECT_EQ(rig.view.sleptMs, 100);
  EXPECT_EQ(rig.engine.CurrentOp, Engine::OpNone);
  EXPECT_EQ(rig.radio().testPoint, 1);
}

// The default of point 1 applies only when no point was chosen before. With TestPoint at 4 the
// second handshake leaves it alone and writes just its own two frames, with no selection after
// them.
TEST_F(CalibrationTest, HandshakeKeepsAnEarlierTestPoint) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(4);
  const auto start = rig.WriteCount();
  rig.EnterTestMode();
  EXPECT_EQ(rig.WrittenSince(start), (Strings{kEnter, kConfirm}));
  EXPECT_EQ(rig.engine.TestPoint, 4);
  EXPECT_EQ(rig.view.colors["Shape1"], "lime");
}

// The rig is built with false so that the simulated radio does not answer, and the test injects
// each 0x06 itself. Both bytes arrive in one block and must advance the handshake by one step
// only. If they counted twice, the indicator would turn green before the radio had answered
// kConfirm.
TEST(CalibrationSilentRadio, TwoAcknowledgementsInOneBlockCountOnce) {
  CalibrationRig rig(false);
  rig.Open();
  rig.view.Click("Button6");
  rig.wire.InjectToPc({0x06, 0x06});
  rig.Receive();
  EXPECT_EQ(rig.LastWritten(), kConfirm);
  EXPECT_EQ(rig.engine.AckCount, 1);
  EXPECT_TRUE(rig.engine.CalEntryPending);
  EXPECT_EQ(rig.view.colors["Shape1"], "red");

  rig.wire.InjectToPc({0x06});
  rig.Receive();
  EXPECT_EQ(rig.view.colors["Shape1"], "lime");
  EXPECT_FALSE(rig.engine.CalEntryPending);
}

// The wait for an answer ends on the fourth tick: the button works again and CurrentOp is cleared,
// but CalEntryPending stays set. Giving up therefore shows no message box and does not abandon the
// handshake.
TEST(CalibrationSilentRadio, NoConfirmationEnablesTheButtonAfterFourTicks) {
  CalibrationRig rig(false);
  rig.Open();
  rig.view.Click("Button6");
  rig.Ticks(3);
  EXPECT_FALSE(rig.view.IsEnabled("Button6"));
  rig.Tick();
  EXPECT_TRUE(rig.view.IsEnabled("Button6"));
  EXPECT_EQ(rig.engine.CurrentOp, Engine::OpNone);
  EXPECT_EQ(rig.view.colors["Shape1"], "red");
  EXPECT_TRUE(rig.engine.CalEntryPending) << "a late 0x06 still continues the handshake";
  EXPECT_TRUE(rig.view.messages.empty());
}

// TxTestUsed makes the next choice of a test point send kStop first. Leaving must clear it, since
// the radio has already stopped transmitting. The choice of point 2 afterwards therefore writes
// kSelect2 alone.
TEST_F(CalibrationTest, LeavingClearsTheTransmitTestSoTheNextChoiceSendsNoStop) {
  rig.EnterTestMode();
  rig.view.Click("Button8");
  EXPECT_EQ(rig.radio().transmit, 1);
  const auto start = rig.WriteCount();
  rig.view.Click("Button20");
  EXPECT_EQ(rig.WrittenSince(start), Strings{kLeave});
  EXPECT_EQ(rig.view.status, "退出生产调试模式");
  EXPECT_EQ(rig.view.colors["Shape1"], "red");
  EXPECT_TRUE(rig.view.IsEnabled("Button20"));
  EXPECT_FALSE(rig.engine.TxTestUsed);
  EXPECT_EQ(rig.radio().mode, Mode::Off);
  EXPECT_EQ(rig.radio().transmit, 0);
  EXPECT_EQ(rig.engine.TestPoint, 1) << "kept after leaving";

  rig.ChooseTestPoint(2);
  EXPECT_EQ(rig.WrittenSince(start), (Strings{kLeave, kSelect2}));
  // The page sends the selection even outside test mode. Only the radio drops it, so page and
  // radio may hold different points here.
  EXPECT_EQ(rig.radio().testPoint, 1) << "the radio ignores test-mode frames outside the mode";
}

// ---- test points and transmit tests ----

TEST_F(CalibrationTest, TestPointAfterCarrierSendsTheStopAtOnceAndTheSelectionATickLater) {
  // The stop goes out inside the click handler and the selection waits for the tick, so the radio
  // is no longer transmitting when its test point changes.
  rig.EnterTestMode();
  const auto start = rig.WriteCount();
  rig.view.Click("Button8");  // 发射载波
  EXPECT_EQ(rig.WrittenSince(start), Strings{kCarrier});
  EXPECT_EQ(rig.radio().transmit, 1);

  rig.view.SetChecked("RadioButton3", true);
  EXPECT_EQ(rig.WrittenSince(start), (Strings{kCarrier, kStop}));
  EXPECT_EQ(rig.radio().transmit, 0);
  EXPECT_TRUE(rig.view.IsEnabled("RadioButton3"));
  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start), (Strings{kCarrier, kStop, kSelect3}));
  EXPECT_EQ(rig.radio().testPoint, 3);
}

struct TransmitCase {
  const char* button;
  const char* frame;
  int radioTransmit;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the button name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const TransmitCase& c, std::ostream* os) {
  *os << c.button;
}

class TransmitTest : public CalibrationTest, public ::testing::WithParamInterface<TransmitCase> {};

TEST_P(TransmitTest, ButtonSendsItsModeAtOnce) {
  rig.EnterTestMode();
  // Starting from mode 2 lets the kStop case prove a real change from 2 to 0. It also shows that
  // going from one transmit test to another sends no stop in between.
  rig.view.Click("Button9");  // something running before
  const auto start = rig.WriteCount();
  rig.view.Click(GetParam().button);
  EXPECT_EQ(rig.WrittenSince(start), Strings{GetParam().frame});
  EXPECT_TRUE(rig.view.IsEnabled(GetParam().button));
  // This holds for Button11 too: sending the stop by hand sets the flag like the other three
  // buttons.
  EXPECT_TRUE(rig.engine.TxTestUsed);
  EXPECT_EQ(rig.radio().transmit, GetParam().radioTransmit);
}

INSTANTIATE_TEST_SUITE_P(Buttons, TransmitTest,
                         ::testing::Values(TransmitCase{"Button8", kCarrier, 1},
                                           TransmitCase{"Button9", "55 AA 20 24 00 02 00 46 ", 2},
                                           TransmitCase{"Button10", "55 AA 20 24 00 03 00 47 ", 3},
                                           TransmitCase{"Button11", kStop, 0}),
                         [](const auto& info) { return std::string(info.param.button); });

// Test mode was not entered, so TestPoint is 0 as well. Button14 must still report the closed
// port, which means the port is checked before the test point. The refusals must leave no flag,
// point or pending operation behind that could cause a write later.
TEST_F(CalibrationTest, PortClosedRefusesEntryTestPointsTransmitAndLevels) {
  rig.link.Button1Click();  // close
  ASSERT_FALSE(rig.link.IsOpen());
  const auto start = rig.WriteCount();
  rig.view.Click("Button6");
  EXPECT_EQ(rig.view.status, "串口未打开");
  EXPECT_TRUE(rig.view.IsEnabled("Button6"));
  rig.view.Click("Button14");
  EXPECT_EQ(rig.view.status, "串口未打开");
  rig.view.Click("Button8");
  EXPECT_EQ(rig.view.status, "请打开串口!");
  rig.view.SetChecked("RadioButton2", true);
  EXPECT_EQ(rig.view.status, "请打开串口!");
  EXPECT_EQ(rig.engine.TestPoint, 0);
  EXPECT_FALSE(rig.engine.TxTestUsed);
  EXPECT_EQ(rig.engine.CurrentOp, Engine::OpNone);
  EXPECT_EQ(rig.WriteCount(), start);
}

// ---- sliders ----

TEST_F(CalibrationTest, FifthSliderAt200SendsAtTheNextTick) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(2);
  const auto start = rig.WriteCount();
  // Each step replaces the value waiting to be sent, so 50 and 120 never reach the wire. The label
  // follows at once. The tick sends 200, which is C8, with the sum 20 + 14 + 02 + C8 = FE.
  for (int p : {50, 120, 200}) rig.view.SetPosition("TrackBar5", p);
  EXPECT_EQ(rig.view.Text("Label44"), "200");
  EXPECT_EQ(rig.WriteCount(), start);
  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start), Strings{"55 AA 20 14 02 C8 00 FE "})
      << "steps within one tick go out once, with the last position";
  // The radio's table counts from zero, test point first and slider second, so point 2 and
  // TrackBar5 are [1][4].
  EXPECT_EQ(rig.radio().adjust[1][4], 200);
  rig.Tick();
  EXPECT_EQ(rig.WriteCount(), start + 1);
}

struct SliderCase {
  const char* slider;
  int position;
  const char* label;
  const char* frame;  // at test point 1
};
void PrintTo(const SliderCase& c, std::ostream* os) {
  *os << c.slider;
}

class SliderTest : public CalibrationTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderTest, SendsItsCodeAndValueAndTheRadioKeepsIt) {
  rig.EnterTestMode();
  const auto start = rig.WriteCount();
  rig.view.SetPosition(GetParam().slider, GetParam().position);
  EXPECT_EQ(rig.view.Text(GetParam().label), std::to_string(GetParam().position));
  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start), Strings{GetParam().frame});
  // The digit follows the eight letters of "TrackBar", so "TrackBar5" gives '5' - '1' = 4. This
  // works only for slider numbers of one digit.
  const int index = GetParam().slider[8] - '1';
  EXPECT_EQ(rig.radio().adjust[0][static_cast<std::size_t>(index)], GetParam().position);
}

// TrackBar4 at 255 is the case where the sum passes one byte: 20 + 04 + 01 + FF = 124 hex, sent as
// 01 24.
INSTANTIATE_TEST_SUITE_P(
    Sliders, SliderTest,
    ::testing::Values(SliderCase{"TrackBar1", 12, "Label40", "55 AA 20 01 01 0C 00 2E "},
                      SliderCase{"TrackBar2", 15, "Label41", "55 AA 20 02 01 0F 00 32 "},
                      SliderCase{"TrackBar3", 6, "Label42", "55 AA 20 03 01 06 00 2A "},
                      SliderCase{"TrackBar4", 255, "Label43", "55 AA 20 04 01 FF 01 24 "},
                      SliderCase{"TrackBar5", 200, "Label44", "55 AA 20 14 01 C8 00 FD "},
                      SliderCase{"TrackBar6", 77, "Label45", "55 AA 20 34 01 4D 00 A2 "},
                      SliderCase{"TrackBar7", 128, "Label46", "55 AA 20 05 01 80 00 A6 "}),
    [](const auto& info) { return std::string(info.param.slider); });

// The refusal does not move the slider back. It stays at 5 while its label remains empty, and the
// radio's value is compared with that of a freshly constructed state.
TEST_F(CalibrationTest, VolumeAtTestPointTwoShowsTheMessageAndSendsNothing) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(2);
  const auto start = rig.WriteCount();
  rig.view.SetPosition("TrackBar3", 5);
  EXPECT_EQ(rig.view.messages, Strings{"音量测试只能选择第一点!"});
  EXPECT_EQ(rig.view.Position("TrackBar3"), 5);
  EXPECT_EQ(rig.view.Text("Label42"), "");
  rig.Ticks(2);
  EXPECT_EQ(rig.WriteCount(), start);
  EXPECT_EQ(rig.radio().adjust[1][2], radiosim::UhfTestState{}.adjust[1][2]);
}

// The volume check has to return before it touches the deferred operation. Otherwise the refused
// move would cancel or replace the value of TrackBar5 still waiting for the tick.
TEST_F(CalibrationTest, VolumeRefusalLeavesAPendingSendOfAnotherSliderAlone) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(2);
  const auto start = rig.WriteCount();
  rig.view.SetPosition("TrackBar5", 200);
  rig.view.SetPosition("TrackBar3", 5);  // same tick
  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start), Strings{"55 AA 20 14 02 C8 00 FE "});
  EXPECT_EQ(rig.radio().adjust[1][2], radiosim::UhfTestState{}.adjust[1][2]);
}

TEST_F(CalibrationTest, WithoutATestPointSlidersCaptionsAndLevelsAskForOne) {
  const auto start = rig.WriteCount();
  rig.view.SetPosition("TrackBar4", 99);
  EXPECT_EQ(rig.view.status, kNoTestPoint);
  EXPECT_EQ(rig.view.Position("TrackBar4"), 99);
  // Cleared before each further step so that the next comparison sees a new message and not the
  // one left by the step before.
  rig.view.status.clear();
  rig.page.Label29DblClick("Label30");
  EXPECT_EQ(rig.view.status, kNoTestPoint);
  rig.view.status.clear();
  rig.view.Click("Button13");
  EXPECT_EQ(rig.view.status, kNoTestPoint);
  rig.Ticks(2);
  EXPECT_EQ(rig.WriteCount(), start);
  // A refused double click must not open the hold window, or it would suppress the sending of
  // later slider moves.
  EXPECT_FALSE(rig.engine.SliderHold);
}

// ---- reading an adjustment back ----

TEST_F(CalibrationTest, ReadBackInsideTheHoldWindowMovesTheSliderWithoutSending) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(2);
  // Changes the radio's stored value behind the page's back, so 200 can reach the slider only
  // through the reply.
  rig.testMode.state().adjust[1][4] = 200;
  const auto start = rig.WriteCount();
  rig.page.Label29DblClick("Label33");
  EXPECT_EQ(rig.WrittenSince(start), Strings{"55 AA 30 14 02 00 00 46 "});
  EXPECT_EQ(rig.view.log.back(), "<- 55 AA 30 14 02 00 00 46 ");
  // Moving the slider from code runs the same change handling as a user's move. SliderHold keeps
  // that change from being sent back to the radio, and it has to be set before the reply arrives.
  EXPECT_TRUE(rig.engine.SliderHold);
  rig.Receive();
  EXPECT_EQ(rig.view.Position("TrackBar5"), 200);
  EXPECT_EQ(rig.view.Text("Label44"), "200");
  rig.Ticks(4);
  EXPECT_EQ(rig.WriteCount(), start + 1) << "nothing sent back";
  EXPECT_FALSE(rig.engine.SliderHold) << "the window closes after three ticks";
}

TEST_F(CalibrationTest, ReadBackAfterTheHoldWindowIsSentBack) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(2);
  rig.testMode.state().adjust[1][4] = 200;
  // The delay outlasts the three ticks of the hold window, so the reply moves the slider when
  // SliderHold is already false. The page then treats it as a user's move and writes the value
  // back at the next tick.
  rig.wire.faults().delayMs = 1700;
  const auto start = rig.WriteCount();
  rig.page.Label29DblClick("Label33");
  rig.Ticks(3);
  ASSERT_FALSE(rig.engine.SliderHold);
  EXPECT_EQ(rig.view.Position("TrackBar5"), 0);
  rig.Receive(300);
  EXPECT_EQ(rig.view.Position("TrackBar5"), 200);
  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start),
            (Strings{"55 AA 30 14 02 00 00 46 ", "55 AA 20 14 02 C8 00 FE "}));
}

TEST(CalibrationSilentRadio, DoubleClickEndsTheEntryWaitAndEnablesItsButton) {
  CalibrationRig rig(false);
  rig.Open();
  // Set by hand because the silent radio lets no handshake finish, and without a point the double
  // click would be refused.
  rig.engine.TestPoint = 1;
  rig.view.Click("Button6");
  rig.page.Label29DblClick("Label29");
  EXPECT_EQ(rig.engine.CurrentOp, Engine::OpNone);
  EXPECT_TRUE(rig.view.IsEnabled("Button6"));
  EXPECT_EQ(rig.LastWritten(), "55 AA 30 01 01 00 00 32 ");
}

// ---- VOX and squelch levels ----

struct LevelCase {
  const char* button;
  const char* edit;
  const char* frame;  // at test point 3
  int shown;          // with the radio's start values
};
void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << c.button;
}

class LevelTest : public CalibrationTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, ButtonEmptiesItsRowAndShowsWhatTheRadioReports) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(3);
  // Old text in the field proves that the click itself empties it, before any reply is received.
  rig.view.SetText(GetParam().edit, "old");
  const auto start = rig.WriteCount();
  rig.view.Click(GetParam().button);
  EXPECT_EQ(rig.WrittenSince(start), Strings{GetParam().frame});
  EXPECT_EQ(rig.view.Text(GetParam().edit), "");
  EXPECT_TRUE(rig.view.IsEnabled(GetParam().button));
  rig.Receive();
  EXPECT_EQ(rig.view.Text(GetParam().edit), std::to_string(GetParam().shown));
  // Only the row of the button pressed may change. The replies for all rows go through the same
  // handling, so a wrong LevelRow would show up here.
  for (const char* other : {"Edit22", "Edit23", "Edit24", "Edit25"}) {
    if (std::string(other) != GetParam().edit) {
      EXPECT_EQ(rig.view.Text(other), "") << other;
    }
  }
}

// Start values at test point 3: VOX 230 / 430, squelch 330 / 530; the radio
// measures VOX 336 and squelch 420 when a level is stored.
INSTANTIATE_TEST_SUITE_P(
    Rows, LevelTest,
    ::testing::Values(LevelCase{"Button12", "Edit22", "55 AA 30 07 03 01 00 3B ", 230},
                      LevelCase{"Button14", "Edit23", "55 AA 30 07 03 02 00 3C ", 430},
                      LevelCase{"Button16", "Edit24", "55 AA 30 06 03 01 00 3A ", 330},
                      LevelCase{"Button19", "Edit25", "55 AA 30 06 03 02 00 3B ", 530},
                      LevelCase{"Button13", "Edit22", "55 AA 20 07 03 01 00 2B ", 336},
                      LevelCase{"Button15", "Edit23", "55 AA 20 07 03 02 00 2C ", 336},
                      LevelCase{"Button17", "Edit24", "55 AA 20 06 03 01 00 2A ", 420},
                      LevelCase{"Button18", "Edit25", "55 AA 20 06 03 02 00 2B ", 420}),
    [](const auto& info) { return std::string(info.param.button); });

TEST_F(CalibrationTest, StoredLevelIsReadBackFromTheRadio) {
  rig.EnterTestMode();
  rig.testMode.state().measured[1] = 100;
  rig.view.Click("Button17");  // store squelch level 1 at test point 1
  EXPECT_EQ(rig.LastWritten(), "55 AA 20 06 01 01 00 28 ");
  rig.Receive();
  EXPECT_EQ(rig.view.Text("Edit24"), "100");
  // The measured value changes after the store. Reading must still give 100, the stored level, and
  // not the live 7.
  rig.testMode.state().measured[1] = 7;
  rig.view.Click("Button16");
  rig.Receive();
  EXPECT_EQ(rig.view.Text("Edit24"), "100");
  EXPECT_EQ(rig.radio().levels[1][0][0], 100);
}

// Both injected frames are well formed, with sums 69 and 8C, so they are ignored only because
// LevelRow is 0 and names no row to fill.
TEST_F(CalibrationTest, LevelReplyBeforeAnyLevelButtonIsIgnored) {
  rig.EnterTestMode();
  for (const char* e : {"Edit22", "Edit23", "Edit24", "Edit25"}) rig.view.SetText(e, "keep");
  rig.wire.InjectToPc({0x55, 0xAA, 0x31, 0x06, 0x03, 0x02, 0x01, 0x2C, 0x00, 0x69});
  rig.Receive();
  rig.wire.InjectToPc({0x55, 0xAA, 0x21, 0x07, 0x00, 0x64, 0x00, 0x8C});
  rig.Receive();
  EXPECT_EQ(rig.engine.LevelRow, 0);
  for (const char* e : {"Edit22", "Edit23", "Edit24", "Edit25"})
    EXPECT_EQ(rig.view.Text(e), "keep");
}

// The level request is written at once and carries point 2 itself, so the answer 220 belongs to
// that point although the radio has not yet received the selection. The click must leave the
// deferred selection in place for the tick.
TEST_F(CalibrationTest, ALevelButtonInTheSameTickDoesNotLoseTheTestPointSelection) {
  rig.EnterTestMode();
  const auto start = rig.WriteCount();
  rig.view.SetChecked("RadioButton2", true);
  rig.view.Click("Button12");
  rig.Receive();
  EXPECT_EQ(rig.view.Text("Edit22"), "220");
  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start), (Strings{"55 AA 30 07 02 01 00 3A ", kSelect2}));
  EXPECT_EQ(rig.radio().testPoint, 2);
}

// ---- failed writes ----

TEST_F(CalibrationTest, FailedWriteInAButtonReachesTheCallerAndLeavesTheButtonDisabled) {
  // The exception leaves the handler before the line that enables the button again, and TxTestUsed
  // is set only after a write that succeeded.
  rig.EnterTestMode();
  rig.wire.SetFailWrites(true);
  EXPECT_THROW(rig.view.Click("Button14"), SerialFailure);
  EXPECT_FALSE(rig.view.IsEnabled("Button14"));
  EXPECT_THROW(rig.view.Click("Button10"), SerialFailure);
  EXPECT_FALSE(rig.view.IsEnabled("Button10"));
  EXPECT_FALSE(rig.engine.TxTestUsed);
}

// Unlike a button's write, a failed write in the tick does not throw to the caller. CurrentOp is
// kept until the write succeeds, so the next tick sends the same value again.
TEST_F(CalibrationTest, FailedDeferredSendIsRepeatedAtTheNextTick) {
  rig.EnterTestMode();
  rig.ChooseTestPoint(2);
  rig.view.SetPosition("TrackBar5", 200);
  rig.wire.SetFailWrites(true);
  rig.Tick();
  EXPECT_EQ(rig.engine.CurrentOp, Engine::OpSendAdjustment);
  rig.wire.SetFailWrites(false);
  const auto start = rig.WriteCount();
  rig.Tick();
  EXPECT_EQ(rig.WrittenSince(start), Strings{"55 AA 20 14 02 C8 00 FE "});
  EXPECT_EQ(rig.radio().adjust[1][4], 200);
}

}  // namespace
}  // namespace radiocfg::testing
