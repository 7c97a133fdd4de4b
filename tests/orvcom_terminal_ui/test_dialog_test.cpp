/*
 * Clicks the buttons of the register dialog against a simulated radio and checks the frames sent,
 * the text shown, the messages raised and the time waited. A click writes a frame to the wire, the
 * dialog's Sleep moves virtual time on, the radio's frame hook answers from a register table, and
 * the dialog reads what has arrived. The port, baud index, view and language are globals shared
 * with the dialog, so the fixture sets them up before a test and resets them after it. Tests of
 * silence or damaged replies put their own hook in place of the fixture's.
 */
#include "Test.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Language.h"
#include "Qmcmd.h"
#include "orv_line.h"
#include "orv_registers.h"
#include "param_names.h"
#include "radio_frame.h"
#include "terminal_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

using radiosim::OrvBytes;

// The dialog on the in-process transceiver; its sleeps advance virtual time.
class TestDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetQmcmdState();
    LanguageFlag = 0;
    SetQmcmdView(&view);
    wire.radio().SetFrameHook([this](const OrvBytes& f) { return registers.Answer(f); });
    // A wait is recorded and spent on the wire's clock, so no real time passes and a reply arrives
    // only if the wait covers its time on the line.
    dialog.Sleep = [this](int ms) {
      slept.push_back(ms);
      wire.Advance(ms);
    };
    dialog.show();
    QApplication::processEvents();
  }
  // The view is a member of the fixture, so the global pointer to it has to be cleared before the
  // fixture is destroyed.
  void TearDown() override {
    SetQmcmdView(nullptr);
    ResetQmcmdState();
    LanguageFlag = 0;
  }

  // An index outside 0 to 5 runs the wire and the radio at index 1 but still goes into BaudIndex
  // as given: 255 leaves a working 9600 link with no speed selected in the dialog. A failed
  // assertion ends only this helper, and the test goes on.
  void OpenPort(int baudIndex = 1) {
    serialcomm::SerialError err;
    PortHandle = wire.OpenPcLine(&err);
    ASSERT_TRUE(PortHandle) << err.text;
    serialcomm::LineState line;
    line.baud = radiosim::OrvBaudRate(baudIndex < 0 || baudIndex > 5 ? 1 : baudIndex);
    ASSERT_TRUE(PortHandle->SetLineState(line, &err));
    wire.radio().settings().baudIndex = baudIndex < 0 || baudIndex > 5 ? 1 : baudIndex;
    BaudIndex = static_cast<std::uint8_t>(baudIndex);
    PortNumber = 1;
  }

  OrvBytes LastWrite() const {
    const auto writes = wire.Writes();
    return writes.empty() ? OrvBytes{} : writes.back().bytes;
  }

  QColor DisColour() const { return dialog.EditDis->palette().color(QPalette::Text); }

  RecordingView view;
  radiosim::OrvWire wire;
  radiosim::OrvRegisters registers;
  TFormTest dialog;
  std::vector<int> slept;
};

TEST_F(TestDialog, ReadOneSendsTheReadFrameAndShowsTheRawReply) {
  OpenPort();
  registers.Set(0x1F, 0x5C);
  dialog.Edit2->setText("1F");
  dialog.Button3->click();
  // The last two bytes are the sum of those after 55 AA, high byte first: 03 + 99 + 1F = 00BB. The
  // reply has the value in the address's place: 03 + 99 + 5C = 00F8.
  EXPECT_EQ(LastWrite(), (OrvBytes{0x55, 0xAA, 0x03, 0x99, 0x1F, 0x00, 0xBB}));
  EXPECT_EQ(slept, std::vector<int>{110});
  EXPECT_EQ(dialog.EditDis->text(), "55 AA 03 99 5C 00 F8 ");
  EXPECT_TRUE(view.shown.empty());
}

TEST_F(TestDialog, WriteOneChangesTheRegister) {
  OpenPort();
  dialog.Edit3->setText("10");
  dialog.Edit4->setText("ff");
  dialog.Button4->click();
  // Here the sum carries into its high byte: 04 + 88 + 10 + FF = 019B, sent as 01 9B.
  EXPECT_EQ(LastWrite(), (OrvBytes{0x55, 0xAA, 0x04, 0x88, 0x10, 0xFF, 0x01, 0x9B}));
  EXPECT_EQ(registers.Get(0x10), 0xFF);
  EXPECT_EQ(dialog.EditDis->text(), "55 AA 04 88 10 FF 01 9B ");
}

