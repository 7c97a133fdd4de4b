/*
 * Keeps 256 one-byte registers and the state of the transmitter test, and changes them as request
 * frames ask. Answer checks the frame, then picks the action by command and length together; what
 * matches nothing gets no reply and changes nothing.
 */
#include "orv_registers.h"

#include "radio_frame.h"

namespace radiosim {

namespace {

using radioframe::Framed;

}  // namespace

OrvRegisters::OrvRegisters() {
  // A recognisable power-on pattern: no two neighbours alike, none zero.
  for (std::size_t i = 0; i < kCount; ++i) regs_[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
}

std::optional<std::vector<std::uint8_t>> OrvRegisters::Answer(
    const std::vector<std::uint8_t>& frame) {
  if (!radioframe::IsValidFrame(frame.data(), frame.size())) return std::nullopt;
  const std::uint8_t len = frame[2];
  const std::uint8_t cmd = frame[3];
  if (cmd == kRead && len == 3) {
    ++answered_;
    // A register holding A5 is answered with 55 AA 03 99 A5 01 41. The one-byte address cannot run
    // past the 256 entries.
    return Framed({0x03, kRead, regs_[frame[4]]});
  }
  if (cmd == kWrite && len == 4) {
    regs_[frame[4]] = frame[5];
    ++answered_;
    return Framed({0x04, kWrite, frame[4], frame[5]});
  }
  // Selector 09 ends the test whatever value follows; with 08, value 03 means Frequency and any
  // other Carrier.
  if (cmd == kSelect && len == 4 && (frame[4] == 0x08 || frame[4] == 0x09)) {
    if (frame[4] == 0x09)
      tx_ = TxTest::Off;
    else
      tx_ = frame[5] == 0x03 ? TxTest::Frequency : TxTest::Carrier;
    ++answered_;
    return Framed({0x02, kSelect});
  }
  return std::nullopt;
}

std::string OrvRegisters::Describe(const std::vector<std::uint8_t>& frame) {
  if (frame.size() < 6) return "?";
  // Six bytes are header, length, command and sum; the size check above keeps the subtraction from
  // wrapping.
  const std::string hex = radioframe::BytesToHex(frame.data() + 4, frame.size() - 6);
  switch (frame[3]) {
    case kRead:
      return "register read " + hex;
    case kWrite:
      return "register write " + hex;
    case kSelect:
      if (frame[4] == 0x08) return frame[5] == 0x03 ? "transmit test: frequency" : "transmit test";
      if (frame[4] == 0x09) return "transmit test end";
      return "select " + hex;
    default:
      return "?";
  }
}

}  // namespace radiosim
