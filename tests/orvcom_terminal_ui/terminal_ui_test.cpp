/*
 * Drives the terminal part of the main window against a real pty: bytes put on the wire must come
 * out in the receive area and on the RX panel, and text in the send area must reach the far end
 * and count on TX. Time belongs to the tests: RecTicks and TrttTicks stand for the receive and
 * send timers, while Arrive and Drain move real bytes between them. Refusals land in view.shown,
 * where text and caption are compared. Panels 4 and 5 hold TX and RX; their first texts "TX :0"
 * and "RX:0" are spelt unlike a written zero, "TX : 0", so they also prove that nothing was ever
 * counted.
 */
#include <QApplication>
#include <QScrollBar>
#include <chrono>
#include <thread>

#include "Language.h"
#include "TermText.h"
#include "param_names.h"
#include "radio_frame.h"
#include "terminal_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

// Line breaks come back as a single \n whatever the wire carried, so expected texts here are
// written with \n where the bytes sent have \r\n.
QString RecText(TForm1* f) {
  return f->Memo_Rec->toPlainText();
}

// The fixture's Gbk is a protected member, out of reach for the parameter tables at namespace
// scope; those build their bytes with this one.
std::string GbkOf(const char* utf8) {
  return termtext::ToLine(QString::fromUtf8(utf8));
}

TEST_F(TerminalWindow, ChineseSplitAcrossTicksArrivesWholeAndIsCounted) {
  OpenPort();
  const std::string gbk = Gbk("你好，电台\r\nline 2");
  Arrive(gbk.substr(0, 3));  // ends inside 好
  RecTicks(1);
  EXPECT_EQ(RecText(form), QString::fromUtf8("你"));
  Arrive(gbk.substr(3));
  RecTicks(1);
  EXPECT_EQ(RecText(form), QString::fromUtf8("你好，电台\nline 2"));
  EXPECT_EQ(form->PanelText(5), QStringLiteral("RX : %1").arg(gbk.size()));
}

TEST_F(TerminalWindow, HexDisplayShowsEveryByte) {
  OpenPort();
  form->Check_RecHex->setChecked(true);
  // The length is given because a string built from the bare literal would end at the 00 in the
  // middle.
  Arrive(std::string("\x55\xAA\x03\x00\x0F\xF0", 6));
  RecTicks(1);
  EXPECT_EQ(RecText(form), "55 AA 03 00 0F F0 ");
}

// A zero byte shows as nothing and hides nothing: the text view, the
// hexadecimal view and RX agree on what arrived. The text view used to stop
// at the zero byte and drop the rest of the tick.
struct ZeroCase {
  // Becomes the last part of the test's name, so it may hold only what gtest allows there, and no
  // two cases may share it.
  const char* name;
  std::vector<std::string> ticks;  // bytes arriving before each receive tick
  const char* shown;               // UTF-8
};

class ZeroBytes : public TerminalWindow, public ::testing::WithParamInterface<ZeroCase> {};

// Runs the same bytes through both views. RX goes on adding up across them, since clearing the
// receive area leaves the counter alone: seven bytes give "RX : 7" after the text view and "RX :
// 14" after the hexadecimal one.
TEST_P(ZeroBytes, HideNothingThatFollowsThem) {
  OpenPort();
  std::string all;
  for (const std::string& t : GetParam().ticks) {
    Arrive(t);
    RecTicks(1);
    all += t;
  }
  EXPECT_EQ(RecText(form), QString::fromUtf8(GetParam().shown));
  EXPECT_EQ(form->PanelText(5), QStringLiteral("RX : %1").arg(all.size()));
  // The same bytes in the hexadecimal view.
  form->Memo_Rec->clear();
  form->Check_RecHex->setChecked(true);
  Arrive(all);
  RecTicks(1);
  EXPECT_EQ(RecText(form).toStdString(),
            radioframe::BytesToHex(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()));
  EXPECT_EQ(form->PanelText(5), QStringLiteral("RX : %1").arg(2 * all.size()));
}

// BetweenCrAndLf checks that the zero is dropped before line ends are judged: \r and \n still make
// one break, not two. The last case holds half a character over a tick with a zero in front of it,
// so the dropped zero must not disturb the half that is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, ZeroBytes,
    ::testing::Values(
        ZeroCase{"InTheMiddle", {std::string("abc\0def", 7)}, "abcdef"},
        ZeroCase{"AtTheStart", {std::string("\0\0ok\r\n", 6)}, "ok\n"},
        ZeroCase{"BetweenCrAndLf", {std::string("a\r\0\nb", 5)}, "a\nb"},
        ZeroCase{"ChineseAround", {GbkOf("你") + std::string(1, '\0') + GbkOf("好")}, "你好"},
        ZeroCase{"ChineseSplitAcrossTicksAfterAZero",
                 {std::string("\0", 1) + GbkOf("数").substr(0, 1),
                  GbkOf("数").substr(1) + std::string("\0x", 2)},
                 "数x"}),
    [](const auto& info) { return info.param.name; });

