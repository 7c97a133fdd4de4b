// What a network serial server sends: the Telnet/RFC 2217 decoder must give
// the same result however the stream is cut into reads, answer only with
// whole option commands, and pass data that the client's own escaping made
// back unchanged. The answers go through the port's answer queue as it
// uses them: queued after each read, sent as far as a slow socket takes
// them, never more than its bound held and nothing lost, doubled or cut
// apart on the way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "telnet_codec.h"

namespace tn = serialcomm::telnet;

namespace {

bool SameDecoded(const tn::Decoded& a, const tn::Decoded& b) {
  if (a.data != b.data || a.answer != b.answer || a.messages.size() != b.messages.size())
    return false;
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    if (a.messages[i].command != b.messages[i].command ||
        a.messages[i].value != b.messages[i].value)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where to cut, the rest is the stream.
  const std::uint8_t step = static_cast<std::uint8_t>(data[0] % 7 + 1);
  // ... and how much the socket takes after each read.
  const std::size_t taking = static_cast<std::size_t>(data[0] / 7 % 5) * 3 + data[0] / 35 % 2;
  std::vector<std::uint8_t> stream(data + 1, data + size);

  tn::Decoder whole;
  whole.Opening();
  tn::Decoded once;
  whole.Feed(stream.data(), stream.size(), once);

  tn::Decoder pieces;
  pieces.Opening();
  tn::Decoded cut;
  tn::AnswerQueue queue;
  tn::Bytes taken;  // what the queue accepted
  tn::Bytes sent;   // what left it
  auto send = [&](std::size_t budget) {
    while (budget > 0 && !queue.empty()) {
      const std::size_t n = std::min(budget, queue.frontSize());
      sent.insert(sent.end(), queue.front(), queue.front() + n);
      queue.Sent(n);
      budget -= n;
    }
  };
  for (std::size_t i = 0; i < stream.size(); i += step) {
    const std::size_t n = std::min<std::size_t>(step, stream.size() - i);
    std::vector<std::uint8_t> piece(stream.begin() + static_cast<std::ptrdiff_t>(i),
                                    stream.begin() + static_cast<std::ptrdiff_t>(i + n));
    const std::size_t before = cut.answer.size();
    pieces.Feed(piece.data(), piece.size(), cut);
    const tn::Bytes fresh(cut.answer.begin() + static_cast<std::ptrdiff_t>(before),
                          cut.answer.end());
    const std::size_t held = queue.size();
    if (queue.Push(fresh)) {
      taken.insert(taken.end(), fresh.begin(), fresh.end());
    } else if (queue.size() != held || held + fresh.size() <= tn::AnswerQueue::kMaxBytes) {
      __builtin_trap();
    }
    if (queue.size() > tn::AnswerQueue::kMaxBytes) __builtin_trap();
    // A socket that takes a few bytes after most reads and none after some;
    // one that takes nothing stands for a server that does not read.
    if ((i / step) % 3 != 2) send(taking);
    // An answer that went out in part holds up every other byte.
    if (sent.size() % 3 != 0 && !queue.Cut()) __builtin_trap();
    if (queue.Cut() && queue.empty()) __builtin_trap();
  }
  send(tn::AnswerQueue::kMaxBytes);
  if (!queue.empty() || queue.Cut() || sent != taken) __builtin_trap();
  if (!SameDecoded(once, cut)) __builtin_trap();

  if (once.answer.size() % 3 != 0) __builtin_trap();
  for (std::size_t i = 0; i < once.answer.size(); i += 3) {
    if (once.answer[i] != tn::kIAC || once.answer[i + 1] < tn::kWILL) __builtin_trap();
  }
  for (const auto& m : once.messages) {
    if (m.value.size() > 64) __builtin_trap();
  }

  // The client's escaping of any bytes decodes back to exactly those bytes.
  tn::Bytes escaped;
  tn::AppendEscaped(stream.data(), stream.size(), escaped);
  tn::Decoder plain;
  tn::Decoded back;
  plain.Feed(escaped.data(), escaped.size(), back);
  if (back.data != stream || !back.answer.empty() || !back.messages.empty()) __builtin_trap();
  return 0;
}
