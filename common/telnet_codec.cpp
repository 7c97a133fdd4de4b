#include "telnet_codec.h"

#include <algorithm>

namespace serialcomm::telnet {

namespace {

// Longer subnegotiations are consumed but not delivered; no com-port
// message is anywhere near this.
constexpr std::size_t kMaxSubnegotiation = 64;

bool WantOnOurSide(std::uint8_t option) {
  return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
}

bool WantOnServerSide(std::uint8_t option) {
  return option == kOptBinary || option == kOptSuppressGoAhead;
}

// Byte by byte: GCC 12's -O2 flags the initializer-list insert as an overflow.
void Put(Bytes& out, std::uint8_t verb, std::uint8_t option) {
  out.push_back(kIAC);
  out.push_back(verb);
  out.push_back(option);
}

}  // namespace

Bytes Decoder::Opening() {
  Bytes out;
  for (std::uint8_t option : {kOptComPort, kOptBinary, kOptSuppressGoAhead}) {
    if (us_[option] == No) {
      us_[option] = WantYes;
      Put(out, kWILL, option);
    }
  }
  for (std::uint8_t option : {kOptBinary, kOptSuppressGoAhead}) {
    if (him_[option] == No) {
      him_[option] = WantYes;
      Put(out, kDO, option);
    }
  }
  return out;
}

void Decoder::Negotiate(std::uint8_t verb, std::uint8_t option, Bytes& answer) {
  // The same rules for either side of an option: an offer is taken when we
  // want the option on that side, and refused otherwise; one that is on
  // already, or that answers our own request, takes no answer.
  auto offered = [&](Q& side, bool wanted, std::uint8_t yes, std::uint8_t no) {
    if (side != No) {
      side = Yes;
    } else if (wanted) {
      side = Yes;
      Put(answer, yes, option);
    } else {
      Put(answer, no, option);
    }
  };
  auto withdrawn = [&](Q& side, std::uint8_t no) {
    if (side == Yes) Put(answer, no, option);
    side = No;
  };
  switch (verb) {
    case kWILL:
      offered(him_[option], WantOnServerSide(option), kDO, kDONT);
      break;
    case kWONT:
      withdrawn(him_[option], kDONT);
      break;
    case kDO:
      offered(us_[option], WantOnOurSide(option), kWILL, kWONT);
      break;
    case kDONT:
      withdrawn(us_[option], kWONT);
      break;
    default:
      break;
  }
}

void Decoder::EndSubnegotiation(Decoded& out) {
  if (!subTooLong_ && sub_.size() >= 2 && sub_[0] == kOptComPort) {
    out.messages.push_back({sub_[1], Bytes(sub_.begin() + 2, sub_.end())});
  }
  sub_.clear();
  subTooLong_ = false;
}

void Decoder::Feed(const std::uint8_t* in, std::size_t n, Decoded& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = in[i];
    switch (state_) {
      case State::Data:
        if (c == kIAC) {
          state_ = State::Iac;
        } else {
          out.data.push_back(c);
        }
        break;
      case State::Iac:
        if (c == kIAC) {
          out.data.push_back(kIAC);
          state_ = State::Data;
        } else if (c >= kWILL && c <= kDONT) {
          verb_ = c;
          state_ = State::Verb;
        } else if (c == kSB) {
          sub_.clear();
          subTooLong_ = false;
          state_ = State::Sub;
        } else {
          // NOP, go-ahead, data mark and the other two-byte commands carry
          // nothing for a serial line.
          state_ = State::Data;
        }
        break;
      case State::Verb:
        Negotiate(verb_, c, out.answer);
        state_ = State::Data;
        break;
      case State::Sub:
        if (c == kIAC) {
          state_ = State::SubIac;
        } else if (sub_.size() < kMaxSubnegotiation) {
          sub_.push_back(c);
        } else {
          subTooLong_ = true;
        }
        break;
      case State::SubIac:
        if (c == kIAC) {
          if (sub_.size() < kMaxSubnegotiation) {
            sub_.push_back(kIAC);
          } else {
            subTooLong_ = true;
          }
          state_ = State::Sub;
        } else if (c == kSE) {
          EndSubnegotiation(out);
          state_ = State::Data;
        } else {
          // A command inside a subnegotiation: the server broke it off. The
          // unfinished message is dropped and the command taken as it is.
          sub_.clear();
          subTooLong_ = false;
          state_ = State::Iac;
          --i;
        }
        break;
    }
  }
}

bool AnswerQueue::Push(const Bytes& answers) {
  if (answers.empty()) return true;
  if (answers.size() > kMaxBytes - size_) return false;
  pending_.push_back(answers);
  size_ += answers.size();
  return true;
}

void AnswerQueue::Sent(std::size_t n) {
  while (n > 0 && !pending_.empty()) {
    const std::size_t take = std::min(n, frontSize());
    sentOfFront_ += take;
    size_ -= take;
    n -= take;
    if (sentOfFront_ == pending_.front().size()) {
      pending_.pop_front();
      sentOfFront_ = 0;
    }
  }
}

void AnswerQueue::Clear() {
  pending_.clear();
  sentOfFront_ = 0;
  size_ = 0;
}

void AppendEscaped(const std::uint8_t* data, std::size_t n, Bytes& out) {
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIAC) out.push_back(kIAC);
  }
}

void AppendComPort(std::uint8_t command, const Bytes& value, Bytes& out) {
  out.insert(out.end(), {kIAC, kSB, kOptComPort});
  AppendEscaped(&command, 1, out);
  AppendEscaped(value.data(), value.size(), out);
  out.insert(out.end(), {kIAC, kSE});
}

Bytes BigEndian32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::uint32_t ReadBigEndian32(const Bytes& value) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && i < value.size(); ++i) v = (v << 8) | value[i];
  return v;
}

}  // namespace serialcomm::telnet