// Bytes that pile up between two ticks (a tick that a busy machine delays)
// are all shown and counted, in either view.
struct BurstCase {
  const char* name;
  // Chooses the hexadecimal view; the same burst is expected in either one.
  bool hex;
};

class Burst : public TerminalWindow, public ::testing::WithParamInterface<BurstCase> {};

// Each line is 26 bytes, so 5000 bytes are 192 whole lines and the first 8 characters of the next;
// the cut does not fall inside a line end. Arrive is no use here: it returns once all the bytes
// are reported waiting, and the line buffer cannot hold 5000 at a time.
TEST_P(Burst, PiledUpBetweenTwoTicksIsShownAndCountedWhole) {
  OpenPort();
  // About 193 lines pass the limit of 100 that holds while this box is checked, and the area would
  // be emptied before the comparison.
  form->Check_AutoClr->setChecked(false);
  form->Check_RecHex->setChecked(GetParam().hex);
  std::string burst;
  for (int i = 0; burst.size() < 5000; ++i)
    burst += QString::asprintf("%04d a line of the burst\r\n", i).toStdString();
  burst.resize(5000);
  const QString text = QString::fromStdString(burst).replace("\r\n", "\n").replace('\r', '\n');
  // A pty's line buffer holds 4095 bytes; the kernel keeps the rest and
  // passes it on as the tick reads.
  ASSERT_TRUE(pty.WriteMaster(testsupport::Bytes(burst.begin(), burst.end())));
  // Waits up to about a second for the pile to build, so that the first tick really meets a burst.
  // The threshold of 4000 stays under the 4095 that the buffer can show; waiting for 5000 would
  // run out the loop.
  for (int i = 0; i < 500 && PortHandle->Status().waiting < 4000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  RecTicks(1);
  // The rest trickles in from the kernel as reads make room, so ticks go on until the count is
  // complete. The bound of 500 turns a lost byte into a failed comparison below instead of a hang.
  for (int i = 0; i < 500 && form->Term.RxTotal < 5000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RecTicks(1);
  }
  const QString expected =
      GetParam().hex ? QString::fromStdString(radioframe::BytesToHex(
                           reinterpret_cast<const std::uint8_t*>(burst.data()), burst.size()))
                     : text;
  EXPECT_EQ(RecText(form), expected);
  EXPECT_EQ(form->PanelText(5), "RX : 5000");
  // Nothing may be left over: a complete count with bytes still waiting would mean that some were
  // counted twice or came from elsewhere.
  EXPECT_EQ(PortHandle->Status().waiting, 0u);
}

INSTANTIATE_TEST_SUITE_P(Views, Burst,
                         ::testing::Values(BurstCase{"Text", false}, BurstCase{"Hex", true}),
                         [](const auto& info) { return info.param.name; });

// The 1023 fillers put the two bytes of 中 at offsets 1023 and 1024, so a read that ends after 1024
// bytes takes only the first of them. The rest must join it within the same tick. RX shows 1023 +
// 4 + 2 = 1029.
TEST_F(TerminalWindow, ACharacterSplitBetweenTwoReadsOfOneTickIsShownOnce) {
  OpenPort();
  form->Check_AutoClr->setChecked(false);
  const std::string data = std::string(1023, 'x') + Gbk("中文") + "\r\n";  // 中 at 1023..1024
  Arrive(data);
  RecTicks(1);
  EXPECT_EQ(RecText(form), QString(1023, 'x') + QString::fromUtf8("中文\n"));
  EXPECT_EQ(form->PanelText(5), QStringLiteral("RX : %1").arg(data.size()));
}

// The port is never opened here. The panel must keep its first text "RX:0"; a tick that wrote a
// count of zero would leave "RX : 0" and fail.
TEST_F(TerminalWindow, ClosedPortTicksDoNothing) {
  RecTicks(10);
  EXPECT_EQ(form->PanelText(5), "RX:0");
}

// One setting of the automatic clearing box, the number of lines received, and whether the area
// must be empty afterwards.
struct ClearCase {
  bool autoClr;
  int lines;
  bool cleared;
};

class AutoClear : public TerminalWindow, public ::testing::WithParamInterface<ClearCase> {};

// A line is one digit and \r\n, three bytes, so a piece of 999 bytes is 333 whole lines. With 1001
// lines the first three pieces bring 999 and the last brings 2, which crosses the limit at the
// very end; that is why the area is expected to be empty and not to hold a remainder.
TEST_P(AutoClear, EmptiesTheReceiveAreaBeyondItsLimit) {
  OpenPort();
  form->Check_AutoClr->setChecked(GetParam().autoClr);
  std::string all;
  for (int i = 1; i <= GetParam().lines; ++i) all += std::to_string(i % 10) + "\r\n";
  // Sending in pieces keeps each one well below the line buffer's 4095 bytes, which Arrive needs
  // to see them all waiting.
  for (std::size_t at = 0; at < all.size(); at += 999) {
    Arrive(all.substr(at, 999));
    RecTicks(1);
  }
  if (GetParam().cleared)
    EXPECT_EQ(RecText(form), "");
  else
    EXPECT_EQ(RecText(form).count('\n'), GetParam().lines);
}

// The cases sit on both sides of each limit: with the box checked 100 lines stay and 101 are
// cleared, without it 1000 stay and 1001 are cleared. Unchecking the box raises the limit; it does
// not remove it.
INSTANTIATE_TEST_SUITE_P(Limits, AutoClear,
                         ::testing::Values(ClearCase{true, 100, false}, ClearCase{true, 101, true},
                                           ClearCase{false, 101, false},
                                           ClearCase{false, 1000, false},
                                           ClearCase{false, 1001, true}),
                         testsupport::ParamName([](const ClearCase& c) {
                           return std::string(c.autoClr ? "AutoClear" : "NoAutoClear") +
                                  std::to_string(c.lines) + "Lines";
                         }));

TEST_F(TerminalWindow, WrappedHexLinesCountForAutoClear) {
  OpenPort();
  form->Check_RecHex->setChecked(true);
  // Hexadecimal data has no line breaks; the area still empties once the
  // wrapped lines pass the limit.
  bool cleared = false;
  // Each round adds 3000 characters, two digits and a space per byte. The loop stops at the first
  // empty area, since a further round would fill it again; 40 rounds without clearing fail the
  // test.
  for (int i = 0; i < 40 && !cleared; ++i) {
    Arrive(std::string(1000, 'A'));
    RecTicks(1);
    cleared = RecText(form).isEmpty();
  }
  EXPECT_TRUE(cleared);
  EXPECT_LT(form->Memo_Rec->document()->characterCount(), 40 * 3000);
}

TEST_F(TerminalWindow, ReceiveAreaFollowsTheEnd) {
  OpenPort();
  form->Check_AutoClr->setChecked(false);
  std::string lines;
  for (int i = 0; i < 60; ++i) lines += "line\r\n";
  Arrive(lines);
  RecTicks(1);
  QScrollBar* bar = form->Memo_Rec->verticalScrollBar();
  // Without this the next check could pass on a view too short to scroll, where both values are 0.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// What arrives while the display is stopped is gone for good. After the button is pressed again
// only "shown" appears and RX is 5; had the earlier bytes been kept, it would be "hiddenshown" and
// 11.
TEST_F(TerminalWindow, StoppedDisplayNeitherShowsNorCounts) {
  OpenPort();
  form->Button1Click();
  EXPECT_EQ(form->Button1->text(), QString::fromUtf8("继续显示"));
  Arrive("hidden");
  RecTicks(1);
  EXPECT_EQ(RecText(form), "");
  EXPECT_EQ(form->PanelText(5), "RX:0");
  form->Button1Click();
  EXPECT_EQ(form->Button1->text(), QString::fromUtf8("停止显示"));
  Arrive("shown");
  RecTicks(1);
  EXPECT_EQ(RecText(form), "shown");
  EXPECT_EQ(form->PanelText(5), "RX : 5");
}

TEST_F(TerminalWindow, EnglishStopCaptionAfterOneCycle) {
  // 1 selects English. The window has already been built by now, so the flag does not change the
  // caption it has, and the next line sets that by hand.
  LanguageFlag = 1;
  form->Button1->setText("Stop Display");  // as the language dialog leaves it
  form->Button1Click();
  EXPECT_EQ(form->Button1->text(), "continue");
  form->Button1Click();
  EXPECT_EQ(form->Button1->text(), "Stop Displsy");
}

// Pins the three spellings: "TX :0" before anything is counted, "TX : 3" once something is, and
// "TX : 0" after Button3 resets both counters. Other tests rely on the first one to show that a
// panel was never written.
TEST_F(TerminalWindow, CounterResetTexts) {
  EXPECT_EQ(form->PanelText(4), "TX :0");
  EXPECT_EQ(form->PanelText(5), "RX:0");
  OpenPort();
  form->Memo_Trtt->setPlainText("abc");
  form->Button_ManulTrttClick();
  Arrive("xy");
  RecTicks(1);
  EXPECT_EQ(form->PanelText(4), "TX : 3");
  EXPECT_EQ(form->PanelText(5), "RX : 2");
  form->Button3Click();
  EXPECT_EQ(form->PanelText(4), "TX : 0");
  EXPECT_EQ(form->PanelText(5), "RX : 0");
}

// A line break in the send area goes out as \r\n, and TX counts the bytes on the wire: 8 for the
// first line, 2 for the break and 3 for "two" make 13.
TEST_F(TerminalWindow, ManualTextSendIsGbkWithCrLf) {
  OpenPort();
  TypeSendText(QString::fromUtf8("数据 one\ntwo"));
  form->Button_ManulTrttClick();
  const std::string expected = Gbk("数据 one") + "\r\ntwo";
  EXPECT_EQ(Drain(), expected);
  EXPECT_EQ(form->PanelText(4), QStringLiteral("TX : %1").arg(expected.size()));
}

struct HexSendCase {
  const char* text;
  // Built from a plain literal in the table, so it ends at the first zero byte; a case that sends
  // 00 needs an explicit length.
  std::string wire;
};

class ManualHex : public TerminalWindow, public ::testing::WithParamInterface<HexSendCase> {};

// Spaces, a line break and a comma may all stand between pairs, pairs may also follow each other
// directly, and the case of the digits does not matter. None of this may raise a message.
TEST_P(ManualHex, SendsTheDigitPairs) {
  OpenPort();
  form->Check_TrttHex->setChecked(true);
  form->Memo_Trtt->setPlainText(QString::fromUtf8(GetParam().text));
  form->Button_ManulTrttClick();
  EXPECT_EQ(Drain(), GetParam().wire);
  EXPECT_EQ(form->PanelText(4), QStringLiteral("TX : %1").arg(GetParam().wire.size()));
  EXPECT_TRUE(view.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ManualHex,
                         ::testing::Values(HexSendCase{"55 aa", "\x55\xAA"},
                                           HexSendCase{"55 aa\n12 3f", "\x55\xAA\x12\x3F"},
                                           HexSendCase{"55AA,0d 0a", "\x55\xAA\x0D\x0A"}),
                         testsupport::ParamName([](const HexSendCase& c) {
                           // The text names the case, so two cases must not have texts that give
                           // the same name; gtest rejects duplicates.
                           return std::string(c.text);
                         }));

// The way a send is started: by the button, by the automatic sending box, or by the error-rate
// test. BadHex and Messages both switch on it.
enum class Act { Manual, Auto, Test };

// Hex text that is not pairs of digits is refused with a message pointing
// at the bad part, in both languages, and nothing is sent or counted; by
// hand, on switching automatic sending on, and on the error-rate test's
// send. "ZZ 1G 5" used to send the one byte 0x15.
struct BadHexCase {
  const char* name;
  // 1 gives English messages; 0 gives Chinese ones.
  int language;
  Act act;
  const char* text;
  // An empty caption means that the text came through ShowInfo; the two languages do not always
  // use the same kind of box.
  Shown expected;
};

class BadHex : public TerminalWindow, public ::testing::WithParamInterface<BadHexCase> {};

TEST_P(BadHex, IsRefusedWithWhereAndNothingGoes) {
  const BadHexCase& c = GetParam();
  LanguageFlag = static_cast<unsigned char>(c.language);
  OpenPort();
  form->Check_TrttHex->setChecked(true);
  form->Memo_Trtt->setPlainText(QString::fromUtf8(c.text));
  switch (c.act) {
    case Act::Manual:
      form->Button_ManulTrttClick();
      break;
    case Act::Auto:
      // With period 0 a send is due on each tick, so the 20 ticks below would soon bring a second
      // message or stray bytes if the refusal had not switched sending off.
      form->Edit_TrttPerio->setText("0");
      form->Check_AutoTrtt->setChecked(true);
      form->Check_AutoTrttClick();
      TrttTicks(20);
      EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
      EXPECT_FALSE(form->Timer_TrttData->isActive());
      break;
    case Act::Test:
      form->CheckTrtt->setChecked(true);  // the recording station sends the text
      form->PanelTrttTestClick();
      // Starting the test sets the period to 2000 ms, about 134 ticks of 15 ms. 300 ticks cover
      // two periods, long enough for a send that was wrongly left armed.
      TrttTicks(300);
      EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
      EXPECT_EQ(form->Edit1->text(), "0");
      break;
  }
  // Must be an ASSERT: the next line indexes the list, which would be out of range if no message
  // had come.
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0], c.expected);
  EXPECT_EQ(Drain(100), "");
  EXPECT_EQ(form->PanelText(4), "TX :0");
}

// Lines and columns count from 1, and the whole word is quoted, not just its first bad character:
// in "55 0x12" that is "0x12" at column 4. The second case has a sound first line, 55 AA, yet
// nothing goes out, so the text is checked as a whole before sending. A lone digit such as "5" or
// "A" is refused too.
INSTANTIATE_TEST_SUITE_P(
    Table, BadHex,
    ::testing::Values(
        BadHexCase{"ManualEn",
                   1,
                   Act::Manual,
                   "ZZ 1G 5",
                   {"Not hexadecimal: \"ZZ\" at line 1, column 1. Nothing was sent; write pairs "
                    "of hex digits, for example 55 AA 0D.",
                    ""}},
        BadHexCase{"ManualZh",
                   0,
                   Act::Manual,
                   "55 AA\n12 5",
                   {"不是十六进制数据: 第2行第4列的 \"5\"。未发送任何数据;请输入成对的十六进制数字,"
                    "例如 55 AA 0D。",
                    "传送"}},
        BadHexCase{"AutoEn",
                   1,
                   Act::Auto,
                   "55 0x12",
                   {"Not hexadecimal: \"0x12\" at line 1, column 4. Nothing was sent; write "
                    "pairs of hex digits, for example 55 AA 0D.",
                    ""}},
        BadHexCase{"TestZh",
                   0,
                   Act::Test,
                   "A",
                   {"不是十六进制数据: 第1行第1列的 \"A\"。未发送任何数据;请输入成对的十六进制数字,"
                    "例如 55 AA 0D。",
                    "传送"}}),
    [](const auto& info) { return info.param.name; });

// A text that became unreadable while automatic sending runs stops it with
// one message, not one per tick.
TEST_F(TerminalWindow, HexTextSpoiltDuringAutomaticSendingStopsItOnce) {
  // The spoilt text is set only after three good sends, so the refusal has to come from a tick and
  // not from switching on. Three sends of two bytes leave TX at 6, and the refused one adds
  // nothing.
  LanguageFlag = 1;
  OpenPort();
  form->Check_TrttHex->setChecked(true);
  form->Memo_Trtt->setPlainText("55 AA");
  form->Edit_TrttPerio->setText("0");
  form->Check_AutoTrtt->setChecked(true);
  form->Check_AutoTrttClick();
  TrttTicks(3);
  EXPECT_EQ(Drain(), "\x55\xAA\x55\xAA\x55\xAA");
  form->Memo_Trtt->setPlainText("55 AG");
  TrttTicks(50);
  EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_NE(view.shown[0].text.find("\"AG\""), std::string::npos);
  EXPECT_EQ(Drain(50), "");
  EXPECT_EQ(form->PanelText(4), "TX : 6");
}

// 2400 digits are 1200 pairs, of which the first 1000 are sent. TX must show the bytes that went
// out, not those that were typed.
TEST_F(TerminalWindow, ManualHexBeyondTheBufferIsCut) {
  OpenPort();
  form->Check_TrttHex->setChecked(true);
  form->Memo_Trtt->setPlainText(QString(2400, 'e'));
  form->Button_ManulTrttClick();
  EXPECT_EQ(Drain(), std::string(1000, '\xEE'));
  EXPECT_EQ(form->PanelText(4), "TX : 1000");
}

struct MsgCase {
  const char* name;
  int language;
  Act act;
  // Selects the reason for the refusal. With a closed port the send area gets a text, and with an
  // open one it stays empty, so just one thing is wrong in each case and just one message is due.
  bool open;
  Shown expected;
};

class Messages : public TerminalWindow, public ::testing::WithParamInterface<MsgCase> {};

TEST_P(Messages, EachRefusalShowsItsTextOnce) {
  const MsgCase& c = GetParam();
  LanguageFlag = static_cast<unsigned char>(c.language);
  if (c.open) OpenPort();
  if (!c.open) form->Memo_Trtt->setPlainText("text");
  switch (c.act) {
    case Act::Manual:
      form->Button_ManulTrttClick();
      break;
    case Act::Auto:
      form->Check_AutoTrtt->setChecked(true);
      form->Check_AutoTrttClick();
      EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
      EXPECT_FALSE(form->Timer_TrttData->isActive());
      break;
    case Act::Test:
      form->PanelTrttTestClick();
      // An empty text keeps the test from starting at all, so the panel must not stay pressed.
      EXPECT_FALSE(TestRunning());
      break;
  }
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0], c.expected);
  EXPECT_EQ(Drain(50), "");
}

