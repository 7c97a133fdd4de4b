#include "mark_decoder.h"

#include "serial_port.h"

namespace serialcomm {

std::size_t MarkDecoder::Decode(const std::uint8_t* raw, std::size_t n,
                                std::vector<std::uint8_t>& out) {
  std::size_t marked = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = raw[i];
    switch (state_) {
      case State::Data:
        if (c == 0xFF) {
          state_ = State::AfterFF;
        } else {
          out.push_back(c);
        }
        break;
      case State::AfterFF:
        if (c == 0x00) {
          state_ = State::AfterFF00;
        } else {
          // 0xFF 0xFF is a data 0xFF; the driver never sends 0xFF before
          // anything else, but such a 0xFF is kept rather than lost.
          out.push_back(0xFF);
          state_ = State::Data;
          if (c != 0xFF) --i;
        }
        break;
      case State::AfterFF00:
        out.push_back(c);
        ++marked;
        state_ = State::Data;
        break;
    }
  }
  marked_ += marked;
  return marked;
}

unsigned MarkDecoder::TakeErrors() {
  const unsigned errors = marked_ > 0 ? kLineParity : 0u;
  marked_ = 0;
  return errors;
}

}  // namespace serialcomm
