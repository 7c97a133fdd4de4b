/*
 * Checks how typed texts become the numbers sent to the radio and how received codes become text
 * again. A frequency code counts steps of 12.5 kHz, and a receive code lies 1712 steps (21.4 MHz)
 * higher than the transmit code of the same frequency. FrequencyCode only converts,
 * FitsFrequencyCode tests the 16-bit range, and CheckFrequency joins both with the test for the
 * step raster. The central rule is the round trip: a text made by FrequencyText has to be accepted
 * again as the same code.
 */
#include "field_mapping.h"

#include <gtest/gtest.h>

#include <vector>

#include "param_names.h"

namespace radiocfg {
namespace {

struct FrequencyCase {
  const char* typed;
  long txCode;
  // The transmit code plus 1712, so 450.125 gives 36010 and 37722.
  long rxCode;
  // At most three decimals and no trailing zeros, which is why 450.0125 comes back as 450.013.
  const char* shown;
};
void PrintTo(const FrequencyCase& c, std::ostream* os) {
  *os << c.typed;
}

class FrequencyTest : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FrequencyTest, CodesAndTextShownAgain) {
  const auto& c = GetParam();
  long tx = 0, rx = 0;
  ASSERT_TRUE(FrequencyCode(c.typed, false, tx));
  ASSERT_TRUE(FrequencyCode(c.typed, true, rx));
  EXPECT_EQ(tx, c.txCode);
  EXPECT_EQ(rx, c.rxCode);
  EXPECT_EQ(FrequencyText(static_cast<std::uint16_t>(tx), false), c.shown);
  EXPECT_EQ(FrequencyText(static_cast<std::uint16_t>(rx), true), c.shown);
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, FrequencyTest,
                         ::testing::Values(FrequencyCase{"450.125", 36010, 37722, "450.125"},
                                           FrequencyCase{"450.825", 36066, 37778, "450.825"},
                                           FrequencyCase{"450.0125", 36001, 37713, "450.013"},
                                           FrequencyCase{"450.013", 36001, 37713, "450.013"},
                                           FrequencyCase{"450", 36000, 37712, "450"},
                                           // An exact half rounds up, not to even.
                                           FrequencyCase{"450.0625", 36005, 37717, "450.063"},
                                           FrequencyCase{"0", 0, 1712, "0"}),
                         testsupport::ParamName([](const FrequencyCase& c) {
                           // The typed texts contain dots, which GoogleTest does not allow in a
                           // test name, so they go through ParamName instead of being used
                           // directly.
                           return std::string(c.typed);
                         }));

// The whole text has to be a number: blanks at either end, a decimal comma and an exponent are
// refused instead of being skipped or cut off.
TEST(FrequencyTest, TextsThatAreNotNumbers) {
  for (const char* text : {"", ".", "4.5.0", "abc", "450,1", "450.1 ", " 450", "4e2", "--1"}) {
    long code = 0;
    EXPECT_FALSE(FrequencyCode(text, false, code)) << '"' << text << '"';
  }
}

TEST(FrequencyTest, SixteenBitLimit) {
  long code = 0;
  ASSERT_TRUE(FrequencyCode("819.1875", false, code));
  EXPECT_TRUE(FitsFrequencyCode(code));
  ASSERT_TRUE(FrequencyCode("819.2", false, code));
  EXPECT_EQ(code, 65536);
  EXPECT_FALSE(FitsFrequencyCode(code));
  ASSERT_TRUE(FrequencyCode("797.8", true, code));  // 819.2 with the offset
  EXPECT_FALSE(FitsFrequencyCode(code));
  // A negative text converts without complaint, so callers need FitsFrequencyCode as well before
  // they narrow the code to 16 bits.
  ASSERT_TRUE(FrequencyCode("-1", false, code));
  EXPECT_FALSE(FitsFrequencyCode(code));
}

// The one check of a typed frequency, for the window and radioctl alike.
struct CheckCase {
  const char* typed;
  bool receive;
  FrequencyFit fit;
  long code;                  // Holds
  std::vector<long> nearest;  // OffRaster
};

TEST(CheckFrequencyTest, HoldsRefusesOrNamesTheNearestSteps) {
  // A text may miss its step by the rounding to three decimals: 450.012 and 450.013 are both 0.5
  // kHz from 450.0125 and hold as 36001. 450.001 is already 1 kHz off and is refused. 433.92 lies
  // at 34713.6 steps, so 34713 and 34714 are offered.
  const CheckCase cases[] = {
      {"450.125", false, FrequencyFit::Holds, 36010, {}},
      {"450.125", true, FrequencyFit::Holds, 37722, {}},
      {"450.013", false, FrequencyFit::Holds, 36001, {}},  // as 450.0125 is shown
      {"450.012", false, FrequencyFit::Holds, 36001, {}},
      {"450.0125", false, FrequencyFit::Holds, 36001, {}},
      {"819.1875", false, FrequencyFit::Holds, 65535, {}},
      {"0.0125", false, FrequencyFit::Holds, 1, {}},
      {"433.92", false, FrequencyFit::OffRaster, 0, {34713, 34714}},
      {"450.01", false, FrequencyFit::OffRaster, 0, {36000, 36001}},
      {"450.01", true, FrequencyFit::OffRaster, 0, {37712, 37713}},
      {"450.001", false, FrequencyFit::OffRaster, 0, {36000, 36001}},
      {"819.19", false, FrequencyFit::OffRaster, 0, {65535}},  // 65536 does not fit
      {"0.005", false, FrequencyFit::OffRaster, 0, {1}},       // 0 MHz is no frequency
      {"0", false, FrequencyFit::OutOfRange, 0, {}},
      {"-1", false, FrequencyFit::OutOfRange, 0, {}},
      {"819.2", false, FrequencyFit::OutOfRange, 0, {}},
      {"797.8", true, FrequencyFit::OutOfRange, 0, {}},
      {"99999999", false, FrequencyFit::OutOfRange, 0, {}},
      {"", false, FrequencyFit::NotANumber, 0, {}},
      {"4..5", false, FrequencyFit::NotANumber, 0, {}},
      {"450,1", false, FrequencyFit::NotANumber, 0, {}},
  };
  for (const CheckCase& c : cases) {
    const FrequencyCheck check = CheckFrequency(c.typed, c.receive);
    const std::string what = std::string(c.typed) + (c.receive ? " rx" : " tx");
    EXPECT_EQ(check.fit, c.fit) << what;
    if (c.fit == FrequencyFit::Holds) {
      EXPECT_EQ(check.code, c.code) << what;
    }
    // Compared for every case, so a result other than OffRaster must leave the list empty.
    EXPECT_EQ(std::vector<long>(check.nearest.begin(), check.nearest.end()), c.nearest) << what;
  }
}

// Whatever the radio reports is shown as a text that the check takes back
// as the same code, so a channel read and written back never changes.
TEST(CheckFrequencyTest, EveryShownCodeIsTakenBackAsItself) {
  int checked = 0;
  for (const bool receive : {false, true}) {
    // The counter has to be wider than 16 bits: a std::uint16_t would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (long code = 1; code <= 0xFFFF; ++code) {
      if (receive && code <= 1712) continue;  // 0 MHz or below
      const std::string text = FrequencyText(static_cast<std::uint16_t>(code), receive);
      const FrequencyCheck check = CheckFrequency(text, receive);
      // ASSERT ends the test at the first bad code instead of reporting thousands of them.
      ASSERT_EQ(check.fit, FrequencyFit::Holds) << text << (receive ? " rx" : " tx");
      ASSERT_EQ(check.code, code) << text << (receive ? " rx" : " tx");
      ++checked;
    }
  }
  // Guards the loop itself: 65535 transmit codes and 63823 receive codes, 129358 in all.
  EXPECT_EQ(checked, 65535 + 65535 - 1712);
}

