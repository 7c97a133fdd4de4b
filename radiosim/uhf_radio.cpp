/*
 * Plays the radio's side of the serial protocol. Feed collects incoming bytes in pending_, cuts
 * out frames that pass the check and hands each to Answer, which reads or changes state_ and
 * builds the reply; Describe puts frames of both directions into words for the log. Frames are 55
 * AA, a length byte, a command, data and a two-byte sum. Writes take effect while Feed runs,
 * except new line settings: those go out with the reply, and the caller must call SwitchLine once
 * the reply has been sent. Frames not handled here go to the unknown_ handler, if one is set.
 */
#include "uhf_radio.h"

#include <cstdio>

#include "radio_frame.h"
#include "uhf_testmode.h"

namespace radiosim {

namespace {

// The order is the wire code: code 1 is 600 baud, code 5 is 9600.
constexpr int kBauds[] = {600, 1200, 2400, 4800, 9600};

using radioframe::Framed;

std::vector<std::uint8_t> Accepted() {
  return Framed({0x02, 0x20});
}
std::vector<std::uint8_t> Refused() {
  return Framed({0x02, 0x21});
}

std::uint8_t Hi(unsigned v) {
  return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
std::uint8_t Lo(unsigned v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}

// Size of the frame starting at buf[0] (55 AA known), 0 if not yet known.
std::size_t FrameSize(const std::vector<std::uint8_t>& buf) {
  // The length byte is not there yet, so Feed has to wait for more.
  if (buf.size() < 3) return 0;
  const std::uint8_t b2 = buf[2];
  if (b2 == 0x20 || b2 == 0x30 || b2 == 0x21 || b2 == 0x31) return 8;  // test mode
  if (buf.size() < 4) return 0;
  if (b2 == 0x03 && buf[3] == 0x5C) return 8;  // write VOX: two data bytes
  // The length counts itself and everything up to the sum; header and sum add four. Length 0x02
  // gives 6 bytes, 0x07 gives 11.
  return static_cast<std::size_t>(b2) + 4;
}

std::string Hex(const std::vector<std::uint8_t>& f) {
  return radioframe::BytesToHex(f.data(), f.size());
}

// The log passes a raw half-byte from the frame, so values that are no parity get here too and
// need the default.
const char* ParityName(serialcomm::Parity p) {
  switch (p) {
    case serialcomm::Parity::None:
      return "none";
    case serialcomm::Parity::Odd:
      return "odd";
    case serialcomm::Parity::Even:
      return "even";
    default:
      return "other";
  }
}

}  // namespace

// Only ever adds refusals. An unknown or empty name, such as the one after a trailing comma, gives
// false, and the names before it are already set by then. "air-rate,freq3" sets airRate and bit 2
// (0x04) of frequencies.
bool ParseRefuse(const std::string& names, UhfState::Refuse& refuse) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = names.find(',', at);
    const std::string n = names.substr(at, comma == std::string::npos ? comma : comma - at);
    if (n == "channel") {
      refuse.channel = true;
    } else if (n == "address") {
      refuse.address = true;
    } else if (n == "air-rate") {
      refuse.airRate = true;
    } else if (n == "power") {
      refuse.power = true;
    } else if (n == "vox") {
      refuse.vox = true;
    } else if (n == "serial") {
      refuse.serial = true;
    } else if (n == "freq") {
      refuse.frequencies = 0xFF;
    } else if (n.size() == 5 && n.rfind("freq", 0) == 0 && n[4] >= '1' && n[4] <= '8') {
      refuse.frequencies = static_cast<std::uint8_t>(refuse.frequencies | 1u << (n[4] - '1'));
    } else {
      return false;
    }
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

int BaudFromCode(int code) {
  return code >= 1 && code <= 5 ? kBauds[code - 1] : 0;
}

// Codes start at 1, which leaves 0 free to mean a rate the radio does not have.
int CodeFromBaud(int baud) {
  for (int i = 0; i < 5; ++i) {
    if (kBauds[i] == baud) return i + 1;
  }
  return 0;
}

UhfRadio::UhfRadio(UhfState state) : state_(std::move(state)) {}

// Can be called with any slice of the byte stream: an incomplete frame stays in pending_ until a
// later call completes it. Returns the replies in the order of their requests.
std::vector<UhfReply> UhfRadio::Feed(const std::uint8_t* data, std::size_t n) {
  std::vector<UhfReply> out;
  pending_.insert(pending_.end(), data, data + n);
  for (;;) {
    // Resynchronise on the header.
    std::size_t start = 0;
    // A 0x55 as the very last byte is kept, because its 0xAA may come with the next call. Testing
    // for the end first also keeps the second look inside the buffer.
    while (start < pending_.size() && !(pending_[start] == 0x55 && (start + 1 == pending_.size() ||
                                                                    pending_[start + 1] == 0xAA))) {
      ++start;
    }
    if (start > 0) {
      Log("PC -> " + radioframe::BytesToHex(pending_.data(), start) + " (not a frame, skipped)");
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(start));
    }
    const std::size_t size = FrameSize(pending_);
    // Length bytes above 29 end up here. Without this, a false header could make Feed wait for up
    // to 259 bytes. Only the 0x55 goes, so a real header right behind it is still found.
    if (size > 33) {  // no such frame: the header was a data byte
      pending_.erase(pending_.begin());
      continue;
    }
    if (size == 0 || pending_.size() < size) break;
    std::vector<std::uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(size));
    // Lengths 0 and 1 give sizes 4 and 5, too short for a command and a sum.
    if (size < 6 || !radioframe::IsValidBlock(frame.data(), frame.size())) {
      // Bad sum or length: drop the header and look for the next one.
      Log("PC -> " + Hex(frame) + " (bad frame, skipped)");
      pending_.erase(pending_.begin());
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(size));
    Log("PC -> " + Hex(frame) + " " + Describe(frame));
    if (auto reply = Answer(frame)) {
      Log("radio <- " + Hex(reply->bytes) + " " + Describe(reply->bytes));
      out.push_back(std::move(*reply));
    }
  }
  return out;
}

