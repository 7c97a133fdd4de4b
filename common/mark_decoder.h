// Error marks in the bytes a parity-checked tty delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace serialcomm {

// Undoes the line discipline's error marks (termios PARMRK): 0xFF 0xFF is a
// data byte 0xFF, and 0xFF 0x00 c is the byte c received with a parity or
// framing error (c = 0x00 also for a break). Any other byte is data. A mark
// cut off at the end of one piece is completed by the next.
class MarkDecoder {
 public:
  // Appends the data bytes of raw[0..n) to out; returns how many of them
  // arrived with an error mark.
  std::size_t Decode(const std::uint8_t* raw, std::size_t n, std::vector<std::uint8_t>& out);
  // kLineParity if a marked byte came since the last call, else 0: the
  // error shows once in the mask however many bytes carried it.
  unsigned TakeErrors();
  // Forgets a mark begun in an earlier piece.
  void Reset() { state_ = State::Data; }
  bool InMark() const { return state_ != State::Data; }

 private:
  enum class State { Data, AfterFF, AfterFF00 };
  State state_ = State::Data;
  std::size_t marked_ = 0;
};

}  // namespace serialcomm
