// An in-process serial line with the UHF radio at its far end, in virtual
// time. What the PC writes reaches the radio only while the PC's baud rate
// and parity equal the radio's, and a reply reaches the PC only while they
// still match when it arrives. A reply (or each piece of it) arrives whole.
#pragma once

#include <cstdint>
#include <vector>

#include "reply_faults.h"
#include "uhf_radio.h"
#include "wire.h"

namespace radiosim {

class LoopbackWire final : public Wire {
 public:
  explicit LoopbackWire(UhfState state = {});

  UhfRadio& radio();
  ReplyFaults& faults();

  // Bytes put straight into the PC's input queue at time Now() + afterMs.
  void InjectToPc(std::vector<std::uint8_t> bytes, int afterMs = 0);

  struct Core;

 private:
  Core& uhf() const;
};

}  // namespace radiosim
