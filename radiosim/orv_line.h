// An in-process serial line with the ORVCOM transceiver at its far end, in
// virtual time. Every byte takes its character time at the line's baud rate
// (start, 8 data, parity, stop bits). The radio hears the PC only at its own
// baud rate and parity; a reply reaches the PC only while the PC's baud rate
// still matches when each byte arrives. A parity mismatch arrives as a real
// UART delivers it: the bytes with the receive-parity error raised (or, with
// the PC's parity off, a framing error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "orv_radio.h"
#include "serial_port.h"

namespace radiosim {

// One write of the PC, as the wire saw it.
struct OrvWireWrite {
  OrvBytes bytes;
  serialcomm::LineState pcLine;
  long long atMs = 0;
  bool heard = false;  // reached the radio
};

class OrvWire {
 public:
  explicit OrvWire(OrvSettings settings = {}, OrvReplyOptions options = {});
  ~OrvWire();
  OrvWire(const OrvWire&) = delete;
  OrvWire& operator=(const OrvWire&) = delete;

  OrvRadio& radio();

  // Virtual time in ms; bytes arrive as their time comes.
  void Advance(int ms);
  long long Now() const;
  // Bytes that have reached the PC's input so far (what a poll would see).
  long long Delivered() const;

  // The PC's end; one at a time (a second open fails with EBUSY).
  std::unique_ptr<serialcomm::SerialLine> OpenPcLine(serialcomm::SerialError* err);
  bool PcOpen() const;
  serialcomm::LineState PcLine() const;
  // While set, the PC end refuses new line settings (EINVAL).
  void SetRefuseLineState(bool refuse);
  // Off (the default): a request under a wrong parity is not understood and
  // the radio stays silent. On: the radio answers whenever the baud rate
  // matches, and the PC gets the reply with line errors.
  void SetAnswerWrongParity(bool answer);

  // Bytes the radio sends on its own, starting afterMs from now.
  void SendFromRadio(const OrvBytes& bytes, int afterMs = 0);

  std::vector<OrvWireWrite> Writes() const;
  void ClearWrites();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// Hands out the PC end of wires by COM number.
class OrvOpener final : public serialcomm::PortOpener {
 public:
  void Attach(int comNumber, OrvWire& wire) { wires_[comNumber] = &wire; }
  void Detach(int comNumber) { wires_.erase(comNumber); }
  std::unique_ptr<serialcomm::SerialLine> Open(int comNumber,
                                               serialcomm::SerialError* err) override;
  // COM numbers asked for, in order.
  const std::vector<int>& tried() const { return tried_; }

 private:
  std::map<int, OrvWire*> wires_;
  std::vector<int> tried_;
};

// Character time in microseconds: start, 8 data, optional parity, stop bits.
long long OrvCharMicros(const serialcomm::LineState& line);

}  // namespace radiosim
