/*
 * Feeds whole frames to OrvRegisters and checks the answer and the state left behind. Register
 * writes are echoed and kept for a later read, while the transmit test frames share one
 * acknowledgement, so only txTest() tells them apart. Frames it does not take get no answer and do
 * not count in answered().
 */
#include "orv_registers.h"

#include <gtest/gtest.h>

#include "radio_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using radiosim::OrvRegisters;

TEST(OrvRegisters, ReadWriteAndReadBack) {
  OrvRegisters regs;
  // 55 AA 04 88 10 FF 01 9B: register 0x10 = 0xFF, answered with the same frame.
  const Bytes write{0x55, 0xAA, 0x04, 0x88, 0x10, 0xFF, 0x01, 0x9B};
  EXPECT_EQ(regs.Answer(write), write);
  EXPECT_EQ(regs.Get(0x10), 0xFF);
  const auto reply = regs.Answer({0x55, 0xAA, 0x03, 0x99, 0x10, 0x00, 0xAC});
  ASSERT_TRUE(reply);
  EXPECT_TRUE(radioframe::IsValidFrame(reply->data(), reply->size()));
  EXPECT_EQ(reply->size(), 7u);
  // Byte 4 is the first data byte; IsValidFrame has already covered the sum, so the stored value
  // is what is left to check.
  EXPECT_EQ((*reply)[4], 0xFF);
}

TEST(OrvRegisters, TransmitTestFrames) {
  OrvRegisters regs;
  const Bytes ack{0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};
  EXPECT_EQ(regs.Answer({0x55, 0xAA, 0x04, 0x20, 0x08, 0x00, 0x00, 0x2C}), ack);
  EXPECT_EQ(regs.txTest(), OrvRegisters::TxTest::Carrier);
  EXPECT_EQ(regs.Answer({0x55, 0xAA, 0x04, 0x20, 0x08, 0x03, 0x00, 0x2F}), ack);
  EXPECT_EQ(regs.txTest(), OrvRegisters::TxTest::Frequency);
  EXPECT_EQ(regs.Answer({0x55, 0xAA, 0x04, 0x20, 0x09, 0x00, 0x00, 0x2D}), ack);
  EXPECT_EQ(regs.txTest(), OrvRegisters::TxTest::Off);
}

TEST(OrvRegisters, LeavesOtherFramesAlone) {
  OrvRegisters regs;
  // The air-rate write (selector 05), a bad sum, a short frame.
  EXPECT_FALSE(regs.Answer({0x55, 0xAA, 0x04, 0x20, 0x05, 0x01, 0x00, 0x2A}));
  EXPECT_FALSE(regs.Answer({0x55, 0xAA, 0x03, 0x99, 0x10, 0x00, 0xAD}));
  EXPECT_FALSE(regs.Answer({0x55, 0xAA, 0x03}));
  EXPECT_EQ(regs.answered(), 0);
}

}  // namespace
