// The radio's command set: request builders and reply classification. Pure
// code: no port, no window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace radiocfg {

// Room for the largest request (write channel frequencies, 11 bytes).
inline constexpr std::size_t kMaxRequest = 11;

// Adjustment codes in slider order (TrackBar1 ... TrackBar7).
inline constexpr std::array<std::uint8_t, 7> kSliderCodes = {0x01, 0x02, 0x03, 0x04,
                                                             0x14, 0x34, 0x05};
// Level registers of the test mode.
inline constexpr std::uint8_t kLevelVox = 0x07;
inline constexpr std::uint8_t kLevelSquelch = 0x06;

// Every builder fills buf[0..] (header included) and appends the sum; it
// returns the number of bytes to send. buf must hold kMaxRequest bytes.
namespace request {
std::size_t ReadVersion(std::uint8_t* buf);
std::size_t ReadChannel(std::uint8_t* buf);
std::size_t ReadAddress(std::uint8_t* buf);
std::size_t ReadRssi(std::uint8_t* buf);
std::size_t ReadAirRate(std::uint8_t* buf);
std::size_t ReadPower(std::uint8_t* buf);
std::size_t ReadVox(std::uint8_t* buf);
std::size_t ReadFrequencies(std::uint8_t* buf, std::uint8_t channel);
std::size_t WriteChannel(std::uint8_t* buf, std::uint8_t channel);
std::size_t WriteAddress(std::uint8_t* buf, std::uint32_t address);  // low 24 bits
std::size_t WriteAirRate(std::uint8_t* buf, std::uint8_t code);
std::size_t WritePower(std::uint8_t* buf, std::uint8_t level);
// Length byte 3 but two data bytes: eight bytes in all.
std::size_t WriteVox(std::uint8_t* buf, std::uint8_t voxSquelch, std::uint8_t hold);
std::size_t WriteSerial(std::uint8_t* buf, std::uint8_t settings);
std::size_t WriteFrequencies(std::uint8_t* buf, std::uint8_t channel, std::uint16_t txCode,
                             std::uint16_t rxCode);

// Test mode: eight bytes, no length byte.
std::size_t TestEnter(std::uint8_t* buf);
std::size_t TestConfirm(std::uint8_t* buf);
std::size_t TestLeave(std::uint8_t* buf);
std::size_t SelectTestPoint(std::uint8_t* buf, std::uint8_t point);
std::size_t TransmitTest(std::uint8_t* buf, std::uint8_t mode);
std::size_t SetAdjustment(std::uint8_t* buf, std::uint8_t code, std::uint8_t point,
                          std::uint8_t value);
std::size_t ReadAdjustment(std::uint8_t* buf, std::uint8_t code, std::uint8_t point);
std::size_t StoreLevel(std::uint8_t* buf, std::uint8_t reg, std::uint8_t point, std::uint8_t level);
std::size_t ReadLevel(std::uint8_t* buf, std::uint8_t reg, std::uint8_t point, std::uint8_t level);
}  // namespace request

// Reply kinds in the order they are tried.
enum class ReplyKind : int {
  None = 0,
  Version = 1,
  WriteAccepted = 2,
  WriteRefused = 3,
  Channel = 4,
  Address = 5,
  AirRate = 6,
  VoxWriteResult = 7,
  Vox = 8,
  PowerWriteResult = 9,
  Power = 10,
  Rssi = 11,
  Frequencies = 12,
  LevelStored = 13,
  Level = 14,
  Adjustment = 15,
};

// A classified block. values[] in the order of the reply table:
//   Version {version}                 Channel {channel}
//   Address {address}                 AirRate {code}
//   VoxWriteResult {result}           Vox {voxLevel, squelchLevel, holdTime}
//   PowerWriteResult {result}         Power {level}
//   Rssi {first, second}              Frequencies {channel, txCode, rxCode}
//   LevelStored {value}               Level {value}
//   Adjustment {slider 1..7, value}
struct Reply {
  ReplyKind kind = ReplyKind::None;
  std::array<int, 3> values{};
};

// Classifies a block that passed IsValidBlock. A block shorter than the
// offsets its kind reads is None: nothing behind the block is read.
Reply ClassifyReply(const std::uint8_t* block, std::size_t n);

}  // namespace radiocfg
