/*
 * Checks that MarkDecoder undoes the marking a POSIX terminal applies with PARMRK: FF FF stands
 * for a data byte FF, and FF 00 x for a byte x received with an error. The table feeds each stream
 * in pieces, as reads may cut it anywhere, and compares the bytes, the number of marks and the
 * error mask.
 */
#include "mark_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_port.h"

using serialcomm::kLineParity;
using serialcomm::MarkDecoder;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct MarkCase {
  const char* name;
  std::vector<Bytes> pieces;  // as successive reads return them
  Bytes data;
  std::size_t marked;
};

// GoogleTest finds this by its name and argument type and prints the case name instead of the raw
// struct.
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

// In MarkedFF, FF 00 FF is one marked FF and the FF FF after it one plain FF: two bytes out, one
// marked.
const MarkCase kCases[] = {
    {"PlainBytes", {{0x01, 0x00, 0x0D, 0x41}}, {0x01, 0x00, 0x0D, 0x41}, 0},
    {"DataFF", {{0x41, 0xFF, 0xFF, 0x42}}, {0x41, 0xFF, 0x42}, 0},
    {"DataFFSplitAcrossReads", {{0x41, 0xFF}, {0xFF, 0x42}}, {0x41, 0xFF, 0x42}, 0},
    {"ManyDataFF", {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF}, {0xFF}}, {0xFF, 0xFF, 0xFF}, 0},
    {"MarkedByte", {{0xFF, 0x00, 0x41}}, {0x41}, 1},
    {"MarkAtTheEndOfARead", {{0x41, 0xFF}, {0x00, 0x42, 0x43}}, {0x41, 0x42, 0x43}, 1},
    {"MarkCutAfterItsZero", {{0x41, 0xFF, 0x00}, {0x42}}, {0x41, 0x42}, 1},
    {"MarkInThreeReads", {{0xFF}, {0x00}, {0x42}}, {0x42}, 1},
    {"BreakOrMarkedZero", {{0x41, 0xFF, 0x00, 0x00, 0x42}}, {0x41, 0x00, 0x42}, 1},
    {"MarkedFF", {{0xFF, 0x00, 0xFF, 0xFF, 0xFF}}, {0xFF, 0xFF}, 1},
    {"TwoMarkedBytes", {{0xFF, 0x00, 0x41, 0x20, 0xFF, 0x00, 0x42}}, {0x41, 0x20, 0x42}, 2},
    {"LoneFFBeforeData", {{0xFF, 0x41}}, {0xFF, 0x41}, 0},
    {"UnfinishedMarkGivesNothingYet", {{0x41, 0xFF, 0x00}}, {0x41}, 0},
    {"EmptyReads", {{}, {0xFF}, {}, {0xFF}, {}}, {0xFF}, 0},
};

class MarkDecoding : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkDecoding, GivesEachByteAsItCameAndItsErrorOnce) {
  MarkDecoder decoder;
  Bytes out;
  std::size_t marked = 0;
  for (const auto& piece : GetParam().pieces) {
    // One decoder takes all pieces, since a sequence cut by a read must continue in the next; the
    // counts add up across calls.
    marked += decoder.Decode(piece.data(), piece.size(), out);
  }
  EXPECT_EQ(out, GetParam().data);
  EXPECT_EQ(marked, GetParam().marked);
  // However many bytes were marked, the mask shows the error once.
  EXPECT_EQ(decoder.TakeErrors(), GetParam().marked ? kLineParity : 0u);
  EXPECT_EQ(decoder.TakeErrors(), 0u);
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, MarkDecoding, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkDecoding, ResetForgetsAMarkBegunBefore) {
  MarkDecoder decoder;
  Bytes out;
  const Bytes head{0x41, 0xFF, 0x00}, tail{0x42};
  // Stops inside a mark, where the next byte would count as faulty; after Reset the 0x42 comes
  // through as plain data without an error.
  decoder.Decode(head.data(), head.size(), out);
  EXPECT_TRUE(decoder.InMark());
  decoder.Reset();
  EXPECT_FALSE(decoder.InMark());
  decoder.Decode(tail.data(), tail.size(), out);
  EXPECT_EQ(out, (Bytes{0x41, 0x42}));
  EXPECT_EQ(decoder.TakeErrors(), 0u);
}

}  // namespace
