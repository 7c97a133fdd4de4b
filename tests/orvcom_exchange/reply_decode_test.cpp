// Reply decoding on its own: bytes in, the decoded fields out, with no view
// installed and no record touched.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Qmcmd.h"
#include "Qmcmd_frames.h"
#include "orv_radio.h"

using namespace orvcom;

namespace {

using B = std::vector<std::uint8_t>;
using Id = std::array<std::uint8_t, 3>;

constexpr int kIdentify = -1;  // the connect scan's probe, not a read step

// Built with the simulated radio's own framing, so the decoder is checked against the frames which
// the rig's radios use.
B Frame(std::uint8_t code, const B& data) {
  return radiosim::OrvRadio::Frame(code, data);
}

// Flipping the lowest bit of the last byte always changes the sum, so the frame must then be
// rejected. The frame must not be empty, since back() needs an element; the copy leaves the
// caller's frame alone.
B WithBadSum(B frame) {
  frame.back() ^= 1;
  return frame;
}

// The two verdicts are separate: frame says the bytes form a whole reply, accepted says its
// content is taken too. Model 17 in a good frame gives true and false, and its fields are still
// decoded.
struct DecodeCase {
  const char* name;
  // A read step, or kIdentify to send the bytes through the probe's decoder instead.
  int step;
  B bytes;
  bool frame, accepted, airRateSettable;
  TRadioParams sent;
};

// This and the next three helpers set only the fields a reply carries. The others keep their
// defaults, so a decoder that fills in an extra field fails the comparison.
TRadioParams Identity(std::uint8_t model, std::uint8_t version) {
  TRadioParams p;
  p.Model = model;
  p.Version = version;
  return p;
}

TRadioParams Air(std::uint8_t rate) {
  TRadioParams p;
  p.AirRate = rate;
  return p;
}

TRadioParams Channel(std::uint8_t channel) {
  TRadioParams p;
  p.Channel = channel;
  return p;
}

TRadioParams RadioId(Id id) {
  TRadioParams p;
  p.RadioId = id;
  return p;
}

// Compares field by field, so a field added to TRadioParams has to be added here or the tests will
// not notice it.
bool operator==(const TRadioParams& a, const TRadioParams& b) {
  return a.Model == b.Model && a.Version == b.Version && a.AirRate == b.AirRate &&
         a.Channel == b.Channel && a.RadioId == b.RadioId;
}

TEST(ReplyDecode, TableOfReplies) {
  const DecodeCase cases[] = {
      {"probe model 0", kIdentify, Frame(0x27, {0, 0x12}), true, true, false, Identity(0, 0x12)},
      {"probe model 16", kIdentify, Frame(0x27, {16, 0x1A}), true, true, false, Identity(16, 0x1A)},
      {"probe model 17 is kept but refused", kIdentify, Frame(0x27, {17, 0x12}), true, false, false,
       Identity(17, 0x12)},
      {"probe with a bad sum",
       kIdentify,
       WithBadSum(Frame(0x27, {3, 0x44})),
       false,
       false,
       false,
       {}},
      {"step 0 model 1", 0, Frame(0x27, {1, 0x34}), true, true, true, Identity(1, 0x34)},
      {"step 0 model 16", 0, Frame(0x27, {16, 0x34}), true, true, true, Identity(16, 0x34)},
      {"step 0 model 10 has no air rate", 0, Frame(0x27, {10, 0x34}), true, true, false,
       Identity(10, 0x34)},
      {"step 0 model 12 is unknown", 0, Frame(0x27, {12, 0x34}), true, false, false,
       Identity(12, 0x34)},
      {"step 1 any code, extra byte", 1,
       [] {
         // Step 1 takes its value from the first data byte, 4. The unusual code 0x99, the second
         // data byte and the byte after the frame must not matter.
         B b = Frame(0x99, {4, 0x77});
         b.push_back(0xEE);
         return b;
       }(),
       true, true, false, Air(4)},
      {"step 2 channel 200", 2, Frame(0x24, {200}), true, true, false, Channel(200)},
      {"step 3 id as sent", 3, Frame(0x26, {0x9A, 0x1A, 0x99}), true, true, false,
       RadioId({0x9A, 0x1A, 0x99})},
      {"step 2 bad sum", 2, WithBadSum(Frame(0x24, {3})), false, false, false, {}},
      {"step 4 does not exist", 4, Frame(0x24, {3}), false, false, false, {}},
      {"cut short", 3, B{0x55, 0xAA, 0x05, 0x26, 0x01}, false, false, false, {}},
      {"wrong head", 1, B{0xAA, 0x55, 0x03, 0x23, 0x01, 0x00, 0x27}, false, false, false, {}},
      {"empty", 0, B{}, false, false, false, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedReply r = c.step == kIdentify
                               ? DecodeIdentifyReply(c.bytes.data(), c.bytes.size())
                               : DecodeReadReply(c.step, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(r.frame, c.frame);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.airRateSettable, c.airRateSettable);
    EXPECT_TRUE(r.sent == c.sent);
  }
  // Nothing was installed or recorded on the way.
  EXPECT_EQ(InstalledQmcmdView(), nullptr);
  // These records are globals, so the check also needs earlier tests in the same process to have
  // reset them, as OrvRig does in TearDown.
  EXPECT_TRUE(RadioParams == TRadioParams{});
  EXPECT_TRUE(RadioParamsSent == TRadioParams{});
}

// Each byte is judged alone. In these rows a byte above 0x99 becomes 0 and the others stay: 0x9A,
// 0xFF and 0xA0 are zeroed, while 0x99 and 0x1A are kept.
TEST(ReplyDecode, RecordedRadioIdZeroesBytesThatAreNoDecimalPair) {
  const struct {
    Id sent, recorded;
  } cases[] = {{{0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}},
               {{0x9A, 0x1A, 0x99}, {0x00, 0x1A, 0x99}},
               {{0xFF, 0xA0, 0x00}, {0x00, 0x00, 0x00}}};
  for (const auto& c : cases) EXPECT_EQ(RecordedRadioId(c.sent), c.recorded);
}

}  // namespace
