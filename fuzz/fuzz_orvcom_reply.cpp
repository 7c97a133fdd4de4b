// ORVCOM's reply decoding on whatever the line delivers: the identify probe,
// the four read steps and the write acknowledgement must read nothing
// outside the reply, and the record the command layer keeps of a decoded
// reply must stay in range for the screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Qmcmd.h"
#include "Qmcmd_frames.h"

using namespace orvcom;

namespace {

void CheckShownId(const std::array<std::uint8_t, 3>& id) {
  const std::string text = RadioIdToText(id);
  // A nibble above 9 shows as two digits ("1" "10"), as the radio sends it.
  if (text.size() < 6 || text.size() > 12) __builtin_trap();
  for (char c : text)
    if (c < '0' || c > '9') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly `size` bytes, so that ASan sees any read past the reply.
  const std::vector<std::uint8_t> reply(data, data + size);
  const DecodedReply probe = DecodeIdentifyReply(reply.data(), reply.size());
  if (probe.accepted && (!probe.frame || probe.sent.Model > 16)) __builtin_trap();
  (void)ModelVersionText(probe.sent.Version);
  (void)IsWriteAck(reply.data(), reply.size());
  // The receiver hands a reply to its decoder only once the step's minimum
  // length is waiting.
  for (int step = 0; step < kReadSteps; ++step) {
    if (reply.size() < static_cast<std::size_t>(ReadReplyMinimum[step])) continue;
    const DecodedReply r = DecodeReadReply(step, reply.data(), reply.size());
    if (r.accepted != r.frame && step != 0) __builtin_trap();
    CheckShownId(RecordedRadioId(r.sent.RadioId));
    CheckShownId(r.sent.RadioId);
  }
  return 0;
}