// Answers one checked frame, or returns nullopt when the radio stays silent. The order matters:
// test mode frames go to the handler before any refusal is looked at, and refusals come before the
// command switch, so a refused write changes nothing.
std::optional<UhfReply> UhfRadio::Answer(const std::vector<std::uint8_t>& f) {
  UhfReply r;
  const std::uint8_t len = f[2];
  const std::uint8_t cmd = f.size() > 3 ? f[3] : 0;
  if (len == 0x20 || len == 0x30) {
    if (!unknown_) return std::nullopt;
    r.bytes = unknown_(f);
    if (r.bytes.empty()) return std::nullopt;
    return r;
  }
  // Data bytes missing from a short frame read as 0 instead of running into the sum. Feed passes
  // at least 6 bytes, so size() - 2 cannot wrap.
  auto arg = [&](std::size_t i) -> int { return i < f.size() - 2 ? f[i] : 0; };
  if (state_.refuseWrites) {
    switch (cmd) {
      case 0x07:
      case 0x32:
      case 0x03:
      case 0x0F:
      case 0x01:
        r.bytes = Refused();
        return r;
      // These two writes do not use the common accepted and refused replies. They answer with
      // their own command and a result byte, 0 for done and 1 for refused.
      case 0x5E:
      case 0x5C:
        r.bytes = Framed({0x03, cmd, 0x01});
        return r;
      default:
        break;
    }
  }
  const UhfState::Refuse& no = state_.refuse;
  const int k = arg(4);
  // Channel 3 tests bit 2 of frequencies. The range check guards the shift; a channel outside 1 to
  // 8 falls through and is refused in the switch.
  if ((cmd == 0x07 && no.channel) || (cmd == 0x32 && no.address) || (cmd == 0x03 && no.airRate) ||
      (cmd == 0x0F && no.serial) ||
      (cmd == 0x01 && k >= 1 && k <= 8 && (no.frequencies >> (k - 1) & 1))) {
    r.bytes = Refused();
    return r;
  }
  if ((cmd == 0x5E && no.power) || (cmd == 0x5C && no.vox)) {
    r.bytes = Framed({0x03, cmd, 0x01});
    return r;
  }
  switch (cmd) {
    case 0x10:
      r.bytes = Framed({0x04, 0x30, Hi(state_.version), Lo(state_.version)});
      break;
    case 0x08:
      r.bytes = Framed({0x03, 0x28, static_cast<std::uint8_t>(state_.channel)});
      break;
    case 0x26:
      // Highest byte first: 12345 is 0x003039 and goes out as 00 30 39.
      r.bytes =
          Framed({0x05, 0x26, Lo(state_.address >> 16), Hi(state_.address), Lo(state_.address)});
      break;
    case 0x11:
      r.bytes = Framed({0x04, 0x12, state_.rssi1, state_.rssi2});
      break;
    case 0x04:
      r.bytes = Framed({0x03, 0x24, state_.airCode});
      break;
    case 0x5F:
      r.bytes = Framed({0x03, 0x5F, state_.power});
      break;
    case 0x5D:
      // Both levels share a byte, VOX in the upper half: VOX 2 with squelch 1 is 0x21. The 0x5C
      // write takes them apart the same way.
      r.bytes =
          Framed({0x03, 0x5D, static_cast<std::uint8_t>(state_.voxLevel * 16 + state_.squelchLevel),
                  state_.holdTime});
      break;
    case 0x02: {
      const int k = arg(4);
      // Channels count from 1, the arrays from 0. A frame without a channel byte reads as 0 and is
      // refused.
      if (k < 1 || k > 8) {
        r.bytes = Refused();
        break;
      }
      const unsigned t = state_.txCodes[k - 1], x = state_.rxCodes[k - 1];
      r.bytes = Framed({0x07, 0x22, static_cast<std::uint8_t>(k), Hi(t), Lo(t), Hi(x), Lo(x)});
      break;
    }
    case 0x07: {
      const int c = arg(4);
      if (c < 1 || c > 8) {
        r.bytes = Refused();
        break;
      }
      state_.channel = c;
      r.bytes = Accepted();
      break;
    }
    case 0x32:
      state_.address = static_cast<std::uint32_t>(arg(4) * 65536 + arg(5) * 256 + arg(6));
      r.bytes = Accepted();
      break;
    case 0x03: {
      const int code = arg(4);
      if (code != 1 && code != 2) {
        r.bytes = Refused();
        break;
      }
      state_.airCode = static_cast<std::uint8_t>(code);
      r.bytes = Accepted();
      break;
    }
    case 0x5E: {
      const int p = arg(4);
      const bool ok = p >= 0 && p <= 3;
      if (ok) state_.power = static_cast<std::uint8_t>(p);
      r.bytes = Framed({0x03, 0x5E, static_cast<std::uint8_t>(ok ? 0 : 1)});
      break;
    }
    case 0x5C: {
      const int v = arg(4);
      // 0x21 passes, 0x30 fails because level 3 is too high. Both levels and the hold time change
      // together or not at all.
      const bool ok = (v >> 4) <= 2 && (v & 0x0F) <= 1;
      if (ok) {
        state_.voxLevel = static_cast<std::uint8_t>(v >> 4);
        state_.squelchLevel = static_cast<std::uint8_t>(v & 0x0F);
        state_.holdTime = static_cast<std::uint8_t>(arg(5));
      }
      r.bytes = Framed({0x03, 0x5C, static_cast<std::uint8_t>(ok ? 0 : 1)});
      break;
    }
    case 0x0F: {
      const int s = arg(4);
      // The lower half is the baud code, the upper half the parity: 0x14 means 4800 baud and
      // parity value 1.
      const int baud = BaudFromCode(s & 0x0F);
      const int parity = s >> 4;
      if (baud == 0 || parity > 2) {
        r.bytes = Refused();
        break;
      }
      // state_.line itself is left alone here, since the acknowledgement still has to go out at
      // the old settings. The copy keeps the fields this command does not carry.
      serialcomm::LineState next = state_.line;
      next.baud = baud;
      next.parity = static_cast<serialcomm::Parity>(parity);
      r.bytes = Accepted();
      r.switchTo = next;
      break;
    }
    case 0x01: {
      const int k = arg(4);
      if (k < 1 || k > 8) {
        r.bytes = Refused();
        break;
      }
      // Codes are 16 bits, high byte first: 01 90 is 400.
      state_.txCodes[k - 1] = static_cast<std::uint16_t>(arg(5) * 256 + arg(6));
      state_.rxCodes[k - 1] = static_cast<std::uint16_t>(arg(7) * 256 + arg(8));
      r.bytes = Accepted();
      break;
    }
    default:
      // With no handler, or an empty answer from it, the radio stays silent.
      if (!unknown_) return std::nullopt;
      r.bytes = unknown_(f);
      if (r.bytes.empty()) return std::nullopt;
      break;
  }
  return r;
}

