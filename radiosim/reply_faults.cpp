/*
 * Turns fault settings into what goes on the wire for each reply. Apply works in a fixed order:
 * count the reply, patch bytes, decide on loss, then on damage, add the extra bytes, and cut the
 * result into timed pieces. The count lives in the injector, so one injector has to serve all
 * replies of a session for "every Nth" to hold.
 */
#include "reply_faults.h"

#include <algorithm>
#include <cstdio>

namespace radiosim {

bool ParseBytePatch(const std::string& text, BytePatch& out) {
  unsigned command = 0, value = 0;
  std::size_t offset = 0;
  int used = 0;
  // The %n count must reach the end of the text, so "5F:4=07x" fails. Offsets below 4 would hit
  // the header, length or command.
  if (std::sscanf(text.c_str(), "%2x:%zu=%2x%n", &command, &offset, &value, &used) != 3 ||
      static_cast<std::size_t>(used) != text.size() || offset < 4 || offset > 64)
    return false;
  out = {static_cast<std::uint8_t>(command), offset, static_cast<std::uint8_t>(value)};
  return true;
}

FaultInjector::Outcome FaultInjector::Apply(const ReplyFaults& f, std::vector<std::uint8_t> reply) {
  Outcome out;
  out.number = ++count_;
  for (const BytePatch& p : f.patches) {
    // A frame's sum is its last two bytes, over the bytes from offset 2.
    if (reply.size() < 6 || reply[3] != p.command || p.offset + 2 >= reply.size()) continue;
    reply[p.offset] = p.value;
    // The reply 55 AA 03 5F 02 00 64 with byte 4 set to 07 gets the sum 00 69.
    unsigned sum = 0;
    for (std::size_t i = 2; i + 2 < reply.size(); ++i) sum += reply[i];
    reply[reply.size() - 2] = static_cast<std::uint8_t>(sum >> 8);
    reply[reply.size() - 1] = static_cast<std::uint8_t>(sum);
  }
  // Loss is decided before damage: with dropEvery 2 and corruptEvery 4, reply 4 is dropped, not
  // corrupted.
  if (f.dropEvery > 0 && count_ % f.dropEvery == 0) {
    out.dropped = true;
    return out;
  }
  if (f.corruptEvery > 0 && count_ % f.corruptEvery == 0 && !reply.empty()) {
    reply.back() ^= 0xFF;
    out.corrupted = true;
  }
  reply.insert(reply.end(), f.extra.begin(), f.extra.end());

  std::vector<std::size_t> lengths;
  if (f.splitAt > 0 && f.splitAt < reply.size()) {
    lengths = {f.splitAt, reply.size() - f.splitAt};
  } else if (f.splitAt > 0 || reply.size() <= 1) {
    lengths = {reply.size()};
  } else {
    const int pieces = std::clamp(f.pieces, 1, static_cast<int>(reply.size()));
    std::size_t left = reply.size();
    for (int i = 0; i < pieces; ++i) {
      // 7 bytes in 3 pieces become 2, 2 and 3.
      const std::size_t len = left / static_cast<std::size_t>(pieces - i);
      lengths.push_back(len);
      left -= len;
    }
  }
  auto at = reply.begin();
  for (std::size_t len : lengths) {
    ReplyPiece piece;
    piece.delayMs = out.pieces.empty() ? f.delayMs : f.pieceGapMs;
    piece.bytes.assign(at, at + static_cast<std::ptrdiff_t>(len));
    at += static_cast<std::ptrdiff_t>(len);
    out.pieces.push_back(std::move(piece));
  }
  return out;
}

}  // namespace radiosim
