// What happens to a radio's replies on their way to the PC: a wait before
// each, pieces with silence between them, bytes sent behind, and every Nth
// reply lost or damaged. Shared by the in-process wires and the pty program,
// so that a fault means the same on every transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace radiosim {

// One byte of every reply to a command replaced, the sum made good again:
// a radio that sends values its program has no place for.
struct BytePatch {
  std::uint8_t command = 0;  // the reply's byte 3
  std::size_t offset = 0;    // from the 0x55; never the sum
  std::uint8_t value = 0;
};

// "CC:O=VV" (hexadecimal command and value, decimal offset), e.g. "5F:4=07".
bool ParseBytePatch(const std::string& text, BytePatch& out);

struct ReplyFaults {
  int delayMs = 0;                  // from the end of the request to the first reply byte
  int pieces = 1;                   // a reply is sent in this many pieces ...
  std::size_t splitAt = 0;          // ... or, when >0, the first splitAt bytes and then the rest
  int pieceGapMs = 0;               // silence before each further piece
  std::vector<std::uint8_t> extra;  // sent right behind every reply
  int dropEvery = 0;                // every Nth reply is not sent (the radio still acts on it)
  int corruptEvery = 0;             // every Nth reply goes out with its last byte inverted
  std::vector<BytePatch> patches;   // applied before the faults above
};

// A piece of a reply, sent delayMs after the previous piece has gone (the
// first: after the request).
struct ReplyPiece {
  int delayMs = 0;
  std::vector<std::uint8_t> bytes;
};

class FaultInjector {
 public:
  struct Outcome {
    long number = 0;  // of this reply, from 1
    bool dropped = false;
    bool corrupted = false;
    std::vector<ReplyPiece> pieces;  // none when dropped
  };

  // Counts the reply and shapes it as faults say.
  Outcome Apply(const ReplyFaults& faults, std::vector<std::uint8_t> reply);
  long count() const { return count_; }

 private:
  long count_ = 0;
};

}  // namespace radiosim
