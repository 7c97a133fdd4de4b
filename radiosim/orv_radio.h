// The ORVCOM transceiver's command protocol: identify (model, version), air
// rate, channel and radio ID, each write acknowledged with 55 AA 02 20 00 22,
// and its own serial settings, which the serial-mode write changes once the
// acknowledgement is out. No I/O and no clock: it hears bytes and says what
// to send back, in pieces with delays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reply_faults.h"
#include "serial_port.h"

namespace radiosim {

using OrvBytes = std::vector<std::uint8_t>;

struct OrvSettings {
  std::uint8_t model = 1;
  std::uint8_t version = 0x12;
  std::uint8_t airRate = 1;                               // index: 19200, 9600, 4800, 2400, 1200
  std::uint8_t channel = 1;                               // 1..32
  std::array<std::uint8_t, 3> radioId{0x12, 0x34, 0x56};  // packed BCD
  int baudIndex = 1;    // 0 19200, 1 9600, 2 4800, 3 2400, 4 1200, 5 300
  int parityIndex = 0;  // 0 none, 1 odd, 2 even
  // A locked radio: every write is answered 55 AA 02 21 00 23 and changes nothing.
  bool refuseWrites = false;
};

// What the radio does to its replies: by default it answers 20 ms after the
// request, and a reply in pieces has 40 ms of silence between them.
struct OrvReplyOptions : ReplyFaults {
  OrvReplyOptions() {
    delayMs = 20;
    pieceGapMs = 40;
  }
};

// A piece of a reply, delayMs after the previous one ends (the first: after
// the request).
using OrvChunk = ReplyPiece;

int OrvBaudRate(int baudIndex);  // 0 outside 0..5
serialcomm::Parity OrvParity(int parityIndex);
// Baud and parity indices from a serial-mode byte (baud index + 0x20 odd /
// 0x30 even); false when the byte names no known setting.
bool DecodeSerialMode(std::uint8_t m, int& baudIndex, int& parityIndex);

class OrvRadio {
 public:
  // A frame the radio does not know itself (e.g. registers, transmit test):
  // return the reply, or nothing to stay silent.
  using FrameHook = std::function<std::optional<OrvBytes>(const OrvBytes& frame)>;

  explicit OrvRadio(OrvSettings settings = {}, OrvReplyOptions options = {});

  // Bytes that reached the radio under its own line settings. Complete
  // frames are answered; garbage and frames with a bad sum are skipped.
  std::vector<OrvChunk> Hear(const std::uint8_t* data, std::size_t n);
  std::vector<OrvChunk> Hear(const OrvBytes& bytes) { return Hear(bytes.data(), bytes.size()); }

  void SetFrameHook(FrameHook hook) { hook_ = std::move(hook); }

  OrvSettings& settings() { return settings_; }
  const OrvSettings& settings() const { return settings_; }
  OrvReplyOptions& options() { return options_; }
  int BaudRate() const { return OrvBaudRate(settings_.baudIndex); }
  serialcomm::Parity Parity() const { return OrvParity(settings_.parityIndex); }

  // Every well-formed frame heard, in order.
  const std::vector<OrvBytes>& framesHeard() const { return heard_; }
  long repliesMade() const { return faults_.count(); }

  static OrvBytes Frame(std::uint8_t cmd, const OrvBytes& data);
  static const OrvBytes& Ack();
  static std::string Describe(const OrvBytes& frame);

 private:
  std::optional<OrvBytes> Answer(const OrvBytes& frame, bool& switchAfter, int& newBaud,
                                 int& newParity);

  OrvSettings settings_;
  OrvReplyOptions options_;
  FrameHook hook_;
  OrvBytes rx_;
  std::vector<OrvBytes> heard_;
  FaultInjector faults_;
};

}  // namespace radiosim