// Is not told the direction, so where request and reply share a command it goes by length, size or
// value. Returns an empty text for anything without a header.
std::string UhfRadio::Describe(const std::vector<std::uint8_t>& f) {
  if (IsTestModeTraffic(f)) return DescribeTestMode(f);
  if (f.size() < 4 || f[0] != 0x55 || f[1] != 0xAA) return "";
  char buf[96];
  auto d = [&](std::size_t i) -> unsigned { return i < f.size() ? f[i] : 0; };
  // Frames of length 2 are moved up by 0x100, which keeps the acknowledgements 02 20 and 02 21
  // apart from longer frames with the same command byte.
  switch (f[2] == 0x02 ? f[3] + 0x100 : f[3]) {
    case 0x10:
      return "read version";
    case 0x30:
      std::snprintf(buf, sizeof buf, "version %u", d(4) * 256 + d(5));
      return buf;
    case 0x120:
      return "write accepted";
    case 0x121:
      return "write refused";
    case 0x08:
      return "read channel";
    case 0x28:
      std::snprintf(buf, sizeof buf, "channel %u", d(4));
      return buf;
    case 0x26:
      if (f[2] == 0x03) return "read address";
      std::snprintf(buf, sizeof buf, "address %u", d(4) * 65536 + d(5) * 256 + d(6));
      return buf;
    case 0x11:
      return "read RSSI";
    case 0x12:
      std::snprintf(buf, sizeof buf, "RSSI %u %u", d(4), d(5));
      return buf;
    case 0x04:
      return "read air rate";
    case 0x24:
      std::snprintf(buf, sizeof buf, "air rate code %u", d(4));
      return buf;
    case 0x5F:
      // Request and reply have the same length here, so a reply with level 0 looks just like the
      // request.
      if (d(4) == 0) return "read power (or power level 0)";
      std::snprintf(buf, sizeof buf, "power level %u", d(4));
      return buf;
    case 0x5D:
      // The length byte is 03 both ways, but the reply carries two data bytes and so has 8 bytes
      // in all.
      if (f.size() == 7) return "read VOX";
      std::snprintf(buf, sizeof buf, "VOX level %u, squelch level %u, hold %u", d(4) >> 4,
                    d(4) & 0x0F, d(5));
      return buf;
    case 0x5E:
      std::snprintf(buf, sizeof buf, "write power %u / result %u", d(4), d(4));
      return buf;
    case 0x5C:
      // The other way round from 0x5D: here the request is the 8-byte frame and the result has 7.
      if (f.size() == 8) {
        std::snprintf(buf, sizeof buf, "write VOX level %u, squelch level %u, hold %u", d(4) >> 4,
                      d(4) & 0x0F, d(5));
      } else {
        std::snprintf(buf, sizeof buf, "VOX write result %u", d(4));
      }
      return buf;
    case 0x02:
      std::snprintf(buf, sizeof buf, "read frequencies of channel %u", d(4));
      return buf;
    case 0x22:
      std::snprintf(buf, sizeof buf, "channel %u frequencies: tx code %u, rx code %u", d(4),
                    d(5) * 256 + d(6), d(7) * 256 + d(8));
      return buf;
    case 0x07:
      std::snprintf(buf, sizeof buf, "write channel %u", d(4));
      return buf;
    case 0x32:
      std::snprintf(buf, sizeof buf, "write address %u", d(4) * 65536 + d(5) * 256 + d(6));
      return buf;
    case 0x03:
      std::snprintf(buf, sizeof buf, "write air rate code %u", d(4));
      return buf;
    case 0x0F: {
      // An unknown code shows up in the log as 0 baud.
      const int baud = BaudFromCode(static_cast<int>(d(4) & 0x0F));
      std::snprintf(buf, sizeof buf, "write serial settings %d baud, parity %s", baud,
                    ParityName(static_cast<serialcomm::Parity>(d(4) >> 4)));
      return buf;
    }
    case 0x01:
      std::snprintf(buf, sizeof buf, "write channel %u frequencies: tx code %u, rx code %u", d(4),
                    d(5) * 256 + d(6), d(7) * 256 + d(8));
      return buf;
    default:
      if (f[2] == 0x20 || f[2] == 0x30 || f[2] == 0x21 || f[2] == 0x31) return "test mode";
      return "unknown";
  }
}

}  // namespace radiosim
