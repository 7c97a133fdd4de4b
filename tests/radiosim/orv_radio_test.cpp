// The simulated transceiver and its in-process line.
#include "orv_radio.h"

#include <gtest/gtest.h>

#include "orv_line.h"

namespace {

using radiosim::OrvBytes;
using radiosim::OrvRadio;

OrvBytes Joined(const std::vector<radiosim::OrvChunk>& chunks) {
  OrvBytes out;
  for (const auto& c : chunks) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  return out;
}

// A frame is 55 AA, a length byte, a command, data and a two-byte sum, high byte first, taken from
// the length byte on: 03 + 27 + 00 gives 00 2A. The numbers set here all differ, so a reply built
// from the wrong setting would show.
TEST(OrvRadio, AnswersReadsAndAcknowledgesWrites) {
  radiosim::OrvSettings s;
  s.model = 3;
  s.version = 0x21;
  s.channel = 9;
  s.airRate = 4;
  s.radioId = {0x98, 0x76, 0x54};
  OrvRadio radio(s);
  EXPECT_EQ(Joined(radio.Hear({0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A})),
            OrvRadio::Frame(0x27, {3, 0x21}));
  EXPECT_EQ(Joined(radio.Hear({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27})),
            OrvRadio::Frame(0x24, {9}));
  EXPECT_EQ(Joined(radio.Hear({0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29})),
            OrvRadio::Frame(0x26, {0x98, 0x76, 0x54}));
  // Channel write (three zero bytes behind the channel), then read back.
  EXPECT_EQ(Joined(radio.Hear({0x55, 0xAA, 0x06, 0x07, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x18})),
            OrvRadio::Ack());
  EXPECT_EQ(radio.settings().channel, 11);
}

// The first piece holds a 55 without an AA behind it and then the start of a real frame, which the
// second piece completes, so the radio must keep bytes between calls. The last frame ends in 27
// where 03 + 23 gives 26: it gets no answer and is not counted in framesHeard.
TEST(OrvRadio, FindsFramesInGarbageAndPiecesAndSkipsBadSums) {
  OrvRadio radio;
  EXPECT_TRUE(radio.Hear({0x00, 0x55, 0x13, 0x55, 0xAA, 0x03}).empty());
  EXPECT_EQ(Joined(radio.Hear({0x23, 0x00, 0x00, 0x26})), OrvRadio::Frame(0x23, {1}));
  EXPECT_TRUE(radio.Hear({0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x27}).empty());
  EXPECT_EQ(radio.framesHeard().size(), 1u);
}

TEST(OrvRadio, SerialModeWriteSwitchesAfterTheAcknowledgement) {
  // The low hex digit of m picks the baud index and the high one the parity: 0x35 gives baud 5 and
  // parity 2. The unknown 0x16 is still acknowledged but leaves the starting baud index of 1.
  struct {
    std::uint8_t m;
    int baud, parity;
  } cases[] = {{0x21, 1, 1}, {0x35, 5, 2}, {0x00, 0, 0}, {0x16, 1, 0} /* unknown: kept */};
  for (const auto& c : cases) {
    radiosim::OrvSettings s;
    s.baudIndex = 1;
    OrvRadio radio(s);
    OrvBytes f = {0x55, 0xAA, 0x03, 0x28, c.m, 0x00, 0x00};
    f[6] = static_cast<std::uint8_t>(0x03 + 0x28 + c.m);
    f[5] = static_cast<std::uint8_t>((0x03 + 0x28 + c.m) >> 8);
    EXPECT_EQ(Joined(radio.Hear(f)), OrvRadio::Ack()) << int(c.m);
    EXPECT_EQ(radio.settings().baudIndex, c.baud) << int(c.m);
    EXPECT_EQ(radio.settings().parityIndex, c.parity) << int(c.m);
  }
}

TEST(OrvRadio, UnknownFramesGoToTheHook) {
  OrvRadio radio;
  const OrvBytes reg = OrvRadio::Frame(0x99, {0x1F});
  EXPECT_TRUE(radio.Hear(reg).empty());
  // Byte 3 is the command. Returning nullopt leaves a frame unanswered, as the 0x20 frame below
  // shows.
  radio.SetFrameHook([](const OrvBytes& f) -> std::optional<OrvBytes> {
    if (f[3] == 0x99) return OrvRadio::Frame(0x99, {0x42});
    return std::nullopt;
  });
  EXPECT_EQ(Joined(radio.Hear(reg)), OrvRadio::Frame(0x99, {0x42}));
  // Selector 0x08 of command 0x20 is not the air rate.
  EXPECT_TRUE(radio.Hear(OrvRadio::Frame(0x20, {0x08, 0x00})).empty());
  EXPECT_EQ(radio.settings().airRate, 1);
}

TEST(OrvRadio, ReplyShaping) {
  // The reply is 8 bytes plus the extra one, so the 3 pieces carry 9 bytes in all. delayMs comes
  // before the first piece and pieceGapMs before the second.
  radiosim::OrvReplyOptions o;
  o.pieces = 3;
  o.delayMs = 15;
  o.pieceGapMs = 50;
  o.extra = {0xEE};
  o.dropEvery = 2;
  OrvRadio radio({}, o);
  const OrvBytes probe = {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};
  auto chunks = radio.Hear(probe);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].delayMs, 15);
  EXPECT_EQ(chunks[1].delayMs, 50);
  OrvBytes expected = OrvRadio::Frame(0x27, {1, 0x12});
  expected.push_back(0xEE);
  EXPECT_EQ(Joined(chunks), expected);
  EXPECT_TRUE(radio.Hear(probe).empty());  // the second reply is dropped
  radio.options() = {};
  // With corruptEvery at 1 every reply is hit, so the replies counted earlier do not matter. The
  // damage is an inverted last byte, the low byte of the sum.
  radio.options().corruptEvery = 1;
  OrvBytes bad = OrvRadio::Frame(0x27, {1, 0x12});
  bad.back() = static_cast<std::uint8_t>(~bad.back());
  EXPECT_EQ(Joined(radio.Hear(probe)), bad);
}