TEST(FrequencyKeyTest, DigitsPointAndBackspaceOnly) {
  for (char32_t ch : {U'0', U'5', U'9', U'.', char32_t{8}}) EXPECT_TRUE(FrequencyKeyAccepted(ch));
  // Stricter than FrequencyCode, which converts "-1": the minus sign cannot be typed. The
  // full-width zero is refused too, so a test for any Unicode digit would be wrong here.
  for (char32_t ch : {U'a', U'-', U',', U' ', U'+', U'０', char32_t{13}, char32_t{127}}) {
    EXPECT_FALSE(FrequencyKeyAccepted(ch)) << static_cast<unsigned>(ch);
  }
}

TEST(TextValueTest, SignAndDigitsOnly) {
  struct Case {
    const char* text;
    bool ok;
    long value;
  };
  // The limits are those of a signed 32-bit number, whatever the width of long: 2147483647 passes
  // and 2147483648 does not.
  for (const Case& c :
       {Case{"300", true, 300}, Case{"0", true, 0}, Case{"-1", true, -1}, Case{"+7", true, 7},
        Case{"2147483647", true, 2147483647}, Case{"-2147483648", true, -2147483648L},
        Case{"2147483648", false, 0}, Case{"", false, 0}, Case{"-", false, 0},
        Case{"12a", false, 0}, Case{" 1", false, 0}, Case{"1.5", false, 0}}) {
    long v = 12345;
    EXPECT_EQ(ParseTextValue(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// The index counts from zero and the edits start at 6. Even indices are transmit and odd ones
// receive frequencies, so index 4 is Edit10, the transmit frequency of channel 3.
TEST(FreqEditNameTest, FirstAndLast) {
  EXPECT_EQ(FreqEditName(0), "Edit6");
  EXPECT_EQ(FreqEditName(15), "Edit21");
}

}  // namespace
}  // namespace radiocfg
