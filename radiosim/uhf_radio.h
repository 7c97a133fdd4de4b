// The eight-channel UHF data radio as radiocfg sees it: fed with the bytes
// that reach it over the line, it answers each request it knows and keeps
// its own settings. No I/O here; a transport (the in-process loopback line
// or the pty program) carries the bytes and applies the line switches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serial_port.h"

namespace radiosim {

// Defaults differ from the configuration tool's start values on purpose, so
// that a screen showing them has really read the radio.
struct UhfState {
  int channel = 3;                 // 1..8
  std::uint32_t address = 12345;   // 24 bits
  std::uint16_t version = 0x0102;  // shown as 258
  std::uint8_t rssi1 = 120;        // first RSSI value
  std::uint8_t rssi2 = 35;         // second RSSI value
  std::uint8_t airCode = 2;        // 1 = 1200, 2 = 2400
  std::uint8_t power = 2;          // 0..3; 0xFF = power unreadable
  std::uint8_t voxLevel = 1;       // 0..2
  std::uint8_t squelchLevel = 1;   // 0..1
  std::uint8_t holdTime = 20;      // 0 = 1 s, else steps of 50 ms
  // Channel k: transmit 460.000 + 0.5 (k - 1) MHz, receive 465.025 + 0.5 (k - 1) MHz.
  std::array<std::uint16_t, 8> txCodes{36800, 36840, 36880, 36920, 36960, 37000, 37040, 37080};
  std::array<std::uint16_t, 8> rxCodes{38914, 38954, 38994, 39034, 39074, 39114, 39154, 39194};
  serialcomm::LineState line{};  // 9600, no parity, 8 data bits, 1 stop bit
  // A locked radio: every write is refused and changes nothing.
  bool refuseWrites = false;
  // Settings this radio will not take: each such write is refused and
  // changes nothing, the other writes go through.
  struct Refuse {
    bool channel = false;
    bool address = false;
    bool airRate = false;
    bool power = false;
    bool vox = false;
    bool serial = false;
    std::uint8_t frequencies = 0;  // bit k - 1: channel k
  } refuse;
};

// "channel", "address", "air-rate", "power", "vox", "serial", "freq" (all
// eight channels) or "freq<k>" (channel k) into `refuse`; false for any
// other name. `names` is a comma-separated list.
bool ParseRefuse(const std::string& names, UhfState::Refuse& refuse);

// One answer of the radio.
struct UhfReply {
  std::vector<std::uint8_t> bytes;
  // Set on the acknowledgement of a serial-settings write: the radio takes
  // these settings once the acknowledgement has left.
  std::optional<serialcomm::LineState> switchTo;
};

// Baud code 1..5 <-> 600 ... 9600; 0 for anything else.
int BaudFromCode(int code);
int CodeFromBaud(int baud);

class UhfRadio {
 public:
  explicit UhfRadio(UhfState state = {});

  // Frames the radio does not know itself (the test mode's 8-byte frames
  // start 55 AA 20 or 55 AA 30). Returns the bytes to answer with; none =
  // silence. Without a handler such frames go unanswered.
  using FrameHandler = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;
  void SetUnknownFrameHandler(FrameHandler handler) { unknown_ = std::move(handler); }

  // One line per frame in and out, with its meaning (for --log).
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

  // Bytes as they arrive on the radio's line; returns the replies to send,
  // in order. Partial frames wait for the rest; garbage is skipped.
  std::vector<UhfReply> Feed(const std::uint8_t* data, std::size_t n);

  UhfState& state() { return state_; }
  const UhfState& state() const { return state_; }
  // The line settings the radio uses now.
  const serialcomm::LineState& line() const { return state_.line; }
  // Called by the transport once a reply with switchTo has left.
  void SwitchLine(const serialcomm::LineState& line) { state_.line = line; }

  // Meaning of a frame in words (both directions), for logs.
  static std::string Describe(const std::vector<std::uint8_t>& frame);

 private:
  std::optional<UhfReply> Answer(const std::vector<std::uint8_t>& frame);
  void Log(const std::string& line) const {
    if (log_) log_(line);
  }

  UhfState state_;
  std::vector<std::uint8_t> pending_;
  FrameHandler unknown_;
  std::function<void(const std::string&)> log_;
};

}  // namespace radiosim
