/*
 * Builds the byte frames sent to the radio and sorts its reply blocks into kinds with decoded
 * values. The builders hold no state: each passes its body to Build, which adds the header and the
 * sum. ClassifyReply goes the other way, comparing a block with kPatterns in order and trying the
 * slider adjustments only when none fits. Multi-byte values go high byte first in both directions.
 * Sums of replies are not tested here, so a block must have passed IsValidBlock before.
 */
#include "commands.h"

#include <algorithm>

#include "radio_frame.h"

namespace radiocfg {

namespace request {
namespace {

// Header, then `body` at offset 2, then the sum over the body.
std::size_t Build(std::uint8_t* buf, std::initializer_list<std::uint8_t> body) {
  buf[0] = radioframe::kHeader1;
  buf[1] = radioframe::kHeader2;
  std::size_t n = 2;
  // Nothing checks the room in buf. The longest body, seven bytes, makes 2 + 7 + 2 = 11, exactly
  // kMaxRequest; a longer one needs that constant raised.
  for (std::uint8_t b : body) buf[n++] = b;
  radioframe::AppendFrameSum(buf, n);
  return n + 2;
}

std::uint8_t Hi(std::uint32_t v) {
  return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
std::uint8_t Lo(std::uint32_t v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

std::size_t ReadVersion(std::uint8_t* buf) {
  // The first body byte is a length that counts itself: 3 here, 5 in WriteAddress, 7 in
  // WriteFrequencies. A reply may carry another code than its request: version is asked with 0x10
  // and recognised by 0x30.
  return Build(buf, {0x03, 0x10, 0x00});
}
std::size_t ReadChannel(std::uint8_t* buf) {
  return Build(buf, {0x03, 0x08, 0x00});
}
std::size_t ReadAddress(std::uint8_t* buf) {
  return Build(buf, {0x03, 0x26, 0x00});
}
std::size_t ReadRssi(std::uint8_t* buf) {
  return Build(buf, {0x03, 0x11, 0x00});
}
std::size_t ReadAirRate(std::uint8_t* buf) {
  return Build(buf, {0x03, 0x04, 0x02});
}
std::size_t ReadPower(std::uint8_t* buf) {
  return Build(buf, {0x03, 0x5F, 0x00});
}
std::size_t ReadVox(std::uint8_t* buf) {
  return Build(buf, {0x03, 0x5D, 0x00});
}
std::size_t ReadFrequencies(std::uint8_t* buf, std::uint8_t channel) {
  return Build(buf, {0x03, 0x02, channel});
}
std::size_t WriteChannel(std::uint8_t* buf, std::uint8_t channel) {
  return Build(buf, {0x03, 0x07, channel});
}
std::size_t WriteAddress(std::uint8_t* buf, std::uint32_t address) {
  // Address 0x123456 goes out as 12 34 56; bits above the low 24 are dropped.
  return Build(buf, {0x05, 0x32, Lo(address >> 16), Hi(address), Lo(address)});
}
std::size_t WriteAirRate(std::uint8_t* buf, std::uint8_t code) {
  return Build(buf, {0x03, 0x03, code});
}
std::size_t WritePower(std::uint8_t* buf, std::uint8_t level) {
  return Build(buf, {0x03, 0x5E, level});
}
std::size_t WriteVox(std::uint8_t* buf, std::uint8_t voxSquelch, std::uint8_t hold) {
  // voxSquelch packs the VOX position in the high four bits and the squelch position in the low
  // four, so 2 and 1 give 0x21. ClassifyReply splits it the same way.
  return Build(buf, {0x03, 0x5C, voxSquelch, hold});
}
std::size_t WriteSerial(std::uint8_t* buf, std::uint8_t settings) {
  return Build(buf, {0x03, 0x0F, settings});
}
std::size_t WriteFrequencies(std::uint8_t* buf, std::uint8_t channel, std::uint16_t txCode,
                             std::uint16_t rxCode) {
  return Build(buf, {0x07, 0x01, channel, Hi(txCode), Lo(txCode), Hi(rxCode), Lo(rxCode)});
}

std::size_t TestEnter(std::uint8_t* buf) {
  return Build(buf, {0x20, 0x20, 0x00, 0x01});
}
std::size_t TestConfirm(std::uint8_t* buf) {
  return Build(buf, {0x20, 0x21, 0x00, 0x01});
}
std::size_t TestLeave(std::uint8_t* buf) {
  return Build(buf, {0x20, 0x22, 0x00, 0x01});
}
std::size_t SelectTestPoint(std::uint8_t* buf, std::uint8_t point) {
  // The engine sends this frame from TxFrame with a fixed count of eight (2 + 4 + 2), so the body
  // must stay four bytes long.
  return Build(buf, {0x20, 0x23, 0x00, point});
}
std::size_t TransmitTest(std::uint8_t* buf, std::uint8_t mode) {
  return Build(buf, {0x20, 0x24, 0x00, mode});
}
std::size_t SetAdjustment(std::uint8_t* buf, std::uint8_t code, std::uint8_t point,
                          std::uint8_t value) {
  // In test mode 0x20 leads a request that sets something and 0x30 one that reads. Adjustments and
  // levels share this layout and differ only in the second byte: 0x06 and 0x07 are levels and must
  // not appear in kSliderCodes.
  return Build(buf, {0x20, code, point, value});
}
std::size_t ReadAdjustment(std::uint8_t* buf, std::uint8_t code, std::uint8_t point) {
  return Build(buf, {0x30, code, point, 0x00});
}
std::size_t StoreLevel(std::uint8_t* buf, std::uint8_t reg, std::uint8_t point,
                       std::uint8_t level) {
  return Build(buf, {0x20, reg, point, level});
}
std::size_t ReadLevel(std::uint8_t* buf, std::uint8_t reg, std::uint8_t point, std::uint8_t level) {
  return Build(buf, {0x30, reg, point, level});
}

}  // namespace request

namespace {

struct Pattern {
  ReplyKind kind;
  std::uint8_t bytes[6];
  // Only this many of the bytes are compared; the rest of the array is zero and plays no part.
  std::size_t length;
  std::size_t need;  // block size needed for the kind's values
};

// In the order they are tried; a kind may appear twice (two patterns).
constexpr Pattern kPatterns[] = {
    {ReplyKind::Version, {0x55, 0xAA, 0x04, 0x30}, 4, 6},
    {ReplyKind::WriteAccepted, {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}, 6, 6},
    {ReplyKind::WriteRefused, {0x55, 0xAA, 0x02, 0x21, 0x00, 0x23}, 6, 6},
    {ReplyKind::Channel, {0x55, 0xAA, 0x03, 0x28}, 4, 5},
    {ReplyKind::Address, {0x55, 0xAA, 0x05, 0x26}, 4, 7},
    {ReplyKind::AirRate, {0x55, 0xAA, 0x03, 0x24}, 4, 5},
    {ReplyKind::VoxWriteResult, {0x55, 0xAA, 0x03, 0x5C}, 4, 5},
    {ReplyKind::Vox, {0x55, 0xAA, 0x03, 0x5D}, 4, 6},
    {ReplyKind::PowerWriteResult, {0x55, 0xAA, 0x03, 0x5E}, 4, 5},
    {ReplyKind::Power, {0x55, 0xAA, 0x03, 0x5F}, 4, 5},
    {ReplyKind::Rssi, {0x55, 0xAA, 0x04, 0x12}, 4, 6},
    {ReplyKind::Frequencies, {0x55, 0xAA, 0x07, 0x22}, 4, 9},
    {ReplyKind::LevelStored, {0x55, 0xAA, 0x21, 0x06}, 4, 6},
    {ReplyKind::LevelStored, {0x55, 0xAA, 0x21, 0x07}, 4, 6},
    {ReplyKind::Level, {0x55, 0xAA, 0x31, 0x06}, 4, 8},
    {ReplyKind::Level, {0x55, 0xAA, 0x31, 0x07}, 4, 8},
};

bool Matches(const std::uint8_t* block, std::size_t n, const std::uint8_t* pattern,
             std::size_t length) {
  // Keeps std::equal from reading behind a block shorter than the pattern.
  if (n < length) return false;
  return std::equal(pattern, pattern + length, block);
}

}  // namespace

Reply ClassifyReply(const std::uint8_t* block, std::size_t n) {
  Reply r;
  const std::uint8_t* d = block;
  for (const Pattern& p : kPatterns) {
    if (!Matches(block, n, p.bytes, p.length)) continue;
    // Returns instead of trying further patterns, so a cut-off block is not taken for another
    // kind.
    if (n < p.need) return r;  // too short for its values: ignored
    r.kind = p.kind;
    switch (p.kind) {
      case ReplyKind::Version:
        r.values[0] = d[4] * 256 + d[5];
        break;
      case ReplyKind::Address:
        r.values[0] = d[4] * 65536 + d[5] * 256 + d[6];
        break;
      case ReplyKind::Vox:
        // A byte of 0x21 gives VOX position 2 and squelch position 1.
        r.values = {d[4] >> 4, d[4] & 0x0F, d[5]};
        break;
      case ReplyKind::Rssi:
        r.values = {d[4], d[5], 0};
        break;
      case ReplyKind::Frequencies:
        r.values = {d[4], d[5] * 256 + d[6], d[7] * 256 + d[8]};
        break;
      case ReplyKind::LevelStored:
        r.values[0] = d[4] * 256 + d[5];
        break;
      case ReplyKind::Level:
        // The level value sits at offsets 6 and 7, while a stored level has it at 4 and 5; hence
        // the need of 8 against 6.
        r.values[0] = d[6] * 256 + d[7];
        break;
      case ReplyKind::WriteAccepted:
      case ReplyKind::WriteRefused:
        break;
      default:  // channel, air rate, both write results, power
        r.values[0] = d[4];
        break;
    }
    return r;
  }
  static constexpr std::uint8_t kAdjustment[3] = {0x55, 0xAA, 0x31};
  // Level replies also start with 55 AA 31, but the table has caught them by now. The length test
  // must precede the look at d[3].
  if (Matches(block, n, kAdjustment, 3) && n >= 4) {
    const auto* it = std::find(kSliderCodes.begin(), kSliderCodes.end(), d[3]);
    if (it != kSliderCodes.end() && n >= 6) {
      r.kind = ReplyKind::Adjustment;
      // The place in kSliderCodes gives the slider: code 0x34 has index 5 and means slider 6. A
      // code not in the list leaves the reply as None.
      r.values = {static_cast<int>(it - kSliderCodes.begin()) + 1, d[5], 0};
    }
  }
  return r;
}

}  // namespace radiocfg
