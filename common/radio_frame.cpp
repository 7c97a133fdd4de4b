/*
 * Builds, checks and prints frames closed by a 16-bit byte sum. Building and checking both go
 * through SumBytes from offset 2, so the two header bytes never count towards the sum.
 */
#include "radio_frame.h"

namespace radioframe {

std::uint16_t SumBytes(const std::uint8_t* data, std::size_t from, std::size_t to) {
  std::uint32_t sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += data[i];
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void AppendFrameSum(std::uint8_t* frame) {
  // L counts itself: L = 3 covers offsets 2 to 4, and the sum lands at 5 and 6.
  const std::size_t len = frame[2];
  AppendFrameSum(frame, len + 2);
}

void AppendFrameSum(std::uint8_t* frame, std::size_t n) {
  const std::uint16_t sum = SumBytes(frame, 2, n);
  frame[n] = static_cast<std::uint8_t>(sum >> 8);
  frame[n + 1] = static_cast<std::uint8_t>(sum & 0xFF);
}

std::vector<std::uint8_t> Framed(const std::uint8_t* body, std::size_t n) {
  // Two headers plus two sum bytes. Body 03 01 02 becomes 55 AA 03 01 02 00 06; body[0] is not
  // checked against n.
  std::vector<std::uint8_t> f(n + 4);
  f[0] = kHeader1;
  f[1] = kHeader2;
  for (std::size_t i = 0; i < n; ++i) f[i + 2] = body[i];
  AppendFrameSum(f.data(), n + 2);
  return f;
}

bool IsValidFrame(const std::uint8_t* buf, std::size_t size, std::uint8_t head1,
                  std::uint8_t head2) {
  // Each size test comes before the read it guards.
  if (size < 1 || buf[0] != head1) return false;
  if (size < 2 || buf[1] != head2) return false;
  if (size < 3) return false;
  const std::size_t len = buf[2];
  if (len < 3 || len > 29) return false;
  if (size < len + 4) return false;
  const std::uint16_t sum = SumBytes(buf, 2, len + 2);
  return sum == buf[len + 2] * 256u + buf[len + 3];
}

bool IsValidBlock(const std::uint8_t* block, std::size_t n) {
  if (n < 2) return false;
  // Blocks under five bytes have nothing to sum, so they pass only when ending in 00 00.
  const std::uint16_t sum = n >= 4 ? SumBytes(block, 2, n - 2) : 0;
  return block[n - 2] == (sum >> 8) && block[n - 1] == (sum & 0xFF);
}

std::string BytesToHex(const std::uint8_t* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
    out.push_back(' ');
  }
  return out;
}

}  // namespace radioframe