// Caption and kind of box belong to the expectation: a closed port in English gives the plain
// information box for a manual send but a box titled "Write" for automatic sending. Language 2 in
// one case shows that it gets the Chinese text as well.
INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    ::testing::Values(MsgCase{"ManualClosedEn", 1, Act::Manual, false, {"Port not opened", ""}},
                      MsgCase{"ManualClosedZh", 0, Act::Manual, false, {"串口未打开", "ERROR"}},
                      MsgCase{"ManualEmptyEn", 1, Act::Manual, true, {"String is empty", ""}},
                      MsgCase{"ManualEmptyZh", 2, Act::Manual, true, {"发送字符串为空", "传送"}},
                      MsgCase{"AutoClosedEn", 1, Act::Auto, false, {"Port not opened", "Write"}},
                      MsgCase{"AutoClosedZh", 0, Act::Auto, false, {"串口未打开", "ERROR"}},
                      MsgCase{"AutoEmptyEn", 1, Act::Auto, true, {"String is empty", ""}},
                      MsgCase{"AutoEmptyZh", 0, Act::Auto, true, {"发送字符串为空", "传送"}},
                      MsgCase{"TestEmptyEn", 1, Act::Test, true, {"Please input datas", ""}},
                      MsgCase{"TestEmptyZh", 0, Act::Test, true, {"请输入发送字符", ""}}),
    [](const auto& info) { return info.param.name; });

