// The serial line's error-mark decoder on any bytes the driver could hand
// over, cut into reads anywhere: the cut never changes the result, no input
// makes more bytes than it holds, and bytes marked the way the driver marks
// them come back exactly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mark_decoder.h"

using Bytes = std::vector<std::uint8_t>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = data[0] % 16 + 1;
  const unsigned markEvery = data[1] % 7 + 1;
  data += 2;
  size -= 2;

  serialcomm::MarkDecoder whole;
  Bytes once;
  const std::size_t markedOnce = whole.Decode(data, size, once);

  serialcomm::MarkDecoder split;
  Bytes pieces;
  std::size_t markedPieces = 0;
  for (std::size_t at = 0; at < size; at += chunk) {
    const std::size_t n = size - at < chunk ? size - at : chunk;
    markedPieces += split.Decode(data + at, n, pieces);
  }
  if (once != pieces || markedOnce != markedPieces || whole.InMark() != split.InMark()) {
    __builtin_trap();
  }
  if (once.size() > size || once.size() + 2 * markedOnce > size) __builtin_trap();
  if ((whole.TakeErrors() != 0) != (markedOnce != 0) || whole.TakeErrors() != 0) __builtin_trap();

  // The input as data the driver marks: 0xFF doubled, every markEvery-th
  // byte marked as received with an error.
  Bytes raw;
  std::size_t marks = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (i % markEvery == markEvery - 1) {
      raw.insert(raw.end(), {0xFF, 0x00, data[i]});
      ++marks;
    } else if (data[i] == 0xFF) {
      raw.insert(raw.end(), {0xFF, 0xFF});
    } else {
      raw.push_back(data[i]);
    }
  }
  serialcomm::MarkDecoder back;
  Bytes decoded;
  std::size_t marked = 0;
  for (std::size_t at = 0; at < raw.size(); at += chunk) {
    const std::size_t n = raw.size() - at < chunk ? raw.size() - at : chunk;
    marked += back.Decode(raw.data() + at, n, decoded);
  }
  if (decoded != Bytes(data, data + size) || marked != marks || back.InMark()) __builtin_trap();
  return 0;
}
