// The simulated radio's test mode on its own: the handshake, what it keeps,
// what it answers, and that it ignores the mode's frames outside it.
#include <gtest/gtest.h>

#include "radio_frame.h"
#include "uhf_radio.h"
#include "uhf_testmode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes only the body: Framed puts 55 AA in front and a two-byte sum behind, high byte first,
// counted over the body alone. So 20 20 00 01 sums to 41 and goes out as 55 AA 20 20 00 01 00 41.
Bytes Frame(std::initializer_list<std::uint8_t> body) {
  return radioframe::Framed(body);
}

class UhfTestModeTest : public ::testing::Test {
 protected:
  UhfTestModeTest() {
    mode.Attach(radio);
    radio.SetLog([this](const std::string& line) { log.push_back(line); });
  }
  // The radio's answers to one frame, joined.
  Bytes Send(const Bytes& f) {
    // Stays empty when the radio says nothing. Joined replies no longer show how many there were
    // or where one ended.
    Bytes out;
    for (const auto& r : radio.Feed(f.data(), f.size()))
      out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
  }
  // Both steps are needed in this order, each acknowledged by a bare 06 rather than a frame. A
  // failed ASSERT leaves only this helper; the calling test still runs on.
  void Enter() {
    ASSERT_EQ(Send(Frame({0x20, 0x20, 0x00, 0x01})), Bytes{0x06});
    ASSERT_EQ(Send(Frame({0x20, 0x21, 0x00, 0x01})), Bytes{0x06});
  }

  radiosim::UhfRadio radio;
  radiosim::UhfTestMode mode;
  std::vector<std::string> log;
};

TEST_F(UhfTestModeTest, OutsideTheModeOnlyTheEntryRequestIsAnswered) {
  // A copy, so the sets below cannot alter the values they are compared with.
  const auto before = mode.state();
  EXPECT_EQ(Send(Frame({0x20, 0x21, 0x00, 0x01})), Bytes{}) << "confirmation without entry";
  EXPECT_EQ(Send(Frame({0x30, 0x14, 0x02, 0x00})), Bytes{});
  EXPECT_EQ(Send(Frame({0x30, 0x07, 0x01, 0x01})), Bytes{});
  EXPECT_EQ(Send(Frame({0x20, 0x14, 0x02, 0xC8})), Bytes{});
  EXPECT_EQ(Send(Frame({0x20, 0x06, 0x01, 0x01})), Bytes{});
  EXPECT_EQ(Send(Frame({0x20, 0x24, 0x00, 0x01})), Bytes{});
  EXPECT_EQ(Send(Frame({0x20, 0x23, 0x00, 0x02})), Bytes{});
  // Silence alone would not show that the sets were dropped, as a set gets no answer inside the
  // mode either.
  EXPECT_EQ(mode.state().adjust, before.adjust);
  EXPECT_EQ(mode.state().levels, before.levels);
  EXPECT_EQ(mode.state().transmit, 0);
  EXPECT_EQ(mode.state().testPoint, 0);

  EXPECT_EQ(Send(Frame({0x20, 0x20, 0x00, 0x01})), Bytes{0x06});
  EXPECT_EQ(Send(Frame({0x30, 0x14, 0x02, 0x00})), Bytes{}) << "not confirmed yet";
  EXPECT_EQ(Send(Frame({0x20, 0x21, 0x00, 0x01})), Bytes{0x06});
  EXPECT_EQ(mode.state().mode, radiosim::UhfTestState::Mode::On);
}

TEST_F(UhfTestModeTest, KeepsAdjustmentsPerTestPoint) {
  Enter();
  EXPECT_EQ(Send(Frame({0x20, 0x14, 0x02, 0xC8})), Bytes{}) << "a set is not answered";
  EXPECT_EQ(Send(Frame({0x30, 0x14, 0x02, 0x00})), Frame({0x31, 0x14, 0x02, 0xC8}));
  // Point 3 still reads 150 after point 2 took C8 (200).
  EXPECT_EQ(Send(Frame({0x30, 0x14, 0x03, 0x00})), Frame({0x31, 0x14, 0x03, 150}));
  EXPECT_EQ(Send(Frame({0x30, 0x00, 0x02, 0x00})), Bytes{}) << "no such adjustment";
  EXPECT_EQ(Send(Frame({0x30, 0x14, 0x06, 0x00})), Bytes{}) << "no such test point";
}