// At 15 ms a tick, 66 ticks are 990 ms and 67 are 1005, so the first send falls on the 67th. The
// count starts again after each send, hence three more in 67 * 3 ticks and 4 * 4 = 16 bytes on TX.
// A new period takes effect while sending runs, without switching it off and on.
TEST_F(TerminalWindow, AutomaticSendingFollowsThePeriod) {
  OpenPort();
  form->Memo_Trtt->setPlainText("tick");
  form->Check_AutoTrtt->setChecked(true);
  form->Check_AutoTrttClick();
  EXPECT_TRUE(form->Timer_TrttData->isActive());
  TrttTicks(66);
  EXPECT_EQ(Drain(50), "");
  TrttTicks(1);
  EXPECT_EQ(Drain(), "tick");
  TrttTicks(67 * 3);
  EXPECT_EQ(Drain(),
            "tick"
            "tick"
            "tick");
  EXPECT_EQ(form->PanelText(4), "TX : 16");
  form->Edit_TrttPerio->setText("10");  // below 15: every tick
  TrttTicks(5);
  EXPECT_EQ(Drain(),
            "tick"
            "tick"
            "tick"
            "tick"
            "tick");
  form->Check_AutoTrtt->setChecked(false);
  form->Check_AutoTrttClick();
  EXPECT_FALSE(form->Timer_TrttData->isActive());
  EXPECT_TRUE(view.shown.empty());
}

