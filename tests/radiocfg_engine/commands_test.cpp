/*
 * Checks both directions of the radio's byte protocol without a port: request builders against
 * whole expected frames, and ClassifyReply against reply blocks. Both are table-driven, so a case
 * supplies a builder or a block and one shared body compares the result. The frames end in a
 * 16-bit sum, high byte first, over the bytes after 55 AA: in 55 AA 03 10 00 00 13 it is 03 + 10 =
 * 13. Reply cases spell the sum out or let WithSum add it, so a block classified as None there
 * fails on its pattern or its length, not on its sum.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "field_mapping.h"
#include "radio_frame.h"

namespace radiocfg {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(const Bytes& b) {
  return radioframe::BytesToHex(b.data(), b.size());
}

struct RequestCase {
  const char* name;
  std::function<std::size_t(std::uint8_t*)> build;
  const char* expected;
};
// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay next to
// RequestCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, BuildsTheExactBytes) {
  // The four spare bytes keep buf[n] inside the array even when a request fills all of
  // kMaxRequest. The 0xEE filling then shows whether the builder touched the byte right behind its
  // frame.
  std::uint8_t buf[kMaxRequest + 4];
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  const std::size_t n = GetParam().build(buf);
  // This has to be an ASSERT: the lines below use n as a length and as an index into buf.
  ASSERT_LE(n, kMaxRequest);
  EXPECT_EQ(radioframe::BytesToHex(buf, n), GetParam().expected);
  EXPECT_EQ(buf[n], 0xEE) << "wrote beyond the request";
}

// ASSERT macros need a function returning void, so a text that does not convert is only recorded
// as a failure and the helper goes on. For 450.125 it gives 36010 (8C AA) to transmit and, with
// the receive offset of 1712, 37722 (93 5A).
std::uint16_t Code(const char* text, bool receive) {
  long code = 0;
  EXPECT_TRUE(FrequencyCode(text, receive, code));
  return static_cast<std::uint16_t>(code);
}

// Expected texts are whole frames with a blank after each byte, the last one included, as
// BytesToHex writes them. Multi-byte values go high byte first: address 70000 is 0x011170 and
// appears as 01 11 70. Slider 5 takes kSliderCodes[4] because the table counts from zero.
INSTANTIATE_TEST_SUITE_P(
    WorkedFrames, RequestTest,
    ::testing::Values(
        RequestCase{"ReadVersion", request::ReadVersion, "55 AA 03 10 00 00 13 "},
        RequestCase{"ReadChannel", request::ReadChannel, "55 AA 03 08 00 00 0B "},
        RequestCase{"ReadAddress", request::ReadAddress, "55 AA 03 26 00 00 29 "},
        RequestCase{"ReadRssi", request::ReadRssi, "55 AA 03 11 00 00 14 "},
        RequestCase{"ReadAirRate", request::ReadAirRate, "55 AA 03 04 02 00 09 "},
        RequestCase{"ReadPower", request::ReadPower, "55 AA 03 5F 00 00 62 "},
        RequestCase{"ReadVox", request::ReadVox, "55 AA 03 5D 00 00 60 "},
        RequestCase{"ReadFrequencies3", [](auto* b) { return request::ReadFrequencies(b, 3); },
                    "55 AA 03 02 03 00 08 "},
        RequestCase{"ReadFrequencies8", [](auto* b) { return request::ReadFrequencies(b, 8); },
                    "55 AA 03 02 08 00 0D "},
        RequestCase{"WriteFrequencies450_125",
                    [](auto* b) {
                      return request::WriteFrequencies(b, 1, Code("450.125", false),
                                                       Code("450.125", true));
                    },
                    "55 AA 07 01 01 8C AA 93 5A 02 2C "},
        RequestCase{"WriteAddress1", [](auto* b) { return request::WriteAddress(b, 1); },
                    "55 AA 05 32 00 00 01 00 38 "},
        RequestCase{"WriteAddress70000", [](auto* b) { return request::WriteAddress(b, 70000); },
                    "55 AA 05 32 01 11 70 00 B9 "},
        RequestCase{"WriteVoxZero", [](auto* b) { return request::WriteVox(b, 0, 0); },
                    "55 AA 03 5C 00 00 00 5F "},
        RequestCase{"WriteSerial9600None", [](auto* b) { return request::WriteSerial(b, 0x05); },
                    "55 AA 03 0F 05 00 17 "},
        RequestCase{"TransmitTestStop", [](auto* b) { return request::TransmitTest(b, 4); },
                    "55 AA 20 24 00 04 00 48 "},
        RequestCase{"SelectTestPoint1", [](auto* b) { return request::SelectTestPoint(b, 1); },
                    "55 AA 20 23 00 01 00 44 "},
        RequestCase{"TestEnter", request::TestEnter, "55 AA 20 20 00 01 00 41 "},
        RequestCase{"SetAdjustmentSlider5",
                    [](auto* b) { return request::SetAdjustment(b, kSliderCodes[4], 2, 200); },
                    "55 AA 20 14 02 C8 00 FE "}),
    [](const auto& info) { return std::string(info.param.name); });

// The third byte is 03 here as in the 7-byte requests, although two data bytes follow the command
// and make 8 bytes in all. The sum still holds, so the block check passes, while the frame check
// does not. A sender that insisted on IsValidFrame would reject this request.
TEST(RequestTest, WriteVoxFrameIsABlockButNotAFrame) {
  std::uint8_t buf[kMaxRequest];
  const std::size_t n = request::WriteVox(buf, 0x21, 20);
  EXPECT_EQ(n, 8u);
  EXPECT_TRUE(radioframe::IsValidBlock(buf, n));
  EXPECT_FALSE(radioframe::IsValidFrame(buf, n));
}

// Room for the sum is made first, and the length passed on leaves those two bytes out, so the sum
// covers only the bytes the case listed.
Bytes WithSum(Bytes b) {
  b.resize(b.size() + 2);
  radioframe::AppendFrameSum(b.data(), b.size() - 2);
  return b;
}

struct ClassifyCase {
  const char* name;
  // A complete block including its sum. The values are those ClassifyReply puts into Reply, with
  // unused places zero.
  Bytes block;
  ReplyKind kind;
  std::array<int, 3> values;
};
void PrintTo(const ClassifyCase& c, std::ostream* os) {
  *os << c.name;
}

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, KindAndValuesInTableOrder) {
  const auto& c = GetParam();
  const Reply r = ClassifyReply(c.block.data(), c.block.size());
  EXPECT_EQ(r.kind, c.kind) << Hex(c.block);
  // For None only the kind is promised, so the values are not compared and the tables leave them
  // empty.
  if (c.kind != ReplyKind::None) {
    EXPECT_EQ(r.values, c.values) << Hex(c.block);
  }
}

// A VOX byte of 0x21 splits into its halves 2 and 1, followed by the hold time. A level reply
// skips two bytes and takes the next two, so 01 02 03 04 gives 0x0304. An adjustment reply turns
// its code back into the slider number, 0x14 into 5, and a code that belongs to no slider gives
// None.
INSTANTIATE_TEST_SUITE_P(
    ReplyTable, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"Version258",
                     {0x55, 0xAA, 0x04, 0x30, 0x01, 0x02, 0x00, 0x37},
                     ReplyKind::Version,
                     {258, 0, 0}},
        ClassifyCase{
            "Accepted", {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}, ReplyKind::WriteAccepted, {0, 0, 0}},
        ClassifyCase{
            "Refused", {0x55, 0xAA, 0x02, 0x21, 0x00, 0x23}, ReplyKind::WriteRefused, {0, 0, 0}},
        ClassifyCase{
            "Channel", WithSum({0x55, 0xAA, 0x03, 0x28, 0x07}), ReplyKind::Channel, {7, 0, 0}},
        ClassifyCase{"Address70000",
                     WithSum({0x55, 0xAA, 0x05, 0x26, 0x01, 0x11, 0x70}),
                     ReplyKind::Address,
                     {70000, 0, 0}},
        ClassifyCase{
            "AirRate", WithSum({0x55, 0xAA, 0x03, 0x24, 0x02}), ReplyKind::AirRate, {2, 0, 0}},
        ClassifyCase{"VoxWriteFailed",
                     WithSum({0x55, 0xAA, 0x03, 0x5C, 0x01}),
                     ReplyKind::VoxWriteResult,
                     {1, 0, 0}},
        ClassifyCase{
            "Vox", WithSum({0x55, 0xAA, 0x03, 0x5D, 0x21, 20}), ReplyKind::Vox, {2, 1, 20}},
        ClassifyCase{"PowerWrite",
                     WithSum({0x55, 0xAA, 0x03, 0x5E, 0x00}),
                     ReplyKind::PowerWriteResult,
                     {0, 0, 0}},
        ClassifyCase{"PowerUnreadable",
                     WithSum({0x55, 0xAA, 0x03, 0x5F, 0xFF}),
                     ReplyKind::Power,
                     {255, 0, 0}},
        ClassifyCase{
            "Rssi", WithSum({0x55, 0xAA, 0x04, 0x12, 120, 35}), ReplyKind::Rssi, {120, 35, 0}},
        ClassifyCase{"Frequencies",
                     WithSum({0x55, 0xAA, 0x07, 0x22, 0x03, 0x8C, 0xAA, 0x93, 0x5A}),
                     ReplyKind::Frequencies,
                     {3, 0x8CAA, 0x935A}},
        ClassifyCase{"LevelStored",
                     WithSum({0x55, 0xAA, 0x21, 0x06, 0x01, 0x02}),
                     ReplyKind::LevelStored,
                     {258, 0, 0}},
        ClassifyCase{"Level",
                     WithSum({0x55, 0xAA, 0x31, 0x07, 0x01, 0x02, 0x03, 0x04}),
                     ReplyKind::Level,
                     {0x0304, 0, 0}},
        ClassifyCase{"AdjustmentSlider5",
                     WithSum({0x55, 0xAA, 0x31, 0x14, 0x02, 0xC8}),
                     ReplyKind::Adjustment,
                     {5, 200, 0}},
        ClassifyCase{"AdjustmentUnknownCode00",
                     WithSum({0x55, 0xAA, 0x31, 0x00, 0x02, 0xC8}),
                     ReplyKind::None,
                     {}},
        ClassifyCase{"AdjustmentUnknownCode23",
                     WithSum({0x55, 0xAA, 0x31, 0x23, 0x02, 0xC8}),
                     ReplyKind::None,
                     {}},
        // Valid sums, but shorter than what the kind reads.
        ClassifyCase{"ShortFrequencies", WithSum({0x55, 0xAA, 0x07, 0x22}), ReplyKind::None, {}},
        ClassifyCase{"ShortLevel", WithSum({0x55, 0xAA, 0x31, 0x06, 0x00}), ReplyKind::None, {}},
        ClassifyCase{"ShorterThanPattern", WithSum({0x55}), ReplyKind::None, {}},
        ClassifyCase{"Unknown", WithSum({0x55, 0xAA, 0x03, 0x77, 0x00}), ReplyKind::None, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassifyTest, ReadsNothingBehindTheBlock) {
  // The frequencies pattern inside a longer buffer whose tail is not part of
  // the block: classification must not look at it.
  Bytes buf = WithSum({0x55, 0xAA, 0x07, 0x22});
  // The length is taken before the tail is added, so the call sees 6 of the 11 bytes. The tail
  // would supply the missing data to a classifier that matched 07 22 and read on without checking
  // the length.
  const std::size_t n = buf.size();
  buf.insert(buf.end(), {0x03, 0x8C, 0xAA, 0x93, 0x5A});
  EXPECT_EQ(ClassifyReply(buf.data(), n).kind, ReplyKind::None);
}

}  // namespace
}  // namespace radiocfg
