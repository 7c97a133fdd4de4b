// An in-process serial line with the UHF radio at its far end, in virtual
// time. It carries the line settings: what the PC writes reaches the radio
// only while the PC's baud rate and parity equal the radio's, and a reply
// reaches the PC only while they still match when it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "serial_port.h"
#include "uhf_radio.h"

namespace radiosim {

// What happens to the radio's replies on their way back.
struct ReplyFaults {
  int delayMs = 0;          // from the request to the first reply byte
  std::size_t splitAt = 0;  // >0: first splitAt bytes, then the rest after splitGapMs
  int splitGapMs = 0;
  int dropEvery = 0;     // every Nth reply is lost (the radio still acts on it)
  int corruptEvery = 0;  // every Nth reply arrives with its last byte inverted
};

// One write of the PC, as the wire saw it.
struct WireWrite {
  std::vector<std::uint8_t> bytes;
  serialcomm::LineState pcLine;
  bool heard = false;  // reached the radio
};

class LoopbackWire {
 public:
  explicit LoopbackWire(UhfState state = {});
  ~LoopbackWire();
  LoopbackWire(const LoopbackWire&) = delete;
  LoopbackWire& operator=(const LoopbackWire&) = delete;

  UhfRadio& radio();
  ReplyFaults& faults();

  // Virtual time in ms; delivers everything that falls due.
  void Advance(int ms);
  long long Now() const;

  // The PC's end; one at a time (a second open fails with EBUSY).
  std::unique_ptr<serialcomm::SerialLine> OpenPcLine(serialcomm::SerialError* err);
  bool PcOpen() const;
  serialcomm::LineState PcLine() const;
  // While set, the PC end refuses new line settings (EINVAL).
  void SetRefuseLineState(bool refuse);
  // While set, PC writes fail (EIO).
  void SetFailWrites(bool fail);

  // Bytes put straight into the PC's input queue at time Now() + afterMs.
  void InjectToPc(std::vector<std::uint8_t> bytes, int afterMs = 0);

  std::vector<WireWrite> Writes() const;
  void ClearWrites();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// Hands out the PC end of loopback wires by COM number.
class LoopbackOpener final : public serialcomm::PortOpener {
 public:
  void Attach(int comNumber, LoopbackWire& wire) { wires_[comNumber] = &wire; }
  std::unique_ptr<serialcomm::SerialLine> Open(int comNumber,
                                               serialcomm::SerialError* err) override;

 private:
  std::map<int, LoopbackWire*> wires_;
};

}  // namespace radiosim
