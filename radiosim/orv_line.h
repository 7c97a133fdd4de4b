// An in-process serial line with the ORVCOM transceiver at its far end, in
// virtual time. Every byte takes its character time at the line's baud rate
// (start, 8 data, parity, stop bits). The radio hears the PC only at its own
// baud rate and parity; a reply reaches the PC only while the PC's baud rate
// still matches when each byte arrives. A parity mismatch arrives as a real
// UART delivers it: the bytes with the receive-parity error raised (or, with
// the PC's parity off, a framing error).
#pragma once

#include "orv_radio.h"
#include "wire.h"

namespace radiosim {

class OrvWire final : public Wire {
 public:
  explicit OrvWire(OrvSettings settings = {}, OrvReplyOptions options = {});

  OrvRadio& radio();

  // Off (the default): a request under a wrong parity is not understood and
  // the radio stays silent. On: the radio answers whenever the baud rate
  // matches, and the PC gets the reply with line errors.
  void SetAnswerWrongParity(bool answer);

  // Bytes the radio sends on its own, starting afterMs from now.
  void SendFromRadio(const OrvBytes& bytes, int afterMs = 0);

  struct Core;

 private:
  Core& orv() const;
};

}  // namespace radiosim
