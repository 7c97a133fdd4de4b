// The UHF radio's production test mode: the entry handshake (one 0x06 for
// the entry request, one for the confirmation), test points, transmit
// tests, seven adjustments per test point and the VOX/squelch thresholds.
// Plugged into UhfRadio as its handler for the 8-byte test-mode frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "uhf_radio.h"

namespace radiosim {

// Adjustment codes in slider order: voice and MSK deviation, volume,
// transmit power high, medium, low, receive APC.
inline constexpr std::array<std::uint8_t, 7> kAdjustCodes = {0x01, 0x02, 0x03, 0x04,
                                                             0x14, 0x34, 0x05};
inline constexpr std::uint8_t kRegSquelch = 0x06;
inline constexpr std::uint8_t kRegVox = 0x07;

struct UhfTestState {
  enum class Mode { Off, Entering, On };
  Mode mode = Mode::Off;
  int testPoint = 0;  // 1..5 once selected
  int transmit = 0;   // 0 silent, 1 carrier, 2 MSK, 3 carrier and MSK
  // adjust[point - 1][i]: the value of kAdjustCodes[i] at that test point.
  std::array<std::array<std::uint8_t, 7>, 5> adjust{};
  // levels[0 VOX, 1 squelch][point - 1][level - 1]: stored thresholds.
  std::array<std::array<std::array<std::uint16_t, 2>, 5>, 2> levels{};
  // What the radio measures on its input now (VOX, squelch); storing a
  // level keeps this value as the threshold.
  std::array<std::uint16_t, 2> measured{336, 420};

  UhfTestState();
};

class UhfTestMode {
 public:
  explicit UhfTestMode(UhfTestState state = {}) : state_(std::move(state)) {}

  // Makes this the radio's handler for frames it does not know. The radio
  // must not outlive this object's use by it (keep both alive together).
  void Attach(UhfRadio& radio);

  // One test-mode frame (55 AA 20/30 ..., sum checked by the radio); the
  // bytes to answer with, none for silence.
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& frame);

  UhfTestState& state() { return state_; }
  const UhfTestState& state() const { return state_; }

 private:
  UhfTestState state_;
};

// True for the test mode's frames (55 AA 20/21/30/31 ...) and its bare
// acknowledgement byte.
bool IsTestModeTraffic(const std::vector<std::uint8_t>& bytes);
// Their meaning in words, for the frame log.
std::string DescribeTestMode(const std::vector<std::uint8_t>& bytes);

}  // namespace radiosim