TEST(ReplyFaults, BytePatchesSetAValueOfOneCommandsRepliesWithAGoodSum) {
  radiosim::BytePatch patch;
  for (const char* bad : {"", "26:4", "26:4=", "2G:4=1A", "26:2=1A", "26:4=1A ", "126:4=1A"})
    EXPECT_FALSE(radiosim::ParseBytePatch(bad, patch)) << bad;
  // Command and value are hex, and the offset counts from 0 at the frame's first byte: in 55 AA 05
  // 26 12 34 56 offset 5 is the 34.
  ASSERT_TRUE(radiosim::ParseBytePatch("26:5=9A", patch));
  radiosim::ReplyFaults f;
  f.patches = {patch};
  radiosim::FaultInjector injector;
  // The radio ID reply: byte 5 replaced, the sum made good.
  auto out = injector.Apply(f, OrvRadio::Frame(0x26, {0x12, 0x34, 0x56}));
  ASSERT_EQ(out.pieces.size(), 1u);
  EXPECT_EQ(out.pieces[0].bytes, OrvRadio::Frame(0x26, {0x12, 0x9A, 0x56}));
  // Other replies, and replies too short for the offset, pass unchanged.
  EXPECT_EQ(injector.Apply(f, OrvRadio::Frame(0x24, {7, 1, 2})).pieces[0].bytes,
            OrvRadio::Frame(0x24, {7, 1, 2}));
  // With one data byte the frame is 7 bytes long and offset 5 already belongs to the sum, which a
  // patch must not touch.
  EXPECT_EQ(injector.Apply(f, OrvRadio::Frame(0x26, {0x12})).pieces[0].bytes,
            OrvRadio::Frame(0x26, {0x12}));
}

// The line: character times, wrong baud rate silent, wrong parity flagged.
TEST(OrvWire, DeliversByCharacterTimeAndFlagsParityMismatch) {
  radiosim::OrvSettings s;
  s.baudIndex = 1;
  s.parityIndex = 2;  // 9600 even
  radiosim::OrvReplyOptions o;
  o.delayMs = 0;
  radiosim::OrvWire wire(s, o);
  wire.SetAnswerWrongParity(true);
  auto line = wire.OpenPcLine(nullptr);
  ASSERT_TRUE(line);
  EXPECT_FALSE(wire.OpenPcLine(nullptr));  // one user at a time
  const OrvBytes probe = {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};

  serialcomm::LineState st;
  st.baud = 4800;
  ASSERT_TRUE(line->SetLineState(st, nullptr));
  ASSERT_TRUE(line->Write(probe.data(), probe.size(), nullptr));
  wire.Advance(500);
  EXPECT_EQ(line->Status().waiting, 0u);  // another baud rate: silence

  st.baud = 9600;
  st.parity = serialcomm::Parity::Odd;
  ASSERT_TRUE(line->SetLineState(st, nullptr));
  ASSERT_TRUE(line->Write(probe.data(), probe.size(), nullptr));
  // 7 bytes out and 8 back at 11 bits each: about 16 ms.
  wire.Advance(10);
  // At 9600 baud a character of 11 bits takes about 1.15 ms, so the probe alone needs 8 ms and the
  // reply cannot be complete after 10.
  EXPECT_LT(line->Status().waiting, 8u);
  wire.Advance(10);
  const auto status = line->Status();
  EXPECT_EQ(status.waiting, 8u);
  EXPECT_EQ(status.errors, serialcomm::kLineParity);
  EXPECT_EQ(line->Status().errors, 0u);  // reading the status clears them
}

}  // namespace