TEST_F(TerminalWindow, APeriodThatIsNoNumberStopsAutomaticSendingWithOneMessage) {
  OpenPort();
  form->Memo_Trtt->setPlainText("x");
  form->Check_AutoTrtt->setChecked(true);
  form->Check_AutoTrttClick();
  // Changed after sending was switched on, so it is a tick that finds "1s" unreadable; the
  // remaining ticks must not repeat the message.
  form->Edit_TrttPerio->setText("1s");
  TrttTicks(20);
  EXPECT_EQ(view.shown.size(), 1u);
  EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
  EXPECT_FALSE(form->Timer_TrttData->isActive());
  EXPECT_EQ(Drain(50), "");
}

// A port that closes under running automatic sending ends it silently, unlike switching sending on
// with the port closed, which shows a message.
TEST_F(TerminalWindow, AutomaticSendingStopsWhenThePortCloses) {
  OpenPort();
  form->Memo_Trtt->setPlainText("x");
  form->Check_AutoTrtt->setChecked(true);
  form->Check_AutoTrttClick();
  ClosePort();
  TrttTicks(200);
  EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
  EXPECT_FALSE(form->Timer_TrttData->isActive());
  EXPECT_EQ(form->PanelText(4), "TX :0");
  EXPECT_TRUE(view.shown.empty());
}

