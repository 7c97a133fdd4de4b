// Radio frame envelope: 55 AA, length byte L, command, data, 16-bit sum
// (big-endian) of the bytes from the length byte to the last data byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace radioframe {

inline constexpr std::uint8_t kHeader1 = 0x55;
inline constexpr std::uint8_t kHeader2 = 0xAA;

// Sum of bytes [from, to) modulo 65536.
std::uint16_t SumBytes(const std::uint8_t* data, std::size_t from, std::size_t to);

// ORVCOM form: reads L from offset 2, writes the sum of offsets 2..L+1 at
// offsets L+2 (high) and L+3 (low). The buffer must hold L + 4 bytes.
void AppendFrameSum(std::uint8_t* frame);

// radiocfg form: the caller gives the count n of bytes in front of the sum;
// sums offsets 2..n-1 and writes the sum at n (high) and n+1 (low).
void AppendFrameSum(std::uint8_t* frame, std::size_t n);

// 55 AA, the body (bytes 2 onward), then the sum of the body.
std::vector<std::uint8_t> Framed(const std::uint8_t* body, std::size_t n);
inline std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& body) {
  return Framed(body.data(), body.size());
}
inline std::vector<std::uint8_t> Framed(std::initializer_list<std::uint8_t> body) {
  return Framed(body.begin(), body.size());
}

// True when byte 0 and 1 are the expected headers, 3 <= L <= 29 and the sum
// matches. Bytes behind the sum are ignored. `size` bounds what may be read:
// a buffer too short for the frame its length byte announces is rejected.
bool IsValidFrame(const std::uint8_t* buf, std::size_t size, std::uint8_t head1 = kHeader1,
                  std::uint8_t head2 = kHeader2);

// Takes the whole block as one frame: its last two bytes are the sum of
// bytes 2..n-3. Looks at neither header nor length byte.
bool IsValidBlock(const std::uint8_t* block, std::size_t n);

// "55 AA 03 " style: two upper-case digits and one blank per byte.
std::string BytesToHex(const std::uint8_t* data, std::size_t n);

}  // namespace radioframe
