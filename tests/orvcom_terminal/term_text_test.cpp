/*
 * Checks the terminal's text conversions without a window: hex input to bytes, text to GBK and
 * back, received bytes to text, and the period of automatic sending. Tables drive the parsing
 * tests, while the others use worked byte sequences. The stream tests feed one decoder several
 * times, because it keeps unfinished characters and line breaks between chunks.
 */
#include <gtest/gtest.h>

#include "TermText.h"
#include "param_names.h"

using namespace orvcom;

using termtext::Bytes;

namespace {

// The name becomes part of the test's name, so it must be unique within its table.
struct HexCase {
  const char* name;
  const char* text;
  Bytes expected;
};

class HexSend : public ::testing::TestWithParam<HexCase> {};

// The limit of 1000 is far above these cases, so none is cut. Text without any digits is valid and
// gives no bytes.
TEST_P(HexSend, ParsesDigitPairsPerLine) {
  const termtext::HexParse r = termtext::ParseHexText(QString::fromUtf8(GetParam().text), 1000);
  EXPECT_TRUE(r.ok) << r.bad.toStdString();
  EXPECT_EQ(r.bytes, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HexSend,
    ::testing::Values(HexCase{"OneLine", "55 aa", {0x55, 0xAA}},
                      HexCase{"TwoLines", "55 aa\n12 3f", {0x55, 0xAA, 0x12, 0x3F}},
                      HexCase{"CommasTabsAndCrLf", "55,aa\t01\r\n02", {0x55, 0xAA, 0x01, 0x02}},
                      HexCase{"NoSpaces", "00fF7e", {0x00, 0xFF, 0x7E}},
                      HexCase{"OnlyBlanks", " \n ", {}}, HexCase{"Empty", "", {}}),
    [](const auto& info) { return info.param.name; });

// Line and column count from 1 and mark the start of the bad group: in "55 aa 5" the lone 5 is the
// seventh character, so the column is 7.
struct BadHexCase {
  const char* name;
  const char* text;
  const char* bad;
  int line;
  int column;
};

class BadHexSend : public ::testing::TestWithParam<BadHexCase> {};

// Text that is not pairs of hex digits is refused whole, pointing at the
// first group that cannot be read; it used to be read around the bad parts
// ("ZZ 1G 5" sent the one byte 0x15).
TEST_P(BadHexSend, IsRefusedAtItsFirstBadGroup) {
  const termtext::HexParse r = termtext::ParseHexText(QString::fromUtf8(GetParam().text), 1000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_EQ(r.bad.toStdString(), GetParam().bad);
  EXPECT_EQ(r.line, GetParam().line);
  EXPECT_EQ(r.column, GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadHexSend,
    ::testing::Values(BadHexCase{"LettersThatAreNoDigits", "ZZ 1G 5", "ZZ", 1, 1},
                      BadHexCase{"DigitWithoutPartner", "55 aa 5", "5", 1, 7},
                      BadHexCase{"OddDigitsAtALineEnd", "1 2 3", "1", 1, 1},
                      BadHexCase{"SingleDigit", "A", "A", 1, 1},
                      BadHexCase{"PairsNeverSpanLines", "55\n5\n5a", "5", 2, 1},
                      BadHexCase{"PrefixIsNotHex", "55 aa\n0x12", "0x12", 2, 1},
                      BadHexCase{"FullWidthDigits", "12 ５５", "５５", 1, 4}),
    [](const auto& info) { return info.param.name; });

// Text for 1100 bytes is cut at the limit passed in and not refused. The last byte kept is 999 &
// 0xFF = 0xE7, which shows that the first 1000 are the ones that stay.
TEST(HexSend, CutsAtTheBufferSize) {
  QString text;
  for (int i = 0; i < 1100; ++i) text += QString::asprintf("%02x ", i & 0xFF);
  const Bytes manual = termtext::ParseHexText(text, 1000).bytes;
  ASSERT_EQ(manual.size(), 1000u);
  EXPECT_EQ(manual[999], 999 & 0xFF);
  EXPECT_EQ(termtext::ParseHexText(text, 1024).bytes.size(), 1024u);
}

// The unsigned list takes values above 0x7F, which would be a narrowing error in a list of char
// where char is signed.
std::string Str(std::initializer_list<unsigned char> b) {
  return std::string(b.begin(), b.end());
}

TEST(GbkLine, ChineseAndLineBreaksBecomeGbkWithCrLf) {
  EXPECT_EQ(termtext::ToLine(QString::fromUtf8("中文\nab")),
            Str({0xD6, 0xD0, 0xCE, 0xC4, '\r', '\n', 'a', 'b'}));
  // Code page 936 has the euro sign at 0x80; what it lacks becomes '?'.
  EXPECT_EQ(termtext::ToLine(QString::fromUtf8("€😀x")), Str({0x80, '?', 'x'}));
  EXPECT_EQ(termtext::FromLine(Str({0xB2, 0xE2, 0xCA, 0xD4})), QString::fromUtf8("测试"));
}

// FromLine leaves CR LF as it is, so the text comes back with "\r\n" where it had "\n".
TEST(GbkLine, RoundTripKeepsText) {
  const QString text = QString::fromUtf8("数传电台 ERR TEST 1234\n第二行：，。");
  EXPECT_EQ(termtext::FromLine(termtext::ToLine(text)), QString(text).replace("\n", "\r\n"));
}

// Four characters of two bytes make 8 bytes, cut at 1 to 7. An odd cut such as 3 leaves half a
// character, which the decoder holds back until the next Feed completes it.
TEST(GbkStream, CharacterSplitAcrossChunksIsNotGarbled) {
  const std::string bytes = termtext::ToLine(QString::fromUtf8("中文测试"));
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    termtext::StreamDecoder dec;
    QString shown = dec.Feed(std::string_view(bytes).substr(0, cut));
    EXPECT_EQ(dec.HasPending(), cut % 2 == 1) << cut;
    shown += dec.Feed(std::string_view(bytes).substr(cut));
    EXPECT_EQ(shown, QString::fromUtf8("中文测试")) << "cut at " << cut;
    EXPECT_FALSE(dec.HasPending());
  }
}

// The first chunk ends in CR and the next begins with LF; the decoder has to remember the CR for
// the two to give one newline. A lone CR or LF gives one as well.
TEST(GbkStream, LineBreaksBecomeOneNewlineEvenWhenSplit) {
  termtext::StreamDecoder dec;
  QString shown = dec.Feed("a\r");
  shown += dec.Feed("\nb\rc\nd\r\n");
  EXPECT_EQ(shown, "a\nb\nc\nd\n");
}

TEST(GbkStream, InvalidBytesShowAsReplacementAndDecodingGoesOn) {
  termtext::StreamDecoder dec;
  EXPECT_EQ(dec.Feed(Str({'a', 0xFF, 'b'})), QString("a") + QChar(0xFFFD) + "b");
  // 0xD6 is the first half of a two-byte character and stays pending. Without the Reset it would
  // join with the 'o' of "ok".
  dec.Feed(Str({0xD6}));
  dec.Reset();
  EXPECT_EQ(dec.Feed("ok"), "ok");
}

// An empty value means that the text is refused, which keeps it apart from the valid periods 0 and
// -30.
struct PeriodCase {
  const char* text;
  std::optional<int> value;
};

class Period : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(Period, ReadsDecimalIntegers) {
  EXPECT_EQ(termtext::ParsePeriod(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Blanks around the number are skipped, but the rest must be an integer throughout, so "12ms" is
// refused and not read as 12. 99999999999 is refused because it does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Table, Period,
    ::testing::Values(PeriodCase{"1000", 1000}, PeriodCase{" 2000 ", 2000}, PeriodCase{"-30", -30},
                      PeriodCase{"0", 0}, PeriodCase{"", std::nullopt},
                      PeriodCase{"1e3", std::nullopt}, PeriodCase{"12ms", std::nullopt},
                      PeriodCase{"99999999999", std::nullopt}),
    testsupport::ParamName([](const PeriodCase& c) { return std::string(c.text); }));

// The cases fit ticks of 15 ms: 66 * 15 = 990 falls short of 1000, and 67 * 15 = 1005 passes it.
// At tick 1 a period of 14 is due but 15 is not, so the elapsed time must exceed the period. Zero
// and negative periods are therefore due at the first tick.
TEST(Period, ThousandSendsOnEverySixtySeventhTick) {
  for (int t = 1; t <= 66; ++t) EXPECT_FALSE(termtext::PeriodDue(1000, t)) << t;
  EXPECT_TRUE(termtext::PeriodDue(1000, 67));
  for (int p : {14, 0, -1, -1000}) EXPECT_TRUE(termtext::PeriodDue(p, 1)) << p;
  EXPECT_FALSE(termtext::PeriodDue(15, 1));
}

}  // namespace