TEST_F(TerminalWindow, ErrTestStartsAndStops) {
  OpenPort();
  // A leftover value, there to prove that starting the test sets the result fields back to 0.
  form->Edit4->setText("7");
  form->Memo_Trtt->setPlainText("PING");
  form->PanelTrttTestClick();
  EXPECT_TRUE(TestRunning());
  EXPECT_TRUE(form->Term.ErrTestActive);
  EXPECT_EQ(form->Edit_TrttPerio->text(), "2000");
  EXPECT_FALSE(form->Check_AutoTrtt->isEnabled());
  EXPECT_FALSE(form->Check_AutoTrtt->isChecked());  // echoing station: no sending
  for (QLineEdit* e : {form->Edit1, form->Edit2, form->Edit3, form->Edit4})
    EXPECT_EQ(e->text(), "0");
  form->PanelTrttTestClick();
  EXPECT_FALSE(TestRunning());
  EXPECT_FALSE(form->Term.ErrTestActive);
  EXPECT_TRUE(form->Check_AutoTrtt->isEnabled());
}

// The message comes from the automatic sending that a recording station switches on. Its refusal
// does not end the test: the panel stays pressed and the box stays disabled, whereas an empty text
// prevents the start.
TEST_F(TerminalWindow, RecordingWithThePortClosedShowsTheAutoSendMessage) {
  form->CheckTrtt->setChecked(true);
  form->Memo_Trtt->setPlainText("PING");
  form->PanelTrttTestClick();
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0], (Shown{"串口未打开", "ERROR"}));
  EXPECT_FALSE(form->Check_AutoTrtt->isChecked());
  EXPECT_FALSE(form->Check_AutoTrtt->isEnabled());
  EXPECT_TRUE(TestRunning());
}

// The data comes in over two ticks and must return as one block, after seven ticks without data:
// six bring nothing, the seventh sends it. The 00 and FF at the end show that the raw bytes are
// echoed and not the displayed text.
TEST_F(TerminalWindow, EchoingStationReturnsDataAfterTheSilence) {
  OpenPort();
  // The text is not sent by an echoing station, but the test refuses to start with an empty send
  // area.
  form->Memo_Trtt->setPlainText("x");
  form->PanelTrttTestClick();
  const std::string data = Gbk("回声 echo\r\n") + std::string("\0\xFF", 2);
  Arrive(data.substr(0, 4));
  RecTicks(1);
  Arrive(data.substr(4));
  RecTicks(1);
  RecTicks(6);
  EXPECT_EQ(Drain(50), "");
  RecTicks(1);
  EXPECT_EQ(Drain(), data);
  EXPECT_EQ(form->PanelText(4), "TX :0");  // the echo is not counted
}