struct TxCase {
  const char* button;
  OrvBytes frame;
  radiosim::OrvRegisters::TxTest state;
};

class TransmitTest : public TestDialog, public ::testing::WithParamInterface<TxCase> {};

TEST_P(TransmitTest, SendsItsFixedFrame) {
  OpenPort();
  dialog.findChild<QPushButton*>(GetParam().button)->click();
  EXPECT_EQ(LastWrite(), GetParam().frame);
  EXPECT_EQ(registers.txTest(), GetParam().state);
  // The three commands get the same answer, so the radio's state, not the text shown, tells them
  // apart.
  EXPECT_EQ(dialog.EditDis->text(), "55 AA 02 20 00 22 ");
}

INSTANTIATE_TEST_SUITE_P(Frames, TransmitTest,
                         ::testing::Values(TxCase{"Button1",
                                                  {0x55, 0xAA, 0x04, 0x20, 0x08, 0x00, 0x00, 0x2C},
                                                  radiosim::OrvRegisters::TxTest::Carrier},
                                           TxCase{"Button6",
                                                  {0x55, 0xAA, 0x04, 0x20, 0x08, 0x03, 0x00, 0x2F},
                                                  radiosim::OrvRegisters::TxTest::Frequency},
                                           TxCase{"Button5",
                                                  {0x55, 0xAA, 0x04, 0x20, 0x09, 0x00, 0x00, 0x2D},
                                                  radiosim::OrvRegisters::TxTest::Off}),
                         testsupport::ParamName([](const TxCase& c) {
                           return std::string(c.button);
                         }));

// The same register is read each time, so only the colour tells a new reply from the old one.
// Either colour may come first, but one has to be red.
TEST_F(TestDialog, ReplyColourAlternates) {
  OpenPort();
  dialog.Button3->click();
  const QColor first = DisColour();
  dialog.Button3->click();
  const QColor second = DisColour();
  dialog.Button3->click();
  EXPECT_NE(first, second);
  EXPECT_EQ(DisColour(), first);
  EXPECT_TRUE(first == QColor(Qt::red) || second == QColor(Qt::red));
  SaveScreenshot(&dialog, "test_dialog_read_one");
}

struct EditCase {
  const char* text;
  int addr;  // -1: refused
};

class AddressEdit : public TestDialog, public ::testing::WithParamInterface<EditCase> {};

TEST_P(AddressEdit, OnlyTheLastTwoDigitsCount) {
  OpenPort();
  dialog.Edit2->setText(QString::fromUtf8(GetParam().text));
  dialog.Button3->click();
  // A refused text has to stop before the port is used: one message, nothing written and no wait.
  if (GetParam().addr < 0) {
    EXPECT_TRUE(wire.Writes().empty());
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_TRUE(slept.empty());
  } else {
    ASSERT_FALSE(LastWrite().empty());
    EXPECT_EQ(LastWrite()[4], GetParam().addr);
    EXPECT_TRUE(view.shown.empty());
  }
}

// Blanks at the ends do not count and the last two characters are read as hex: "1A3" gives A3, "
// 0b " gives 0B, an empty field gives 0. A blank between the digits is refused, and so are
// full-width digits.
INSTANTIATE_TEST_SUITE_P(Texts, AddressEdit,
                         ::testing::Values(EditCase{"1A3", 0xA3}, EditCase{"", 0}, EditCase{"7", 7},
                                           EditCase{" 0b ", 0x0B}, EditCase{"G1", -1},
                                           EditCase{"1 2", -1}, EditCase{"１２", -1}),
                         testsupport::ParamName([](const EditCase& c) {
                           return std::string(c.text);
                         }));

