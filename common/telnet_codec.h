// Telnet (RFC 854) with the Com Port Control option (RFC 2217), client side:
// the byte stream from a network serial server split into line data,
// negotiation answers and com-port notifications, and the frames the client
// sends. No I/O here, so every input can be fed to it in tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace serialcomm::telnet {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kSE = 240;
inline constexpr std::uint8_t kNOP = 241;
inline constexpr std::uint8_t kSB = 250;
inline constexpr std::uint8_t kWILL = 251;
inline constexpr std::uint8_t kWONT = 252;
inline constexpr std::uint8_t kDO = 253;
inline constexpr std::uint8_t kDONT = 254;
inline constexpr std::uint8_t kIAC = 255;

inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptComPort = 44;

// Com-port commands as the client sends them; the server answers with the
// same number plus kServerReply.
enum ComPortCommand : std::uint8_t {
  kSignature = 0,
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kNotifyModemState = 7,
  kFlowControlSuspend = 8,
  kFlowControlResume = 9,
  kSetLineStateMask = 10,
  kSetModemStateMask = 11,
  kPurgeData = 12,
};
inline constexpr std::uint8_t kServerReply = 100;

// Line-state bits of a kNotifyLineState value.
inline constexpr std::uint8_t kLineStateOverrun = 0x02;
inline constexpr std::uint8_t kLineStateParity = 0x04;
inline constexpr std::uint8_t kLineStateFraming = 0x08;
inline constexpr std::uint8_t kLineStateBreak = 0x10;

// Parity and stop-size codes of the option.
inline constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                              kParitySpace = 5;
inline constexpr std::uint8_t kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3;
inline constexpr std::uint8_t kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3;

// A com-port subnegotiation from the server: its command number (100 and
// up for answers and notifications) and the unescaped value.
struct ComPortMessage {
  std::uint8_t command = 0;
  Bytes value;
};

// What one Feed() produced.
struct Decoded {
  Bytes data;                            // line bytes, IAC IAC already made one 0xFF
  Bytes answer;                          // negotiation answers to send back, in order
  std::vector<ComPortMessage> messages;  // com-port subnegotiations
};

// The client's half of the stream. The options it wants are binary
// transmission and suppress-go-ahead both ways, and the com-port option on
// its own side; everything else (echo above all: the server would send the
// radio's frames back mixed with our own) is refused. Follows RFC 1143 so
// that no answer is ever sent twice and no negotiation loops.
class Decoder {
 public:
  // The client's opening requests; marks them as asked for.
  Bytes Opening();
  // Consumes n bytes from the server; any split across calls is fine.
  void Feed(const std::uint8_t* in, std::size_t n, Decoded& out);

  // True once the server has agreed to the com-port option.
  bool ComPortAgreed() const { return us_[kOptComPort] == Yes; }

 private:
  enum Q : std::uint8_t { No, WantYes, Yes };
  enum class State : std::uint8_t { Data, Iac, Verb, Sub, SubIac };

  void Negotiate(std::uint8_t verb, std::uint8_t option, Bytes& answer);
  void EndSubnegotiation(Decoded& out);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  Bytes sub_;
  bool subTooLong_ = false;
  Q us_[256] = {};   // options on our side (we WILL)
  Q him_[256] = {};  // options on the server's side (he WILL)
};

// Negotiation answers on their way out. The receiving side queues them
// while it holds its lock and whoever sends next takes them from here
// without waiting, so a server that does not read can never hold up the
// reader. Each Push() is whole commands; one that went out in part must be
// finished before any other byte goes out, or the stream would be cut.
class AnswerQueue {
 public:
  // A handful of answers is all a sane server ever causes; a queue this
  // full means the server keeps asking and does not read the answers.
  static constexpr std::size_t kMaxBytes = 4096;

  // False, and nothing queued, when the answers would not fit.
  bool Push(const Bytes& answers);
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // The bytes to send next (the rest of the oldest Push).
  const std::uint8_t* front() const { return pending_.front().data() + sentOfFront_; }
  std::size_t frontSize() const { return pending_.front().size() - sentOfFront_; }
  // n bytes of front() went out.
  void Sent(std::size_t n);
  // True while the oldest answers went out only in part.
  bool Cut() const { return sentOfFront_ > 0; }
  void Clear();

 private:
  std::deque<Bytes> pending_;
  std::size_t sentOfFront_ = 0;
  std::size_t size_ = 0;
};

// Appends data bytes with every 0xFF doubled.
void AppendEscaped(const std::uint8_t* data, std::size_t n, Bytes& out);
// IAC SB COM-PORT-OPTION command value IAC SE, with the value escaped.
void AppendComPort(std::uint8_t command, const Bytes& value, Bytes& out);
// A 4-byte value in network order, as SET-BAUDRATE carries it.
Bytes BigEndian32(std::uint32_t v);
std::uint32_t ReadBigEndian32(const Bytes& value);

}  // namespace serialcomm::telnet