// The far end of a recording station: echoes each send, spoiling every
// spoilEvery-th.
void EchoCycles(TForm1* form, int cycles, int spoilEvery,
                const std::function<std::string(int)>& drain,
                const std::function<void(const std::string&)>& arrive) {
  for (int c = 1; c <= cycles; ++c) {
    const int before = form->Term.TxTotal;
    // Ticks until TxTotal shows that a send has gone out. 200 ticks are 3000 ms, more than the
    // test's period of 2000.
    for (int t = 0; t < 200 && form->Term.TxTotal == before; ++t) form->Timer_TrttDataTimer();
    std::string got = drain(100);
    // A failed ASSERT leaves only this function; the test that called it runs on and then fails on
    // its own figures as well.
    ASSERT_FALSE(got.empty()) << "cycle " << c;
    // Flips one bit of the first byte, so the echo keeps its length and differs only in content. A
    // spoilEvery of 0 spoils nothing.
    if (spoilEvery > 0 && c % spoilEvery == 0) got[0] ^= 0x20;
    arrive(got);
    // One tick reads the echo and seven quiet ones follow, the silence that makes the next send
    // due.
    for (int t = 0; t < 8; ++t) form->Timer_RecDataTimer();
  }
}

TEST_F(TerminalWindow, RecordingStationReachesFullRateWithAFaithfulEcho) {
  OpenPort();
  form->CheckTrtt->setChecked(true);
  form->Memo_Trtt->setPlainText(QString::fromUtf8("误码测试 0123456789"));
  form->PanelTrttTestClick();
  // A recording station has to send, so starting the test checks this box by itself; the cycles
  // below would wait in vain without it.
  ASSERT_TRUE(form->Check_AutoTrtt->isChecked());
  // EchoCycles is a free function and cannot call the fixture's protected Drain and Arrive, so
  // they are handed over as lambdas.
  auto drain = [this](int ms) { return Drain(ms); };
  auto arrive = [this](const std::string& b) { Arrive(b); };
  EchoCycles(form, 6, 0, drain, arrive);
  form->Timer_TrttDataTimer();  // the silence made the next send due at once
  EXPECT_EQ(form->Edit3->text(), "100.0000");
  EXPECT_EQ(form->Edit2->text(), "6");
  EXPECT_EQ(form->Edit4->text(), "0");
  EXPECT_EQ(form->Edit1->text(), "6");
  SaveScreenshot(form->Panel2, "terminal_err_test_panel");
}

TEST_F(TerminalWindow, RecordingStationCountsSpoiltEchoes) {
  OpenPort();
  form->CheckTrtt->setChecked(true);
  form->Memo_Trtt->setPlainText("ERR TEST DATA");
  form->PanelTrttTestClick();
  auto drain = [this](int ms) { return Drain(ms); };
  auto arrive = [this](const std::string& b) { Arrive(b); };
  // Of eight echoes the fourth and the eighth are spoilt: two bad, six good, and 6 of 8 gives
  // 75.0000.
  EchoCycles(form, 8, 4, drain, arrive);
  form->Timer_TrttDataTimer();
  EXPECT_EQ(form->Edit4->text(), "2");
  EXPECT_EQ(form->Edit2->text(), "6");
  EXPECT_EQ(form->Edit3->text(), "75.0000");
}

