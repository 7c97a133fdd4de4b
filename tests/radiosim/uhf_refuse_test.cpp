// radiosim uhf --refuse: the settings named are refused, the rest go through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radio_frame.h"
#include "uhf_radio.h"

namespace radiosim {
namespace {

// The request runs from 55 AA to its last data byte; the two sum bytes are added here. Only the
// first reply is returned, as hex with a space after each byte, or an empty string if there is
// none.
std::string AnswerTo(UhfRadio& radio, std::vector<std::uint8_t> request) {
  // Taken before the resize, because the sum goes right behind the original bytes.
  const std::size_t n = request.size();
  request.resize(n + 2);
  radioframe::AppendFrameSum(request.data(), n);
  const auto replies = radio.Feed(request.data(), request.size());
  if (replies.empty()) return "";
  return radioframe::BytesToHex(replies[0].bytes.data(), replies[0].bytes.size());
}

TEST(UhfRefuse, NamedSettingsAreRefusedTheRestGoThrough) {
  UhfState state;
  ASSERT_TRUE(ParseRefuse("air-rate,freq3,power", state.refuse));
  UhfRadio radio(state);
  const std::string refused = "55 AA 02 21 00 23 ";
  const std::string accepted = "55 AA 02 20 00 22 ";
  EXPECT_EQ(AnswerTo(radio, {0x55, 0xAA, 0x03, 0x03, 0x01}), refused);
  EXPECT_EQ(AnswerTo(radio, {0x55, 0xAA, 0x03, 0x5E, 0x01}), "55 AA 03 5E 01 00 62 ");
  EXPECT_EQ(AnswerTo(radio, {0x55, 0xAA, 0x07, 0x01, 0x03, 0x8C, 0xAA, 0x93, 0x5A}), refused);
  // 8C AA is 36010, found below in txCodes[1]: frequency 2 sits at index 1, and the refused
  // frequency 3 at index 2.
  EXPECT_EQ(AnswerTo(radio, {0x55, 0xAA, 0x07, 0x01, 0x02, 0x8C, 0xAA, 0x93, 0x5A}), accepted);
  EXPECT_EQ(AnswerTo(radio, {0x55, 0xAA, 0x03, 0x07, 0x05}), accepted);
  EXPECT_EQ(radio.state().airCode, 2) << "a refused write changes nothing";
  EXPECT_EQ(radio.state().power, 2);
  EXPECT_EQ(radio.state().txCodes[2], 36880);
  EXPECT_EQ(radio.state().txCodes[1], 36010);
  EXPECT_EQ(radio.state().channel, 5);
}

TEST(UhfRefuse, NamesOutsideTheListAreRejected) {
  // One unknown or empty item fails the whole list, even beside a valid name such as power.
  for (const char* names : {"", "air_rate", "freq0", "freq9", "freq10", "power,", "vox,,serial"}) {
    UhfState::Refuse refuse;
    EXPECT_FALSE(ParseRefuse(names, refuse)) << '"' << names << '"';
  }
  UhfState::Refuse all;
  ASSERT_TRUE(ParseRefuse("channel,address,air-rate,power,vox,serial,freq", all));
  EXPECT_TRUE(all.channel && all.address && all.airRate && all.power && all.vox && all.serial);
  // A bare freq, without a number, selects all eight frequencies, one bit each.
  EXPECT_EQ(all.frequencies, 0xFF);
}

}  // namespace
}  // namespace radiosim
