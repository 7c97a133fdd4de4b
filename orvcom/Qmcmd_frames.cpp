// Request frames, reply decoding and the parameter record.
#include "Qmcmd_frames.h"

#include <algorithm>

#include "Qmcmd.h"
#include "radio_frame.h"

namespace orvcom {

// Builds the request frames for the exchange steps, decodes the replies and moves the parameters
// between the radio's bytes and the window's controls. A read reply is checked and decoded into a
// DecodedReply, stored by ParseReadReply in both records, and put on screen by ShowRadioParams
// once the last step is in. A write goes the other way: BuildWriteRequest takes each value from
// its control when that step is sent. Steps run from 0 to 3 in both directions but in different
// orders, so a step number means nothing without knowing which exchange is running.
TRadioParams RadioParams;
// The bytes as the radio sent them. RadioParams can differ: RecordedRadioId zeroes some ID bytes,
// and ShowRadioParams replaces a channel or air rate that is out of range.
TRadioParams RadioParamsSent;

// The third byte counts the bytes between itself and the closing sum, and the sum starts at that
// count: 0x03 + 0x27 + 0x00 + 0x00 = 0x2A. A changed byte needs a new sum, since these frames go
// out exactly as they stand.
const std::array<std::array<std::uint8_t, 7>, kReadSteps> ReadRequests = {{
    {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A},  // identify
    {0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26},  // air rate
    {0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27},  // channel
    {0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29},  // radio ID
}};

// The rows follow the case numbers in BuildWriteRequest. The third byte sets the frame's size in
// MakeWriteFrame, and the data overwrites the fifth byte except in the air-rate row.
const std::array<std::array<std::uint8_t, 5>, kWriteSteps> WriteTemplates = {{
    {0x55, 0xAA, 0x04, 0x20, 0x05},  // air rate (selector 5)
    {0x55, 0xAA, 0x05, 0x32, 0x00},  // radio ID
    {0x55, 0xAA, 0x06, 0x07, 0x00},  // channel
    {0x55, 0xAA, 0x03, 0x28, 0x00},  // serial mode
}};

// TakeStepReply leaves the bytes in the port until this many wait, so a reply that is still
// arriving is not judged too early.
const std::array<int, kReadSteps> ReadReplyMinimum = {8, 7, 7, 9};

// All four write steps are checked against this same reply.
const std::array<std::uint8_t, kWriteAckLength> WriteAck = {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};

Bytes BuildReadRequest(int step) {
  if (step < 0 || step >= kReadSteps) return {};
  return Bytes(ReadRequests[step].begin(), ReadRequests[step].end());
}

Bytes MakeWriteFrame(int step, const std::vector<std::uint8_t>& data) {
  if (step < 0 || step >= kWriteSteps) return {};
  // Zeroed, so the channel write's three unused bytes go out as zeros.
  std::array<std::uint8_t, 16> work{};
  std::copy(WriteTemplates[step].begin(), WriteTemplates[step].end(), work.begin());
  const std::size_t L = work[2];
  const std::size_t first = step == 0 ? 5 : 4;  // the air-rate value sits behind its selector
  // The bound keeps data inside the frame whatever its length. For the radio ID L is 5, so bytes
  // 4, 5 and 6 are filled and byte 7 stays zero.
  for (std::size_t i = 0; i < data.size() && first + i < L + 2; ++i) work[first + i] = data[i];
  radioframe::AppendFrameSum(work.data());
  // The size is two header bytes, the count, L bytes and the sum: 9 for the radio ID, where L is
  // 5.
  return Bytes(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(L + 4));
}

Bytes BuildWriteRequest(int step) {
  QmcmdView& v = Qmview();
  switch (step) {
    case 0: {
      const int index = v.ItemIndex(QmCtl::ComboAirBaud);
      // An index over 5 goes out as 1, the same substitute ShowRadioParams uses.
      return MakeWriteFrame(0, {static_cast<std::uint8_t>(index > 5 ? 1 : index)});
    }
    case 1: {
      // The field is hidden, so it holds what the last read showed. An ID
      // that is no decimal number shows as other digits (0x1A as "110",
      // 0x9A as "00"); written back they would give the radio an ID nobody
      // chose, so the radio's own bytes go back instead.
      const std::string text = v.Text(QmCtl::EditID);
      const auto& sent = RadioParamsSent.RadioId;
      // True when both halves of each byte are at most 9, so that the ID survives the trip to text
      // and back.
      const bool decimal = std::all_of(sent.begin(), sent.end(), [](std::uint8_t b) {
        return (b >> 4) <= 9 && (b & 0x0F) <= 9;
      });
      // The field shows the recorded form, so that is what the text is compared with. Sent bytes
      // 9A 12 34 are recorded as 00 12 34 and shown as "001234"; if the field still holds that, 9A
      // 12 34 goes back. Any other text is encoded as it stands.
      if (!decimal && text == RadioIdToText(RadioParams.RadioId))
        return MakeWriteFrame(1, {sent[0], sent[1], sent[2]});
      const auto id = TextToRadioId(text);
      return MakeWriteFrame(1, {id[0], id[1], id[2]});
    }
    case 2: {
      const int index = v.ItemIndex(QmCtl::ComboChnn);
      // List items count from 0 and channels from 1, so item 11 goes out as channel 12;
      // ShowRadioParams subtracts the 1 again.
      return MakeWriteFrame(2, {static_cast<std::uint8_t>(index > 128 ? 1 : index + 1)});
    }
    case 3:
      return MakeWriteFrame(3, {SerialModeByte(v.ItemIndex(QmCtl::ComboRadioSerBaud),
                                               v.ItemIndex(QmCtl::ComboRadioParity))});
    default:
      return {};
  }
}

// Keeps "a valid frame came" apart from "the model is accepted", because CheckIdentifyReply
// records the model even when it refuses it. The scan takes any model up to 16, while step 0 of
// the read accepts only 1, 2, 3, 10 and 16.
DecodedReply DecodeIdentifyReply(const std::uint8_t* buf, std::size_t n) {
  DecodedReply r;
  if (!radioframe::IsValidFrame(buf, n, 0x55, 0xAA)) return r;
  r.frame = true;
  r.sent.Model = buf[4];
  r.sent.Version = buf[5];
  r.accepted = r.sent.Model <= 16;
  return r;
}

// Works on the bytes alone and touches neither the records nor the window; ParseReadReply does
// both with the result.
DecodedReply DecodeReadReply(int step, const std::uint8_t* buf, std::size_t n) {
  DecodedReply r;
  if (step < 0 || step >= kReadSteps || !radioframe::IsValidFrame(buf, n, 0x55, 0xAA)) return r;
  r.frame = true;
  r.accepted = true;
  switch (step) {
    case 0: {
      r.sent.Model = buf[4];
      r.sent.Version = buf[5];
      const std::uint8_t model = r.sent.Model;
      r.airRateSettable = model == 1 || model == 2 || model == 3 || model == 16;
      // Model 10 is accepted although its air rate does not count as settable.
      r.accepted = r.airRateSettable || model == 10;
      break;
    }
    case 1:
      r.sent.AirRate = buf[4];
      break;
    case 2:
      r.sent.Channel = buf[4];
      break;
    // Only step 3 gets here, as the range check above has turned away the rest.
    default:
      for (int i = 0; i < 3; ++i) r.sent.RadioId[i] = buf[4 + i];
      break;
  }
  return r;
}

std::array<std::uint8_t, 3> RecordedRadioId(const std::array<std::uint8_t, 3>& sent) {
  std::array<std::uint8_t, 3> id{};
  // The whole byte is compared, not its halves: 0x9A becomes 0, but 0x1A is below 0x99 and stays.
  for (int i = 0; i < 3; ++i) id[i] = sent[i] > 0x99 ? 0 : sent[i];
  return id;
}

bool CheckIdentifyReply(const std::uint8_t* buf, std::size_t n) {
  const DecodedReply r = DecodeIdentifyReply(buf, n);
  if (!r.frame) return false;
  // Kept even when the probe fails.
  RadioParams.Model = r.sent.Model;
  RadioParams.Version = r.sent.Version;
  if (!r.accepted) return false;
  // Step 0 of the read copies this panel into EditModelVer, so the scan has to succeed before a
  // read.
  Qmview().SetPanelText(0, ModelVersionText(RadioParams.Version));
  return true;
}

// False makes OnReadReply report a failure, which ends the read. A refused model has been stored
// in both records by then.
bool ParseReadReply(int step, const std::uint8_t* buf, std::size_t n) {
  const DecodedReply r = DecodeReadReply(step, buf, n);
  if (!r.frame) return false;
  QmcmdView& v = Qmview();
  switch (step) {
    case 0:
      RadioParams.Model = RadioParamsSent.Model = r.sent.Model;
      RadioParams.Version = RadioParamsSent.Version = r.sent.Version;
      if (r.accepted) v.SetText(QmCtl::EditModelVer, v.PanelText(0));
      // For other models the box is left as it was, not disabled.
      if (r.airRateSettable) v.SetEnabled(QmCtl::ComboAirBaud, true);
      break;
    case 1:
      RadioParams.AirRate = RadioParamsSent.AirRate = r.sent.AirRate;
      break;
    case 2:
      RadioParams.Channel = RadioParamsSent.Channel = r.sent.Channel;
      break;
    default:
      RadioParamsSent.RadioId = r.sent.RadioId;
      RadioParams.RadioId = RecordedRadioId(r.sent.RadioId);
      break;
  }
  return r.accepted;
}

bool IsWriteAck(const std::uint8_t* buf, std::size_t n) {
  // The length is tested first so that the comparison stays inside the buffer. Bytes behind the
  // acknowledgement are ignored.
  return n >= WriteAck.size() && std::equal(WriteAck.begin(), WriteAck.end(), buf);
}

void ShowRadioParams() {
  QmcmdView& v = Qmview();
  // The record itself is corrected, not just the display. A channel of 0 passes and gives item -1,
  // which clears the selection.
  if (RadioParams.Channel > 128) RadioParams.Channel = 1;
  v.SetItemIndex(QmCtl::ComboChnn, RadioParams.Channel - 1);
  if (RadioParams.AirRate > 5) RadioParams.AirRate = 1;
  v.SetItemIndex(QmCtl::ComboAirBaud, RadioParams.AirRate);
  // No read step asks for the serial settings, so these boxes show the ones the port reached the
  // radio with. After a write, OnWriteReply compares the boxes with the same two indexes to decide
  // whether the port must change.
  v.SetItemIndex(QmCtl::ComboRadioSerBaud, BaudIndex);
  v.SetItemIndex(QmCtl::ComboRadioParity, ParityIndex);
  v.SetText(QmCtl::EditID, "");
  v.SetText(QmCtl::EditID, RadioIdToText(RadioParams.RadioId));
}

// The high half is the major number and the low half the minor: 0x23 gives "ORVCOM2.3".
std::string ModelVersionText(std::uint8_t version) {
  return "ORVCOM" + std::to_string(version >> 4) + "." + std::to_string(version & 0x0F);
}

// Each half byte is printed as a decimal number, so 12 34 56 gives "123456". A half above 9 takes
// two characters and makes the text longer than six.
std::string RadioIdToText(const std::array<std::uint8_t, 3>& id) {
  std::string text;
  for (std::uint8_t b : id) text += std::to_string(b >> 4) + std::to_string(b & 0x0F);
  return text;
}

std::array<std::uint8_t, 3> TextToRadioId(const std::string& text) {
  // A short ID keeps its value: "123" is radio 000123.
  std::string digits = text.substr(0, 6);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  std::array<std::uint8_t, 3> id{};
  for (int i = 0; i < 3; ++i) {
    const int hi = static_cast<unsigned char>(digits[2 * i]) - 0x30;
    const int lo = static_cast<unsigned char>(digits[2 * i + 1]) - 0x30;
    // Packs two digits into one byte, the first in the high half: '4' and '5' give 0x45. "123" is
    // padded to "000123" and ends as 00 01 23.
    id[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return id;
}

// Adds the parity code to the rate index in one byte: rate item 3 with parity item 2 gives 0x33. A
// rate item over 5 counts as 1, and a parity item other than 1 or 2 adds nothing.
std::uint8_t SerialModeByte(int baudItem, int parityItem) {
  const int baud = baudItem > 5 ? 1 : baudItem;
  const int code = parityItem == 1 ? 0x20 : parityItem == 2 ? 0x30 : 0x00;
  return static_cast<std::uint8_t>(baud + code);
}

}  // namespace orvcom