// The receive ticks with their clock in the test's hand.
class SleepingTicks : public TerminalWindow {
 protected:
  void SetUp() override {
    TerminalWindow::SetUp();
    // Set after the base SetUp, which creates the form, and before receiving starts, so that no
    // real time gets into the count of quiet ticks.
    form->RecClockMs = [this] { return now; };
    OpenPort();
    form->SetReceiving(true);  // as opening the port does
  }
  // One tick of Timer_RecData and the 50 ms to the next.
  void Tick(int n = 1) {
    // The clock moves after the tick, so on return it stands at the moment when the next one would
    // be due.
    for (int i = 0; i < n; ++i) {
      RecTicks(1);
      now += 50;
    }
  }
  // Lets the event loop see the port's descriptor, as it would while idle.
  bool WokenWithin(int ms) {
    // Waits in real time for the descriptor, but leaves the virtual clock alone, so the number of
    // missed ticks does not depend on how long waking takes.
    for (int i = 0; i < ms / 5 && form->ReceiveAsleep(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !form->ReceiveAsleep();
  }
  // Virtual milliseconds, moved on only by Tick and by the tests themselves.
  qint64 now = 1000;
};

TEST_F(SleepingTicks, ASilentPortStopsTheTicksAndDataStartsThemAgain) {
  Arrive("first");
  Tick();
  Tick(6);  // quiet ticks an echo would still wait through
  EXPECT_TRUE(form->Timer_RecData->isActive());
  Tick();  // the seventh quiet tick: nothing left that counts them
  EXPECT_FALSE(form->Timer_RecData->isActive());
  EXPECT_TRUE(form->ReceiveAsleep());
  EXPECT_TRUE(form->Receiving());
  EXPECT_EQ(form->Term.IdleTicks, 7);

  now += 60'000;  // a minute of silence
  Arrive("second");
  ASSERT_TRUE(WokenWithin(2000));
  EXPECT_TRUE(form->Timer_RecData->isActive());
  // The last tick ran at 1350 and Tick then moved the clock to 1400; with the minute added, waking
  // happens at 61400. That is 60050 ms or 1201 ticks of 50 ms, the 1200 + 1 here, on top of the 7
  // that really ran.
  EXPECT_EQ(form->Term.IdleTicks, 7 + 1200 + 1);  // the ticks that did not run still count
  Tick();
  EXPECT_EQ(RecText(form), "firstsecond");
  EXPECT_EQ(form->PanelText(5), "RX : 11");
  EXPECT_EQ(form->Term.IdleTicks, 0);
}

TEST_F(SleepingTicks, ClosingThePortWhileAsleepLeavesNothingToWake) {
  Tick(7);
  ASSERT_TRUE(form->ReceiveAsleep());
  // Qualified because the fixture has a ClosePort of its own, which the bare name would find
  // first.
  orvcom::ClosePort();
  EXPECT_FALSE(form->ReceiveAsleep());
  EXPECT_FALSE(form->Receiving());
  EXPECT_EQ(form->PanelText(3).toStdString(), "已断开");
}

// While asleep, incoming data would start the ticks again. Stopping the timers must end that too,
// or the terminal would take the bytes of an exchange; only ResumeTerminalTimers brings the ticks
// back.
TEST_F(SleepingTicks, AnExchangeWhileAsleepStopsAndResumesTheTicks) {
  Tick(7);
  ASSERT_TRUE(form->ReceiveAsleep());
  StopTerminalTimers();
  EXPECT_FALSE(form->Receiving());
  Arrive("a reply of the radio");
  QApplication::processEvents();
  EXPECT_FALSE(form->Receiving());  // the exchange's reply is not the terminal's
  ResumeTerminalTimers();
  EXPECT_TRUE(form->Timer_RecData->isActive());
}

// The two activities that must keep the receive ticks awake.
enum class Busy { Test, AutoSend };

class TicksKeepRunning : public SleepingTicks, public ::testing::WithParamInterface<Busy> {};

// The echo waits for quiet ticks, the recording station's trigger counts
// them, and automatic sending is paced beside them: while either runs, the
// ticks never sleep.
TEST_P(TicksKeepRunning, WhileTheTestOrAutomaticSendingRuns) {
  form->Memo_Trtt->setPlainText("x");
  if (GetParam() == Busy::Test) {
    form->PanelTrttTestClick();
  } else {
    // A period far longer than the test, so it is the switched-on sending that keeps the ticks
    // awake, not actual traffic.
    form->Edit_TrttPerio->setText("100000");
    form->Check_AutoTrtt->setChecked(true);
    form->Check_AutoTrttClick();
  }
  // Far beyond the seven quiet ticks after which an otherwise idle terminal goes to sleep.
  Tick(200);
  EXPECT_TRUE(form->Timer_RecData->isActive());
  EXPECT_FALSE(form->ReceiveAsleep());
  if (GetParam() == Busy::AutoSend) return;
  // The echo still comes with the seventh quiet tick.
  Arrive("echo me");
  Tick();
  Tick(6);
  EXPECT_EQ(Drain(50), "");
  Tick();
  EXPECT_EQ(Drain(), "echo me");
  // Having sent its echo, the station must stay awake for the next data as long as the test runs.
  Tick(20);
  EXPECT_TRUE(form->Timer_RecData->isActive());
}

INSTANTIATE_TEST_SUITE_P(Modes, TicksKeepRunning, ::testing::Values(Busy::Test, Busy::AutoSend),
                         testsupport::ParamName([](Busy b) {
                           return std::string(b == Busy::Test ? "Test" : "AutoSend");
                         }));

TEST_F(TerminalWindow, TerminalAreaScreenshot) {
  OpenPort();
  form->Memo_Trtt->setPlainText(QString::fromUtf8("你好 ORVCOM\n第二行"));
  Arrive(Gbk("收到：你好 ORVCOM\r\n第二行\r\n"));
  RecTicks(1);
  form->Button_ManulTrttClick();
  // Compared with an empty list and not just tested for emptiness, so that a failure prints the
  // faults found.
  EXPECT_EQ(ScreenshotFaults(form->GroupBox2, "terminal_group"), std::vector<std::string>{});
  EXPECT_EQ(ScreenshotFaults(form, "terminal_window"), std::vector<std::string>{});
  EXPECT_EQ(form->PanelText(4), QStringLiteral("TX : %1").arg(Gbk("你好 ORVCOM\n第二行").size()));
}

}  // namespace
}  // namespace orvtest
