// Request frames, reply checks, the parameter record and its mapping to the
// window's fields.
#include <gtest/gtest.h>

#include "orv_rig.h"
#include "radio_frame.h"

using namespace orvcom;

namespace {

using B = Bytes;

// The rig supplies the view that the exchange code works on. The tests set its fields directly and
// read the results from there or from the shared RadioParams.
class CommandFrames : public OrvRig {};

TEST_F(CommandFrames, WorkedFrames) {
  // After 55 AA come a length, a code, the data and a two-byte sum, high byte first. The length is
  // the number of data bytes plus 2, and the sum covers length, code and data: 0x03 + 0x27 + 0x00
  // = 0x002A.
  EXPECT_EQ(BuildReadRequest(0), (B{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A}));
  EXPECT_EQ(B(WriteAck.begin(), WriteAck.end()), (B{0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));
  // Here the sum needs its high byte: 0x05 + 0x32 + 3 * 0x99 = 0x0202.
  EXPECT_EQ(MakeWriteFrame(1, {0x99, 0x99, 0x99}),
            (B{0x55, 0xAA, 0x05, 0x32, 0x99, 0x99, 0x99, 0x02, 0x02}));
  // The low digit is the baud index and the high digit the parity: nothing is added for parity 0,
  // 0x20 for 1 and 0x30 for 2. Baud 5 with parity 2 gives 0x35.
  EXPECT_EQ(SerialModeByte(1, 1), 0x21);  // 9600 odd
  EXPECT_EQ(SerialModeByte(5, 2), 0x35);  // 300 even
  // Channel 5: the three bytes behind the channel go out as zeros.
  EXPECT_EQ(MakeWriteFrame(2, {5}),
            (B{0x55, 0xAA, 0x06, 0x07, 0x05, 0x00, 0x00, 0x00, 0x00, 0x12}));
  // In step 0 a fixed 0x05 stands before the value, so one value makes two data bytes and a length
  // of 4.
  EXPECT_EQ(MakeWriteFrame(0, {3}), (B{0x55, 0xAA, 0x04, 0x20, 0x05, 0x03, 0x00, 0x2C}));
  EXPECT_EQ(MakeWriteFrame(3, {0x35}), (B{0x55, 0xAA, 0x03, 0x28, 0x35, 0x00, 0x60}));
}

TEST_F(CommandFrames, ReadRequestsAreTheStoredFramesAndValid) {
  const std::uint8_t codes[4] = {0x27, 0x23, 0x24, 0x26};
  for (int step = 0; step < kReadSteps; ++step) {
    const B req = BuildReadRequest(step);
    // An assertion, because the next line reads byte 3.
    ASSERT_EQ(req.size(), 7u);
    EXPECT_EQ(req[3], codes[step]);
    EXPECT_TRUE(radioframe::IsValidFrame(req.data(), req.size())) << step;
    EXPECT_EQ(BuildReadRequest(step), req);  // never changes
  }
  // A frame is six bytes plus its data, so these minimums stand for 2 data bytes (model and
  // version), 1 (air rate), 1 (channel) and 3 (ID).
  EXPECT_EQ(ReadReplyMinimum, (std::array<int, 4>{8, 7, 7, 9}));
}

// Window fields -> write frames.
struct WriteCase {
  // The numbers are item indices as the window holds them, with -1 for no selection. The expected
  // frames are in step order: air rate, ID, channel, serial mode.
  const char* name;
  int air, chnn, serBaud, parity;
  const char* id;
  B expected[4];
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteFromWindow : public OrvRig, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteFromWindow, BuildsEachStep) {
  const WriteCase& c = GetParam();
  // The fields are set directly, so every index, -1 included, reaches BuildWriteRequest exactly as
  // the case gives it.
  view.combos[QmCtl::ComboAirBaud].index = c.air;
  view.combos[QmCtl::ComboChnn].index = c.chnn;
  view.combos[QmCtl::ComboRadioSerBaud].index = c.serBaud;
  view.combos[QmCtl::ComboRadioParity].index = c.parity;
  view.texts[QmCtl::EditID] = c.id;
  for (int step = 0; step < kWriteSteps; ++step) {
    EXPECT_EQ(BuildWriteRequest(step), c.expected[step]) << "step " << step;
  }
}

// The expected frames come from MakeWriteFrame, whose bytes WorkedFrames pins down. These cases
// therefore test only how fields become data bytes.
B W(int step, std::vector<std::uint8_t> data) {
  return MakeWriteFrame(step, data);
}

// Channel index 12 is sent as 13. Without a baud selection the mode starts at 0xFF, and even
// parity adds 0x30, which makes 0x12F, of which the byte 0x2F remains. In "12A456" the A counts as
// 0x41 - 0x30 = 0x11, so the middle byte is 0x11 * 16 + 4 = 0x114, cut to 0x14.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFromWindow,
    ::testing::Values(WriteCase{"Typical",
                                2,
                                12,
                                2,
                                1,
                                "123456",
                                {W(0, {2}), W(1, {0x12, 0x34, 0x56}), W(2, {13}), W(3, {0x22})}},
                      // No selection anywhere: channel 0, air rate 0xFF, serial mode 0xFF + parity.
                      WriteCase{"NoSelection",
                                -1,
                                -1,
                                -1,
                                -1,
                                "000000",
                                {W(0, {0xFF}), W(1, {0, 0, 0}), W(2, {0}), W(3, {0xFF})}},
                      WriteCase{"NoBaudEven",
                                0,
                                31,
                                -1,
                                2,
                                "999999",
                                {W(0, {0}), W(1, {0x99, 0x99, 0x99}), W(2, {32}), W(3, {0x2F})}},
                      // A short ID keeps its value; a non-digit adds its code minus 0x30.
                      WriteCase{"ShortId",
                                4,
                                0,
                                5,
                                0,
                                "123",
                                {W(0, {4}), W(1, {0x00, 0x01, 0x23}), W(2, {1}), W(3, {0x05})}},
                      WriteCase{"LetterInId",
                                1,
                                0,
                                1,
                                1,
                                "12A456",
                                {W(0, {1}), W(1, {0x12, 0x14, 0x56}), W(2, {1}), W(3, {0x21})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandFrames, IdentifyProbeAcceptsModelsUpTo16) {
  struct {
    std::uint8_t model, version;
    bool valid;
    const char* panel;
  } cases[] = {{0, 0x12, true, "ORVCOM1.2"},
               {16, 0x1A, true, "ORVCOM1.10"},
               {12, 0x21, true, "ORVCOM2.1"},
               {17, 0x12, false, ""}};
  for (const auto& c : cases) {
    // Cleared in each round, so that the empty text expected for model 17 shows that a refused
    // reply writes nothing to the panel.
    view.panels[0] = "";
    const B reply = radiosim::OrvRadio::Frame(0x27, {c.model, c.version});
    EXPECT_EQ(CheckIdentifyReply(reply.data(), reply.size()), c.valid) << int(c.model);
    EXPECT_EQ(view.panels[0], c.panel);
    EXPECT_EQ(RadioParams.Model, c.model);  // stored even when the probe fails
    EXPECT_EQ(RadioParams.Version, c.version);
  }
  B bad = radiosim::OrvRadio::Frame(0x27, {3, 0x44});
  // One flipped bit in the sum is the only fault: model 3 lies within the accepted range, so the
  // refusal can come from nothing else. The 17 below is left from the last case of the loop.
  bad.back() ^= 1;
  EXPECT_FALSE(CheckIdentifyReply(bad.data(), bad.size()));
  EXPECT_EQ(RadioParams.Model, 17);  // a frame with a bad sum stores nothing
}

// This check is stricter than the identify probe: model 12 passes there and fails here. Model 10
// is accepted but leaves the air rate box disabled.
TEST_F(CommandFrames, ReadStepZeroAcceptsOnlyKnownModels) {
  struct {
    std::uint8_t model;
    bool valid, enablesAir;
  } cases[] = {{1, true, true},   {2, true, true},    {3, true, true},  {16, true, true},
               {10, true, false}, {12, false, false}, {0, false, false}};
  for (const auto& c : cases) {
    // Reset in each round, or the state left by an accepted model would hide that the next one
    // enables nothing.
    view.enabled[QmCtl::ComboAirBaud] = false;
    view.texts[QmCtl::EditModelVer] = "";
    // The panel agrees with the version byte 0x34 sent below, which reads as 3.4.
    view.panels[0] = "ORVCOM3.4";
    const B reply = radiosim::OrvRadio::Frame(0x27, {c.model, 0x34});
    EXPECT_EQ(ParseReadReply(0, reply.data(), reply.size()), c.valid) << int(c.model);
    EXPECT_EQ(view.enabled[QmCtl::ComboAirBaud], c.enablesAir) << int(c.model);
    EXPECT_EQ(view.texts[QmCtl::EditModelVer], c.valid ? "ORVCOM3.4" : "") << int(c.model);
  }
}

TEST_F(CommandFrames, ReplyFieldsComeFromFixedOffsets) {
  // Any valid L is accepted; the code is not examined; extra bytes do not count.
  B air = radiosim::OrvRadio::Frame(0x99, {4, 0x77});
  air.push_back(0xEE);
  EXPECT_TRUE(ParseReadReply(1, air.data(), air.size()));
  EXPECT_EQ(RadioParams.AirRate, 4);
  const B chn = radiosim::OrvRadio::Frame(0x24, {200});
  EXPECT_TRUE(ParseReadReply(2, chn.data(), chn.size()));
  EXPECT_EQ(RadioParams.Channel, 200);
  // A byte above 0x99 is stored as 0, so 0x9A becomes 0x00, while 0x1A is below that limit and
  // stays although A is no decimal digit.
  const B id = radiosim::OrvRadio::Frame(0x26, {0x9A, 0x1A, 0x99});
  EXPECT_TRUE(ParseReadReply(3, id.data(), id.size()));
  EXPECT_EQ(RadioParams.RadioId, (std::array<std::uint8_t, 3>{0x00, 0x1A, 0x99}));
  // Each half byte is printed as a decimal number, so 0x1A gives "1" and "10" and the text grows
  // to seven characters.
  EXPECT_EQ(RadioIdToText(RadioParams.RadioId), "0011099");
  B bad = chn;
  bad[4] = 3;  // sum no longer matches
  EXPECT_FALSE(ParseReadReply(2, bad.data(), bad.size()));
  // The channel from the last good reply stays, because a refused frame must not touch the record.
  EXPECT_EQ(RadioParams.Channel, 200);
}

TEST_F(CommandFrames, AnIdThatIsNoDecimalNumberIsWrittenBackAsTheRadioSentIt) {
  struct {
    B sent;
    const char* shown;
  } cases[] = {{{0x1A, 0x2B, 0x3C}, "110211312"}, {{0x12, 0x9A, 0x56}, "120056"}};
  for (const auto& c : cases) {
    const B reply = radiosim::OrvRadio::Frame(0x26, c.sent);
    ASSERT_TRUE(ParseReadReply(3, reply.data(), reply.size()));
    ShowRadioParams();
    EXPECT_EQ(view.texts[QmCtl::EditID], c.shown);
    // The shown text alone could not restore these bytes: 0x9A appears as 00, so "120056" would be
    // written as 12 00 56. As long as the field still holds what was shown, the bytes the radio
    // sent go out again.
    EXPECT_EQ(BuildWriteRequest(1), MakeWriteFrame(1, c.sent)) << c.shown;
    // Other text in the field is written as it reads.
    view.texts[QmCtl::EditID] = "654321";
    EXPECT_EQ(BuildWriteRequest(1), MakeWriteFrame(1, {0x65, 0x43, 0x21}));
  }
  const B plain = radiosim::OrvRadio::Frame(0x26, {0x12, 0x34, 0x56});
  ASSERT_TRUE(ParseReadReply(3, plain.data(), plain.size()));
  ShowRadioParams();
  EXPECT_EQ(BuildWriteRequest(1), MakeWriteFrame(1, {0x12, 0x34, 0x56}));
}

// Only the first six bytes count: what follows them is ignored, five are too few, and a
// well-formed frame with another code is refused.
TEST_F(CommandFrames, WriteAckComparesSixBytes) {
  B ack(WriteAck.begin(), WriteAck.end());
  EXPECT_TRUE(IsWriteAck(ack.data(), ack.size()));
  B longer = ack;
  longer.insert(longer.end(), {0x55, 0xAA, 0x01});
  EXPECT_TRUE(IsWriteAck(longer.data(), longer.size()));
  B other = radiosim::OrvRadio::Frame(0x21, {});
  EXPECT_FALSE(IsWriteAck(other.data(), other.size()));
  EXPECT_FALSE(IsWriteAck(ack.data(), 5));
}

TEST_F(CommandFrames, ShowRadioParamsMapsValuesToItems) {
  // Channel n selects item n - 1, so 7 gives 6 and 32 gives 31, while 0, 33 and 128 select
  // nothing. The large values are pinned as they come out: channel 129 selects item 0, and air
  // rates 6 and 200 select item 1.
  struct {
    std::uint8_t channel, air;
    int chnIndex, airIndex;
  } cases[] = {{7, 2, 6, 2},    {0, 0, -1, 0},    {33, 5, -1, -1},
               {128, 6, -1, 1}, {129, 200, 0, 1}, {32, 4, 31, 4}};
  // The serial boxes are filled from these two variables, not from the record, so they show the
  // same items in every case.
  BaudIndex = 5;
  ParityIndex = 2;
  for (const auto& c : cases) {
    RadioParams.Channel = c.channel;
    RadioParams.AirRate = c.air;
    RadioParams.RadioId = {0x01, 0x23, 0x45};
    ShowRadioParams();
    EXPECT_EQ(view.combos[QmCtl::ComboChnn].index, c.chnIndex) << int(c.channel);
    EXPECT_EQ(view.combos[QmCtl::ComboAirBaud].index, c.airIndex) << int(c.air);
    EXPECT_EQ(view.combos[QmCtl::ComboRadioSerBaud].index, 5);
    EXPECT_EQ(view.combos[QmCtl::ComboRadioParity].index, 2);
    EXPECT_EQ(view.texts[QmCtl::EditID], "012345");
  }
}

TEST_F(CommandFrames, ModelVersionText) {
  EXPECT_EQ(ModelVersionText(0x12), "ORVCOM1.2");
  EXPECT_EQ(ModelVersionText(0x1A), "ORVCOM1.10");
  // Each half byte is printed as its own decimal number, so F becomes 15.
  EXPECT_EQ(ModelVersionText(0xF0), "ORVCOM15.0");
}

TEST_F(CommandFrames, RadioIdRoundTrip) {
  for (const char* text : {"123456", "000000", "999999", "090807"}) {
    // The round trip holds for texts of exactly six digits, leading zeros included.
    EXPECT_EQ(RadioIdToText(TextToRadioId(text)), text);
  }
  EXPECT_EQ(TextToRadioId(""), (std::array<std::uint8_t, 3>{0, 0, 0}));
  // Of a longer text the first six digits count, whereas a shorter one such as "123" fills up with
  // zeros in front and becomes 00 01 23.
  EXPECT_EQ(TextToRadioId("1234567"), (std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));
}

}  // namespace
