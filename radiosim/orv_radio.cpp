/*
 * Plays the transceiver's side of the command protocol. Hear collects bytes until a whole frame
 * with a correct sum is there, Answer acts on it and makes the reply, and the fault injector turns
 * that into timed pieces. Frames that Answer does not know go to the hook, if one is set. New
 * serial settings are held back until the reply has been shaped.
 */
#include "orv_radio.h"

#include <algorithm>

#include "radio_frame.h"

namespace radiosim {

namespace {

// The position is the baud index, which is also the low half of the serial-mode byte.
constexpr int kBaudRates[6] = {19200, 9600, 4800, 2400, 1200, 300};

}  // namespace

int OrvBaudRate(int baudIndex) {
  return baudIndex >= 0 && baudIndex <= 5 ? kBaudRates[baudIndex] : 0;
}

serialcomm::Parity OrvParity(int parityIndex) {
  if (parityIndex == 1) return serialcomm::Parity::Odd;
  if (parityIndex == 2) return serialcomm::Parity::Even;
  return serialcomm::Parity::None;
}

// The low half is the baud index and the high half the parity: 0x31 gives 9600 baud, even. Both
// outputs are written only on success, so a caller's earlier values survive a bad byte.
bool DecodeSerialMode(std::uint8_t m, int& baudIndex, int& parityIndex) {
  const int baud = m & 0x0F;
  const int code = m & 0xF0;
  if (baud > 5) return false;
  if (code == 0x00) {
    parityIndex = 0;
  } else if (code == 0x20) {
    parityIndex = 1;
  } else if (code == 0x30) {
    parityIndex = 2;
  } else {
    return false;
  }
  baudIndex = baud;
  return true;
}

OrvRadio::OrvRadio(OrvSettings settings, OrvReplyOptions options)
    : settings_(std::move(settings)), options_(std::move(options)) {}

// The length byte counts itself, the command and the data. Model 01 and version 12 give 55 AA 04
// 27 01 12 00 3E, where 3E is the sum of 04, 27, 01 and 12.
OrvBytes OrvRadio::Frame(std::uint8_t cmd, const OrvBytes& data) {
  OrvBytes body = {static_cast<std::uint8_t>(data.size() + 2), cmd};
  body.insert(body.end(), data.begin(), data.end());
  return radioframe::Framed(body);
}

const OrvBytes& OrvRadio::Ack() {
  static const OrvBytes ack = {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};
  return ack;
}

std::string OrvRadio::Describe(const OrvBytes& frame) {
  if (frame.size() < 4) return "short frame";
  switch (frame[3]) {
    case 0x27:
      return "identify";
    case 0x23:
      return "read air rate";
    case 0x24:
      return "read channel";
    case 0x26:
      return "read radio ID";
    case 0x20:
      return frame.size() > 4 && frame[4] == 0x05 ? "write air rate" : "select";
    case 0x32:
      return "write radio ID";
    case 0x07:
      return "write channel";
    case 0x28:
      return "write serial mode";
    default:
      return "frame " + radioframe::BytesToHex(frame.data(), frame.size());
  }
}

std::vector<OrvChunk> OrvRadio::Hear(const std::uint8_t* data, std::size_t n) {
  rx_.insert(rx_.end(), data, data + n);
  std::vector<OrvChunk> out;
  while (rx_.size() >= 3) {
    if (rx_[0] != 0x55 || rx_[1] != 0xAA) {
      // Drops one byte, not all three, because a real header may start at the next one.
      rx_.erase(rx_.begin());
      continue;
    }
    const std::size_t L = rx_[2];
    // The upper limit keeps a false length from holding the parser for more than 64 bytes.
    if (L < 2 || L > 60) {
      rx_.erase(rx_.begin());
      continue;
    }
    // An unfinished frame stays in rx_, and the next call goes on from there.
    if (rx_.size() < L + 4) break;
    OrvBytes frame(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(L + 4));
    const std::uint16_t sum = radioframe::SumBytes(frame.data(), 2, L + 2);
    if (frame[L + 2] != (sum >> 8) || frame[L + 3] != (sum & 0xFF)) {
      rx_.erase(rx_.begin());  // resynchronise on the next header
      continue;
    }
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(L + 4));
    // Recorded before Answer, so refused and unanswered frames are listed too.
    heard_.push_back(frame);
    bool switchAfter = false;
    int newBaud = settings_.baudIndex;
    int newParity = settings_.parityIndex;
    std::optional<OrvBytes> reply = Answer(frame, switchAfter, newBaud, newParity);
    if (reply) {
      FaultInjector::Outcome shaped = faults_.Apply(options_, std::move(*reply));
      out.insert(out.end(), shaped.pieces.begin(), shaped.pieces.end());
    }
    // The acknowledgement still goes out under the old settings; the caller
    // reads the settings before calling Hear.
    if (switchAfter) {
      // Reached even if the fault options dropped the reply: the radio has acted on the write all
      // the same.
      settings_.baudIndex = newBaud;
      settings_.parityIndex = newParity;
    }
  }
  if (rx_.size() > 256) rx_.clear();
  return out;
}

std::optional<OrvBytes> OrvRadio::Answer(const OrvBytes& f, bool& switchAfter, int& newBaud,
                                         int& newParity) {
  const std::size_t L = f[2];
  const std::uint8_t cmd = f[3];
  OrvSettings& s = settings_;
  const bool write = (L == 3 && cmd == 0x28) || (L == 4 && cmd == 0x20) ||
                     (L == 5 && cmd == 0x32) || (L == 6 && cmd == 0x07);
  // Tested before any setting is touched, so a refused write leaves no trace. The reply is 55 AA
  // 02 21 00 23.
  if (write && s.refuseWrites) return Frame(0x21, {});
  if (L == 3) {
    switch (cmd) {
      case 0x27:
        return Frame(0x27, {s.model, s.version});
      case 0x23:
        return Frame(0x23, {s.airRate});
      case 0x24:
        return Frame(0x24, {s.channel});
      case 0x26:
        return Frame(0x26, {s.radioId[0], s.radioId[1], s.radioId[2]});
      case 0x28:
        // A byte that names no known setting is acknowledged too, but the line stays as it was.
        if (DecodeSerialMode(f[4], newBaud, newParity)) switchAfter = true;
        return Ack();
      default:
        break;
    }
  }
  if (cmd == 0x20 && L == 4 && f[4] == 0x05) {
    s.airRate = f[5];
    return Ack();
  }
  if (cmd == 0x32 && L == 5) {
    s.radioId = {f[4], f[5], f[6]};
    return Ack();
  }
  if (cmd == 0x07 && L == 6) {
    // Only the first of the four data bytes is used.
    s.channel = f[4];
    return Ack();
  }
  if (hook_) return hook_(f);
  return std::nullopt;
}

}  // namespace radiosim
