// Reply decoding of the radio's frames: bytes in, what they say out. No
// state is read or changed; the command layer applies the result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Qmcmd.h"

namespace orvcom {

// What one reply frame says.
struct DecodedReply {
  // A frame with a good length and sum: `sent` holds the fields it carries.
  bool frame = false;
  // The step takes it: the identify probe a model up to 16, read step 0 a
  // known model, the other read steps any frame.
  bool accepted = false;
  // Read step 0: the model lets its air rate be set.
  bool airRateSettable = false;
  // The step's fields exactly as sent (identify and step 0: Model, Version;
  // 1: AirRate; 2: Channel; 3: RadioId); the others stay 0.
  TRadioParams sent;
};

// The connect scan's identify probe.
DecodedReply DecodeIdentifyReply(const std::uint8_t* buf, std::size_t n);
// The reply to read step 0..3; any other step gives nothing.
DecodedReply DecodeReadReply(int step, const std::uint8_t* buf, std::size_t n);
// The radio ID as the record keeps it: bytes above 0x99 as 0.
std::array<std::uint8_t, 3> RecordedRadioId(const std::array<std::uint8_t, 3>& sent);

}  // namespace orvcom
