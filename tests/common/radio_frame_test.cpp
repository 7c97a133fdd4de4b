/*
 * Checks the frame helpers against worked examples. A frame is 55 AA, a length byte, a command,
 * data and a two-byte sum, high byte first, taken from the length byte to the end of the data.
 * Building and checking are tested apart, so a shared mistake in both would still show against the
 * literal frames.
 */
#include "radio_frame.h"

#include <gtest/gtest.h>

#include <vector>

using namespace radioframe;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct SumCase {
  const char* name;
  Bytes body;  // bytes 0..n-1
  Bytes expected;
};

void PrintTo(const SumCase& c, std::ostream* os) {
  *os << c.name;
}

class AppendFrameSumTest : public ::testing::TestWithParam<SumCase> {};

// One form is told the byte count, the other takes it from the length byte.
TEST_P(AppendFrameSumTest, BothFormsMatchWorkedFrames) {
  const auto& c = GetParam();
  Bytes a = c.body;
  // Makes room for the sum, which is written through a bare pointer past the body.
  a.resize(c.body.size() + 2);
  AppendFrameSum(a.data(), c.body.size());
  EXPECT_EQ(a, c.expected);
  // The length counts itself, the command and the data: for identify 3 + 2 = 5, the body size. The
  // VOX body has 6 bytes with length 3, so it suits the counted form alone.
  if (c.body[2] + 2u == c.body.size()) {
    Bytes b = c.body;
    b.resize(c.body.size() + 2);
    AppendFrameSum(b.data());
    EXPECT_EQ(b, c.expected);
  }
}

// In id999999 the sum carries into the high byte: 05 + 32 + 3 × 99 = 202 in hex, stored as 02 02.
INSTANTIATE_TEST_SUITE_P(
    WorkedFrames, AppendFrameSumTest,
    ::testing::Values(
        SumCase{
            "identify", {0x55, 0xAA, 0x03, 0x27, 0x00}, {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A}},
        SumCase{"ack", {0x55, 0xAA, 0x02, 0x20}, {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}},
        SumCase{"id999999",
                {0x55, 0xAA, 0x05, 0x32, 0x99, 0x99, 0x99},
                {0x55, 0xAA, 0x05, 0x32, 0x99, 0x99, 0x99, 0x02, 0x02}},
        SumCase{"writeVoxCountedNotByLength",
                {0x55, 0xAA, 0x03, 0x5C, 0x00, 0x00},
                {0x55, 0xAA, 0x03, 0x5C, 0x00, 0x00, 0x00, 0x5F}},
        SumCase{"readVersion",
                {0x55, 0xAA, 0x03, 0x10, 0x00},
                {0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
  const char* name;
  Bytes frame;
  bool validFrame;
  bool validBlock;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckerTest : public ::testing::TestWithParam<CheckCase> {};

// The frame check wants the header, a length from 3 to 29 and the sum where the length puts it,
// and ignores bytes after that. The block check compares just the last two bytes with the sum of
// those from the third on.
TEST_P(CheckerTest, FrameAndBlockCheckersDifferAsDesigned) {
  const auto& c = GetParam();
  EXPECT_EQ(IsValidFrame(c.frame.data(), c.frame.size()), c.validFrame);
  EXPECT_EQ(IsValidBlock(c.frame.data(), c.frame.size()), c.validBlock);
}

Bytes WithSum(Bytes body) {
  body.resize(body.size() + 2);
  AppendFrameSum(body.data(), body.size() - 2);
  return body;
}

// Needs len of at least 2. The whole frame has len + 4 bytes: for 3, one filler byte and 7 in
// total.
Bytes LengthFrame(std::uint8_t len) {
  Bytes b{0x55, 0xAA, len, 0x30};
  for (int i = 0; i < len - 2; ++i) b.push_back(0xFF);
  return WithSum(b);
}

// In trailingBytes the extra 11 shifts the block's last two bytes to 2A 11, so the block fails
// while the frame still passes.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CheckerTest,
    ::testing::Values(
        CheckCase{"ackHasLengthTwo", {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}, false, true},
        CheckCase{"ackWrongSum", {0x55, 0xAA, 0x02, 0x20, 0x00, 0x23}, false, false},
        CheckCase{"lengthThree", LengthFrame(3), true, true},
        CheckCase{"lengthTwentyNine", LengthFrame(29), true, true},
        CheckCase{"lengthThirty", LengthFrame(30), false, true},
        CheckCase{"lengthZero", {0x55, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00}, false, true},
        CheckCase{"wrongFirstHeader", {0x54, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A}, false, true},
        CheckCase{"wrongSecondHeader", {0x55, 0xAB, 0x03, 0x27, 0x00, 0x00, 0x2A}, false, true},
        CheckCase{"sumCarries", {0x55, 0xAA, 0x05, 0x32, 0x99, 0x99, 0x99, 0x02, 0x02}, true, true},
        CheckCase{"trailingBytes", {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A, 0x11}, true, false},
        CheckCase{"headerBytesInData", WithSum({0x55, 0xAA, 0x04, 0x30, 0x55, 0xAA}), true, true},
        CheckCase{"writeVoxBlock", {0x55, 0xAA, 0x03, 0x5C, 0x00, 0x00, 0x00, 0x5F}, false, true},
        CheckCase{"truncatedFrame", {0x55, 0xAA, 0x05, 0x32, 0x99}, false, false},
        CheckCase{"oneByte", {0x06}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Single-digit values keep their leading zero, and a null pointer is accepted with size 0.
TEST(BytesToHex, UpperCaseWithTrailingBlank) {
  const Bytes b{0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13};
  EXPECT_EQ(BytesToHex(b.data(), b.size()), "55 AA 03 10 00 00 13 ");
  EXPECT_EQ(BytesToHex(nullptr, 0), "");
  const Bytes all{0x0F, 0xF0, 0xab};
  EXPECT_EQ(BytesToHex(all.data(), all.size()), "0F F0 AB ");
}

}  // namespace

TEST(Framed, HeaderBodyAndTheSumOfTheBody) {
  EXPECT_EQ(radioframe::Framed({0x03, 0x27, 0x00}),
            (std::vector<std::uint8_t>{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A}));
  // Counted by bytes, not by the length byte: the write-VOX form.
  EXPECT_EQ(radioframe::Framed({0x03, 0x5C, 0x00, 0x00}),
            (std::vector<std::uint8_t>{0x55, 0xAA, 0x03, 0x5C, 0x00, 0x00, 0x00, 0x5F}));
}