TEST_F(TestDialog, NoReplyShowsTheMessageInTheChosenLanguage) {
  OpenPort();
  wire.radio().SetFrameHook([](const OrvBytes&) { return std::nullopt; });
  dialog.Button3->click();
  LanguageFlag = 1;
  dialog.Button3->click();
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_EQ(view.shown[0], (Shown{"无响应", ""}));
  EXPECT_EQ(view.shown[1], (Shown{"No respond", ""}));
  EXPECT_EQ(dialog.EditDis->text(), " ");
}

TEST_F(TestDialog, TooLongAReplyIsDiscardedSilently) {
  OpenPort();
  // These 25 bytes are more than the dialog takes as a reply. Unlike silence this gives no
  // message, but the input has to end empty, or the rest would be taken for the next reply.
  wire.SendFromRadio(OrvBytes(25, 0x33), 5);
  dialog.Button1->click();
  EXPECT_EQ(dialog.EditDis->text(), " ");
  EXPECT_TRUE(view.shown.empty());
  EXPECT_EQ(PortHandle->Status().waiting, 0u);
}

TEST_F(TestDialog, ClosedPortGivesTheNoReplyMessagesWithoutWaiting) {
  dialog.Button3->click();
  dialog.Button2->click();
  EXPECT_EQ(view.shown, (std::vector<Shown>{{"无响应", ""}, {"Read Error", ""}}));
  EXPECT_TRUE(slept.empty());
}

TEST_F(TestDialog, ReadAllDumpsThirtyThreeRegisters) {
  OpenPort();
  std::string expected;
  // Addresses 0 to 32 get the values C0 to E0. Each takes two digits and a blank, which makes the
  // 99 characters below.
  for (int a = 0; a < 33; ++a) {
    registers.Set(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(0xC0 + a));
    const std::uint8_t v = static_cast<std::uint8_t>(0xC0 + a);
    expected += radioframe::BytesToHex(&v, 1);
  }
  dialog.Button2->click();
  EXPECT_EQ(view.shown, (std::vector<Shown>{{"Read End", ""}}));
  EXPECT_EQ(dialog.Memo1->toPlainText().size(), 99);
  EXPECT_EQ(dialog.Memo1->toPlainText().toStdString(), expected);
  EXPECT_EQ(slept, std::vector<int>(33, 150));
  EXPECT_EQ(wire.Writes().size(), 33u);
  SaveScreenshot(&dialog, "test_dialog_read_all");
}

TEST_F(TestDialog, ReadAllWithoutReplyStopsAfterOneWait) {
  OpenPort(3);
  wire.radio().SetFrameHook([](const OrvBytes&) { return std::nullopt; });
  dialog.Button2->click();
  EXPECT_EQ(view.shown, (std::vector<Shown>{{"Read Error", ""}}));
  // The first silence ends the dump; 33 waits of 250 ms would take over 8 seconds.
  EXPECT_EQ(slept, std::vector<int>{250});
  EXPECT_EQ(dialog.Memo1->toPlainText(), " ");
}

TEST_F(TestDialog, ReadAllStopsOnAFlood) {
  OpenPort();
  wire.SendFromRadio(OrvBytes(120, 0x55), 1);
  dialog.Button2->click();
  EXPECT_EQ(view.shown, (std::vector<Shown>{{"Read Error", ""}}));
  EXPECT_EQ(slept.size(), 1u);
  EXPECT_EQ(PortHandle->Status().waiting, 0u);
}

TEST_F(TestDialog, ABadReplyInTheMiddleDoesNotSpoilTheDump) {
  OpenPort();
  int n = 0;
  wire.radio().SetFrameHook([this, &n](const OrvBytes& f) -> std::optional<OrvBytes> {
    auto reply = registers.Answer(f);
    if (reply && ++n == 5) reply->back() ^= 0xFF;  // address 4 gets a bad sum
    return reply;
  });
  dialog.Button2->click();
  EXPECT_EQ(view.shown, (std::vector<Shown>{{"Read End", ""}}));
  const QString dump = dialog.Memo1->toPlainText();
  EXPECT_EQ(dump.size(), 99);
  // Address 4 starts at 4 * 3 = 12. The three-character mark keeps the later values in their
  // places.
  EXPECT_EQ(dump.mid(12, 3), "?? ");
}