TEST_F(UhfTestModeTest, StoresTheMeasuredLevelAndReportsIt) {
  Enter();
  // Planted as the measurement the next store picks up: command 07 takes the first value, 06 the
  // second. 0x0064 then comes back as 00 64, high byte first.
  mode.state().measured = {0x0123, 0x0064};
  EXPECT_EQ(Send(Frame({0x20, 0x06, 0x01, 0x01})), Frame({0x21, 0x06, 0x00, 0x64}));
  // A read repeats point and level before the value; the answer to a store carries the value
  // alone.
  EXPECT_EQ(Send(Frame({0x30, 0x06, 0x01, 0x01})), Frame({0x31, 0x06, 0x01, 0x01, 0x00, 0x64}));
  EXPECT_EQ(Send(Frame({0x20, 0x07, 0x05, 0x02})), Frame({0x21, 0x07, 0x01, 0x23}));
  EXPECT_EQ(Send(Frame({0x30, 0x07, 0x05, 0x01})), Frame({0x31, 0x07, 0x05, 0x01, 0x00, 0xFA}))
      << "level 1 keeps its start value (250)";
  EXPECT_EQ(Send(Frame({0x30, 0x07, 0x05, 0x03})), Bytes{}) << "no level 3";
}

TEST_F(UhfTestModeTest, RecordsTransmitTestAndLeavingStopsIt) {
  Enter();
  Send(Frame({0x20, 0x24, 0x00, 0x03}));
  EXPECT_EQ(mode.state().transmit, 3);
  Send(Frame({0x20, 0x24, 0x00, 0x04}));
  EXPECT_EQ(mode.state().transmit, 0);
  // Transmit has to be running here, otherwise the 0 expected after leaving would prove nothing.
  Send(Frame({0x20, 0x24, 0x00, 0x02}));
  Send(Frame({0x20, 0x23, 0x00, 0x05}));
  EXPECT_EQ(mode.state().testPoint, 5);
  EXPECT_EQ(Send(Frame({0x20, 0x22, 0x00, 0x01})), Bytes{});
  EXPECT_EQ(mode.state().mode, radiosim::UhfTestState::Mode::Off);
  EXPECT_EQ(mode.state().transmit, 0);
}

TEST_F(UhfTestModeTest, LogNamesTheFrames) {
  Enter();
  Send(Frame({0x20, 0x23, 0x00, 0x02}));
  Send(Frame({0x30, 0x14, 0x02, 0x00}));
  Send(Frame({0x20, 0x06, 0x02, 0x01}));
  Send(Frame({0x20, 0x24, 0x00, 0x04}));
  // The whole log must match in order and wording. A command without an answer leaves only its PC
  // line, and values appear in decimal: 96 is 150, 01 A4 is 420.
  const std::vector<std::string> expected = {
      "PC -> 55 AA 20 20 00 01 00 41  enter test mode",
      "radio <- 06  acknowledgement",
      "PC -> 55 AA 20 21 00 01 00 42  confirm test mode",
      "radio <- 06  acknowledgement",
      "PC -> 55 AA 20 23 00 02 00 45  select test point 2",
      "PC -> 55 AA 30 14 02 00 00 46  read transmit power medium at test point 2",
      "radio <- 55 AA 31 14 02 96 00 DD  transmit power medium at test point 2: 150",
      "PC -> 55 AA 20 06 02 01 00 29  store squelch level 1 at test point 2",
      "radio <- 55 AA 21 06 01 A4 00 CC  squelch level stored: 420",
      "PC -> 55 AA 20 24 00 04 00 48  transmit test 4 (stop transmitting)",
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
