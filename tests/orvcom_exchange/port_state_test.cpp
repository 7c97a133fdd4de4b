// The port state: opening through the dialog and by search, line settings,
// the connect scan's stepping, closing.
#include <gtest/gtest.h>

#include "orv_rig.h"

using namespace orvcom;

namespace {

using serialcomm::Parity;

// Uses the rig's SetUp and TearDown unchanged, so each test starts from reset unit state, English
// texts and no wires: a COM port exists here just when the test calls Wire for it.
class PortState : public OrvRig {};

// The search goes up from 1 and stops at the first port that opens: 1 and 3 have no wire, 2 is
// held, 4 opens, and 6 is not tried although it is free.
TEST_F(PortState, FindIdlePortTakesTheFirstFreeOfOneToEight) {
  Wire(2);
  Wire(4);
  Wire(6);
  // The handle has to stay in scope during the search, because dropping it would free COM2 and the
  // search would stop there.
  auto busy = wires[2]->OpenPcLine(nullptr);  // someone else holds COM2
  ASSERT_TRUE(busy);
  // Both indexes start away from the expected 1 and 0, so the checks show that the search itself
  // sets them back to 9600 without parity.
  BaudIndex = 4;
  ParityIndex = 2;
  FindIdlePort();
  ASSERT_TRUE(IsPortOpen());
  EXPECT_EQ(PortNumber, 4);
  EXPECT_EQ(BaudIndex, 1);
  EXPECT_EQ(ParityIndex, 0);
  EXPECT_TRUE(wires[4]->PcOpen());
  EXPECT_EQ(opener.tried(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(TimeoutBase, 6);  // no line settings applied yet
}

TEST_F(PortState, FindIdlePortWithoutFreePortLeavesItClosed) {
  Wire(9);  // beyond the search
  FindIdlePort();
  EXPECT_FALSE(IsPortOpen());
  EXPECT_EQ(opener.tried(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A baud item of -1 is kept as 255 in the index, while the line is set to 9600. TimeoutBase still
// follows item + 8, here -1 + 8 = 7.
TEST_F(PortState, DialogOkWithoutBaudSelectionOpensAt9600) {
  Wire(3);
  // List items count from 0, so item 2 is COM3. The fake's list and the call's first argument have
  // to name the same port.
  view.combos[QmCtl::Comb_ComNo].index = 2;
  ASSERT_TRUE(DialogOpenPort(2, -1, 0));
  EXPECT_EQ(PortNumber, 3);
  EXPECT_EQ(BaudIndex, 255);
  EXPECT_EQ(TimeoutBase, 7);
  EXPECT_EQ(wires[3]->PcLine().baud, 9600);
  EXPECT_EQ(wires[3]->PcLine().parity, Parity::None);
  EXPECT_EQ(view.panels[1], "COM3");
  EXPECT_EQ(view.panels[2], "9600-N-1");
  EXPECT_EQ(view.panels[3], "Connect...");
  EXPECT_TRUE(view.Timer(QmTimer::Timer_RecData));
}

// One run of the port dialog. The items are zero-based list positions with -1 for no selection,
// and timeoutBase is baudItem + 8 in each row, such as 2 + 8 = 10 for 4800.
struct DialogCase {
  // Becomes the suffix of the generated test name, so it must be unique and made of letters,
  // digits and underscores.
  const char* name;
  // Language 1 gives the English panel text; the rows with 0 and 2 both expect the Chinese one.
  int lang, baudItem, parityItem;
  int baud;
  Parity parity;
  const char* panel2;
  const char* panel3;
  int timeoutBase;
};

// GoogleTest finds this by argument lookup and prints the case name on a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const DialogCase& c, std::ostream* os) {
  *os << c.name;
}

class DialogSettings : public OrvRig, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogSettings, AppliesBaudAndParity) {
  const DialogCase& c = GetParam();
  LanguageFlag = static_cast<unsigned char>(c.lang);
  Wire(1);
  ASSERT_TRUE(DialogOpenPort(0, c.baudItem, c.parityItem));
  EXPECT_EQ(wires[1]->PcLine().baud, c.baud);
  EXPECT_EQ(wires[1]->PcLine().parity, c.parity);
  EXPECT_EQ(wires[1]->PcLine().dataBits, 8);
  EXPECT_EQ(wires[1]->PcLine().stopBits, serialcomm::StopBits::One);
  EXPECT_EQ(view.panels[2], c.panel2);
  EXPECT_EQ(view.panels[3], c.panel3);
  EXPECT_EQ(TimeoutBase, c.timeoutBase);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogSettings,
    ::testing::Values(
        DialogCase{"E4800", 1, 2, 2, 4800, Parity::Even, "4800-E-1", "Connect...", 10},
        DialogCase{"O19200Chinese", 0, 0, 1, 19200, Parity::Odd, "19200-O-1", "连接中...", 8},
        DialogCase{"N300", 1, 5, 0, 300, Parity::None, "300-N-1", "Connect...", 13},
        DialogCase{"NoParity", 2, 3, -1, 2400, Parity::None, "2400-N-1", "连接中...", 11}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call asks for the same port with other settings. Reading 4800 (item 2) afterwards
// shows that the second open took effect and not just the first one surviving.
TEST_F(PortState, ReopeningTheOpenPortClosesItFirst) {
  Wire(2);
  ASSERT_TRUE(DialogOpenPort(1, 1, 0));
  ASSERT_TRUE(DialogOpenPort(1, 2, 1));  // would fail with EBUSY if still open
  EXPECT_EQ(wires[2]->PcLine().baud, 4800);
  EXPECT_TRUE(view.messages.empty());
}

// Port numbers are item + 1, so item 8 is COM9. That lies beyond the search range of 1 to 8, yet
// it must be released like any other when COM1 is chosen.
TEST_F(PortState, AnotherPortChosenClosesTheOldOneWhateverItsNumber) {
  Wire(1);
  Wire(9);
  ASSERT_TRUE(DialogOpenPort(8, 1, 0));  // the empty ninth item: COM9
  EXPECT_EQ(PortNumber, 9);
  ASSERT_TRUE(DialogOpenPort(0, 1, 0));
  EXPECT_FALSE(wires[9]->PcOpen());
  EXPECT_TRUE(wires[1]->PcOpen());
}

// A failed open leaves no port number behind: the next read searches.
TEST_F(PortState, FailedDialogOpenLeavesTheSearchFree) {
  for (int lang : {1, 0}) {
    ResetQmcmdState();
    LanguageFlag = static_cast<unsigned char>(lang);
    view.messages.clear();
    // Wire replaces the COM1 wire of the round before, so each language starts with a line that
    // nobody has opened.
    Wire(1);
    EXPECT_FALSE(DialogOpenPort(4, 1, 0));  // COM5 does not exist
    EXPECT_EQ(PortNumber, 0);
    EXPECT_EQ(view.panels[3], lang == 1 ? "Disconnect" : "已断开");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].kind, "plain");
    EXPECT_EQ(view.messages[0].text, lang == 1 ? "Port open error!" : "打开通讯端口错误!");
    EXPECT_EQ(view.messages[0].outcome, QmOutcome::PortOpenFailed);
    EXPECT_EQ(view.messages[0].caption, "CommError");

    // With PortNumber at 0 the exchange looks for a port itself. The message count stays at 1, so
    // the earlier failure is not reported again.
    BeginExchange(false);  // the search finds COM1
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(wires[1]->PcOpen());
    EXPECT_EQ(PortNumber, 1);
    EXPECT_TRUE(Running());
  }
}

// Here the port does open and only the line settings are refused. The call returns true, unlike a
// failed open, although the port ends up closed. In English both failures share text and caption,
// so only the outcome tells them apart.
TEST_F(PortState, RefusedLineSettingsCloseThePort) {
  for (int lang : {1, 0}) {
    ResetQmcmdState();
    LanguageFlag = static_cast<unsigned char>(lang);
    view.messages.clear();
    Wire(2).SetRefuseLineState(true);
    view.combos[QmCtl::Comb_ComNo].index = 1;
    EXPECT_TRUE(DialogOpenPort(1, 2, 2));  // the dialog still closes
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].kind, "plain");
    EXPECT_EQ(view.messages[0].text, lang == 1 ? "Port open error!" : "通讯端口设置错误!");
    EXPECT_EQ(view.messages[0].outcome, QmOutcome::PortSettingsFailed);
    EXPECT_EQ(view.messages[0].caption, lang == 1 ? "CommError" : "Set_Error");
    EXPECT_FALSE(IsPortOpen());
    EXPECT_FALSE(wires[2]->PcOpen());
    EXPECT_EQ(PortNumber, 0);
    EXPECT_EQ(view.panels[1], "COM2");  // panels keep their new texts
    EXPECT_EQ(view.panels[2], "4800-E-1");
    EXPECT_EQ(view.panels[3], lang == 1 ? "Disconnect" : "已断开");
  }
}

// The rounds share one unit state without a reset. This works because ClosePort leaves the port
// closed before Wire replaces the wire in the second round.
TEST_F(PortState, ClosePortShowsDisconnectAndStopsTheTerminal) {
  for (int lang : {1, 0}) {
    LanguageFlag = static_cast<unsigned char>(lang);
    Wire(1);
    ASSERT_TRUE(DialogOpenPort(0, 1, 0));
    ClosePort();
    EXPECT_FALSE(IsPortOpen());
    EXPECT_FALSE(wires[1]->PcOpen());
    EXPECT_EQ(PortNumber, 0);
    EXPECT_EQ(view.panels[3], lang == 1 ? "Disconnect" : "已断开");
    EXPECT_FALSE(view.Timer(QmTimer::Timer_RecData));
    // A marker no code writes: if the second ClosePort touched the panel, the marker would be
    // gone.
    view.panels[3] = "x";
    ClosePort();  // nothing open: nothing happens
    EXPECT_EQ(view.panels[3], "x");
  }
}

// The connect scan: parities first, then the next baud rate, 19200 after 300.
TEST_F(PortState, ScanSteppingCoversEveryBaudAndParityAndWraps) {
  Wire(1);
  FindIdlePort();
  ApplyScanSettings();
  const char* expected[] = {"9600-N-1",  "9600-O-1",  "9600-E-1",  "4800-N-1", "4800-O-1",
                            "4800-E-1",  "2400-N-1",  "2400-O-1",  "2400-E-1", "1200-N-1",
                            "1200-O-1",  "1200-E-1",  "300-N-1",   "300-O-1",  "300-E-1",
                            "19200-N-1", "19200-O-1", "19200-E-1", "9600-N-1"};
  const int rates[] = {9600, 4800, 2400, 1200, 300, 19200, 9600};
  // Step i stands for rate i / 3 and parity i % 3: i = 4 is 4800 with odd parity. Six rates by
  // three parities make 18 settings, and the 19th step checks the wrap to the first.
  for (int i = 0; i < 19; ++i) {
    if (i > 0) {
      // The caller only raises the parity. When it reaches 3, as between i = 2 and i = 3,
      // ApplyScanSettings puts it back to 0 and moves on to the next baud rate.
      ParityIndex = static_cast<std::uint8_t>(ParityIndex + 1);
      ApplyScanSettings();
    }
    SCOPED_TRACE(i);
    EXPECT_EQ(view.panels[2], expected[i]);
    EXPECT_EQ(view.panels[1], "COM1");
    EXPECT_EQ(view.panels[3], "Connect...");
    EXPECT_EQ(wires[1]->PcLine().baud, rates[i / 3]);
    // The cast relies on the enumerators None, Odd and Even having the values 0, 1 and 2.
    EXPECT_EQ(wires[1]->PcLine().parity, static_cast<Parity>(i % 3));
    // The dialog's lists follow the port.
    EXPECT_EQ(view.combos[QmCtl::ComboBaudRate].index, BaudIndex);
    EXPECT_EQ(view.combos[QmCtl::ComboParity].index, ParityIndex);
    EXPECT_EQ(view.combos[QmCtl::Comb_ComNo].index, 0);
    // TimeoutBase is checked from the first baud change on; at 4800, for example, it is 2 + 8 =
    // 10.
    if (i >= 3) {
      EXPECT_EQ(TimeoutBase, BaudIndex + 8);
    }
  }
  EXPECT_EQ(TimeoutBase, 9);  // back at 9600
}

TEST_F(PortState, ScanFromNoBaudSelectionKeeps9600UntilItWraps) {
  Wire(1);
  ASSERT_TRUE(DialogOpenPort(0, -1, 0));
  ApplyScanSettings();
  EXPECT_EQ(view.panels[2], "-N-1");  // no baud text kept yet
  EXPECT_EQ(wires[1]->PcLine().baud, 9600);
  // The index is 255 here, and the fake list turns an index outside its items into -1.
  EXPECT_EQ(view.combos[QmCtl::ComboBaudRate].index, -1);
  // Stands for the scan having run through the parities. The wrap takes the baud index from 255 to
  // 0, which is 19200, and from then on the text and TimeoutBase (0 + 8) follow the index again.
  ParityIndex = 3;
  ApplyScanSettings();
  EXPECT_EQ(BaudIndex, 0);
  EXPECT_EQ(view.panels[2], "19200-N-1");
  EXPECT_EQ(wires[1]->PcLine().baud, 19200);
  EXPECT_EQ(TimeoutBase, 8);
}

}  // namespace
