// Received blocks: both frame checkers and the reply classifier must read
// nothing outside the block, whatever its length and content.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands.h"
#include "radio_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes so that ASan sees any read past the end.
  std::vector<std::uint8_t> block(data, data + size);
  const bool frame = radioframe::IsValidFrame(block.data(), block.size());
  const bool valid = radioframe::IsValidBlock(block.data(), block.size());
  if (valid && size > 2) {
    const radiocfg::Reply reply = radiocfg::ClassifyReply(block.data(), block.size());
    if (reply.kind == radiocfg::ReplyKind::Adjustment &&
        (reply.values[0] < 1 || reply.values[0] > 7))
      __builtin_trap();
  }
  if (frame && size < static_cast<std::size_t>(block[2]) + 4) __builtin_trap();
  (void)radioframe::BytesToHex(block.data(), block.size());
  return 0;
}