TEST_F(TestDialog, ALastAddressWithoutValidReplyIsAReadError) {
  OpenPort();
  int n = 0;
  wire.radio().SetFrameHook([this, &n](const OrvBytes& f) -> std::optional<OrvBytes> {
    auto reply = registers.Answer(f);
    // Reply 33 belongs to address 32, the last one. A bad sum there drops the 32 good values as
    // well, while in the middle of the dump it costs one value.
    if (reply && ++n == 33) reply->back() ^= 0xFF;
    return reply;
  });
  dialog.Button2->click();
  EXPECT_EQ(view.shown, (std::vector<Shown>{{"Read Error", ""}}));
  EXPECT_EQ(dialog.Memo1->toPlainText(), " ");
}

TEST(TestDialogWaits, FollowTheBaudIndexAndFallBackTo9600) {
  const int single[] = {20, 110, 200, 290, 380, 470};
  const int dump[] = {100, 150, 200, 250, 300, 350};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(TFormTest::SingleWaitMs(i), single[i]);
    EXPECT_EQ(TFormTest::DumpWaitMs(i), dump[i]);
  }
  for (int i : {6, 255}) {
    EXPECT_EQ(TFormTest::SingleWaitMs(i), 110);
    EXPECT_EQ(TFormTest::DumpWaitMs(i), 150);
  }
}

// At 300 baud a read and its reply take 14 characters of line time, longer
// than the table's waits: the dialog waits half as long again as the line.
TEST_F(TestDialog, At300BaudReadOneAndReadAllGetTheirReplies) {
  OpenPort(5);
  registers.Set(0x07, 0xA5);
  dialog.Edit2->setText("07");
  dialog.Button3->click();
  EXPECT_TRUE(view.shown.empty());
  EXPECT_EQ(dialog.EditDis->text().toStdString(),
            radioframe::BytesToHex(radioframe::Framed({0x03, 0x99, 0xA5}).data(), 7));
  EXPECT_EQ(slept, std::vector<int>{700});

  slept.clear();
  std::string expected;
  for (int a = 0; a < 33; ++a) {
    const auto v = static_cast<std::uint8_t>(0x40 + a);
    registers.Set(static_cast<std::uint8_t>(a), v);
    expected += radioframe::BytesToHex(&v, 1);
  }
  dialog.Button2->click();
  EXPECT_EQ(view.shown, (std::vector<Shown>{{"Read End", ""}}));
  EXPECT_EQ(dialog.Memo1->toPlainText().toStdString(), expected);
  EXPECT_EQ(slept, std::vector<int>(33, 700));
}

// The arguments are the table's wait, the characters both ways, the baud index and the parity. A
// read and its reply are 14 characters, a write and its reply 16. At 1200 baud 16 characters of 11
// bits take 147 ms, or 220 with half added, so the table's 380 stands.
TEST(TestDialogWaits, NeverShorterThanTheLineAndTheTableFrom1200Up) {
  for (int parity : {0, 2}) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(TFormTest::LineWaitMs(TFormTest::SingleWaitMs(i), 16, i, parity),
                TFormTest::SingleWaitMs(i));
      EXPECT_EQ(TFormTest::LineWaitMs(TFormTest::DumpWaitMs(i), 14, i, parity),
                TFormTest::DumpWaitMs(i));
    }
  }
  // 300 baud: 14 characters of 10 bits are 467 ms, of 11 bits (parity) 513 ms.
  EXPECT_EQ(TFormTest::LineWaitMs(350, 14, 5, 0), 700);
  // Parity 1 and 2 add the same one bit: 14 * 11 bits at 300 baud with half added give 770 ms, 16
  // * 11 bits give 880.
  EXPECT_EQ(TFormTest::LineWaitMs(350, 14, 5, 2), 770);
  EXPECT_EQ(TFormTest::LineWaitMs(470, 16, 5, 1), 880);
}

TEST_F(TestDialog, UnselectedBaudWaitsAs9600) {
  OpenPort(255);
  dialog.Button3->click();
  EXPECT_EQ(slept, std::vector<int>{110});
  // 21 characters are the seven bytes of a whole reply, so the link works although no speed is
  // selected.
  EXPECT_EQ(dialog.EditDis->text().size(), 21);
}

}  // namespace
}  // namespace orvtest
