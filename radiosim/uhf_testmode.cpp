/*
 * Plays the radio's side of the test mode as a small state machine and puts its frames into words
 * for the log. Attach hooks Answer into the radio. Answer checks the frame head, then takes the
 * handshake writes, and only in mode On goes on to the test point, transmit, adjustment and
 * threshold registers. Several writes change the state without a reply, so an empty result does
 * not mean the frame was ignored. The describing functions work from the bytes alone and share
 * only the register lookups with Answer.
 */
#include "uhf_testmode.h"

#include <cstdio>

#include "radio_frame.h"

namespace radiosim {

namespace {

// Must keep the order of kAdjustCodes, as one index serves both: code 0x14 is at index 4,
// "transmit power medium".
constexpr const char* kAdjustNames[7] = {
    "voice deviation",       "MSK deviation",      "volume",     "transmit power high",
    "transmit power medium", "transmit power low", "receive APC"};
constexpr const char* kTransmitNames[5] = {"", "carrier", "MSK", "carrier and MSK",
                                           "stop transmitting"};

// Index of an adjustment code in kAdjustCodes, -1 for none.
int AdjustIndex(std::uint8_t code) {
  // The codes are not consecutive (0x14 and 0x34 stand between 0x04 and 0x05), so the index has to
  // be searched for; 0x05 gives 6.
  for (std::size_t i = 0; i < kAdjustCodes.size(); ++i) {
    if (kAdjustCodes[i] == code) return static_cast<int>(i);
  }
  return -1;
}

bool IsLevelRegister(std::uint8_t reg) {
  return reg == kRegVox || reg == kRegSquelch;
}

using radioframe::Framed;

// Hi and Lo split a threshold for the wire, high byte first: 336 is 0x0150 and goes out as 01 50.
std::uint8_t Hi(unsigned v) {
  return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
std::uint8_t Lo(unsigned v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

UhfTestState::UhfTestState() {
  // Distinct from the configuration tool's start values (all 0, empty).
  constexpr std::array<std::uint8_t, 7> base = {9, 7, 4, 200, 150, 90, 128};
  // Every threshold gets a value of its own, so a wrong index shows in the reply: point 3 has VOX
  // 230 and 430, squelch 330 and 530. The adjustments start out alike at all five points.
  for (std::size_t p = 0; p < 5; ++p) {
    adjust[p] = base;
    const auto step = static_cast<std::uint16_t>(10 * (p + 1));
    levels[0][p] = {static_cast<std::uint16_t>(200 + step), static_cast<std::uint16_t>(400 + step)};
    levels[1][p] = {static_cast<std::uint16_t>(300 + step), static_cast<std::uint16_t>(500 + step)};
  }
}

void UhfTestMode::Attach(UhfRadio& radio) {
  // The handler keeps the this pointer, so changes made through state() count from the next frame
  // on, and this object must stay at its address once attached.
  radio.SetUnknownFrameHandler([this](const std::vector<std::uint8_t>& f) { return Answer(f); });
}

std::vector<std::uint8_t> UhfTestMode::Answer(const std::vector<std::uint8_t>& f) {
  using Mode = UhfTestState::Mode;
  // The size test comes first because the bytes up to f[5] are read without further checks.
  if (f.size() < 8 || f[0] != 0x55 || f[1] != 0xAA) return {};
  const std::uint8_t op = f[2], reg = f[3], a = f[4], b = f[5];
  const bool set = op == 0x20;
  if (!set && op != 0x30) return {};

  if (set && reg == 0x20 && a == 0x00 && b == 0x01) {
    // A new entry request starts the handshake again, whatever the state.
    state_.mode = Mode::Entering;
    return {0x06};
  }
  if (set && reg == 0x21 && a == 0x00 && b == 0x01) {
    // A confirmation counts only after an entry request; in Off or On it gets silence and changes
    // nothing.
    if (state_.mode != Mode::Entering) return {};
    state_.mode = Mode::On;
    return {0x06};
  }
  if (set && reg == 0x22 && a == 0x00 && b == 0x01) {
    // Leaving works from any mode and ends a transmit test, but the test point, adjustments and
    // thresholds stay for the next entry.
    state_.mode = Mode::Off;
    state_.transmit = 0;
    return {};
  }
  if (state_.mode != Mode::On) return {};

  if (set && reg == 0x23) {
    if (b >= 1 && b <= 5) state_.testPoint = b;
    return {};
  }
  if (set && reg == 0x24) {
    if (b >= 1 && b <= 3) state_.transmit = b;
    // Code 4 is stored as 0, so transmit stays within 0..3; other codes leave the running test
    // alone.
    if (b == 4) state_.transmit = 0;
    return {};
  }
  if (const int i = AdjustIndex(reg); i >= 0) {
    if (a < 1 || a > 5) return {};
    // Here a is the test point, counted from 1. Reading code 0x14 at point 2 reaches adjust[1][4],
    // 150 at the start, and answers 31 14 02 96.
    std::uint8_t& value = state_.adjust[a - 1][static_cast<std::size_t>(i)];
    if (set) {
      value = b;
      return {};
    }
    return Framed({0x31, reg, a, value});
  }
  if (IsLevelRegister(reg)) {
    if (a < 1 || a > 5 || b < 1 || b > 2) return {};
    const std::size_t r = reg == kRegVox ? 0 : 1;
    std::uint16_t& level = state_.levels[r][a - 1][b - 1];
    if (set) {
      // The frame's b only picks the level; the threshold itself comes from the measured input.
      // The reply tells the sender what was stored, for VOX at the start 21 07 01 50, without
      // repeating point and level as a read does.
      level = state_.measured[r];
      return Framed({0x21, reg, Hi(level), Lo(level)});
    }
    return Framed({0x31, reg, a, b, Hi(level), Lo(level)});
  }
  return {};
}

bool IsTestModeTraffic(const std::vector<std::uint8_t>& f) {
  if (f.size() == 1) return f[0] == 0x06;
  // At least four bytes, because DescribeTestMode reads f[2] and f[3] directly after this test.
  return f.size() >= 4 && f[0] == 0x55 && f[1] == 0xAA &&
         (f[2] == 0x20 || f[2] == 0x21 || f[2] == 0x30 || f[2] == 0x31);
}

std::string DescribeTestMode(const std::vector<std::uint8_t>& f) {
  if (f.size() == 1 && f[0] == 0x06) return "acknowledgement";
  if (!IsTestModeTraffic(f)) return "";
  // Bytes missing from a short frame read as 0, so a frame of only four bytes can still be
  // described.
  auto d = [&](std::size_t i) -> unsigned { return i < f.size() ? f[i] : 0; };
  const unsigned op = f[2], reg = f[3];
  const bool level = IsLevelRegister(static_cast<std::uint8_t>(reg));
  const char* levelName = reg == kRegVox ? "VOX" : "squelch";
  const int adjust = AdjustIndex(static_cast<std::uint8_t>(reg));
  char buf[112];
  switch (op) {
    case 0x20:
      if (reg == 0x20) return "enter test mode";
      if (reg == 0x21) return "confirm test mode";
      if (reg == 0x22) return "leave test mode";
      if (reg == 0x23) {
        std::snprintf(buf, sizeof buf, "select test point %u", d(5));
        return buf;
      }
      if (reg == 0x24) {
        const unsigned m = d(5);
        std::snprintf(buf, sizeof buf, "transmit test %u (%s)", m,
                      m >= 1 && m <= 4 ? kTransmitNames[m] : "unknown");
        return buf;
      }
      if (adjust >= 0) {
        std::snprintf(buf, sizeof buf, "set %s at test point %u to %u", kAdjustNames[adjust], d(4),
                      d(5));
        return buf;
      }
      if (level) {
        std::snprintf(buf, sizeof buf, "store %s level %u at test point %u", levelName, d(5), d(4));
        return buf;
      }
      break;
    case 0x30:
      if (adjust >= 0) {
        std::snprintf(buf, sizeof buf, "read %s at test point %u", kAdjustNames[adjust], d(4));
        return buf;
      }
      if (level) {
        std::snprintf(buf, sizeof buf, "read %s level %u at test point %u", levelName, d(5), d(4));
        return buf;
      }
      break;
    case 0x21:
      if (level) {
        std::snprintf(buf, sizeof buf, "%s level stored: %u", levelName, d(4) * 256 + d(5));
        return buf;
      }
      break;
    case 0x31:
      if (level) {
        // The value is in bytes 6 and 7 here, since a read reply repeats point and level first;
        // the store reply 0x21 has it in bytes 4 and 5.
        std::snprintf(buf, sizeof buf, "%s level %u at test point %u: %u", levelName, d(5), d(4),
                      d(6) * 256 + d(7));
        return buf;
      }
      if (adjust >= 0) {
        std::snprintf(buf, sizeof buf, "%s at test point %u: %u", kAdjustNames[adjust], d(4), d(5));
        return buf;
      }
      break;
    default:
      break;
  }
  return "unknown test mode frame";
}

}  // namespace radiosim
