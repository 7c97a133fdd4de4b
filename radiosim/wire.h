// An in-process serial line in virtual time with a simulated radio at its far
// end: the PC's end (a SerialLine), the line settings of both sides, what the
// PC wrote, and the bytes on their way to the PC. The radio hears the PC only
// under its own line settings, and a byte reaches the PC only while the PC's
// baud rate still matches when it arrives. Each radio's wire says what its
// radio hears and how the replies travel.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "serial_port.h"

namespace radiosim {

// One write of the PC, as the wire saw it.
struct WireWrite {
  std::vector<std::uint8_t> bytes;
  serialcomm::LineState pcLine;
  long long atMs = 0;
  bool heard = false;  // reached the radio
};

// Character time in microseconds: start, data, optional parity, stop bits.
long long CharMicros(const serialcomm::LineState& line);

// What the wire and its PC end share; the radio's wire derives from it. All
// members are used with mu held.
class WireCore {
 public:
  struct Kind {
    // Each byte takes its character time at the line's baud rate; else a
    // piece of a reply arrives whole.
    bool characterTimes = false;
    // A byte sent under another parity arrives with the receive error raised
    // (as a UART delivers it); else it is lost.
    bool flagWrongParity = false;
    // A read waits in real time for bytes (the reader is a thread beside the
    // one that advances time); else it returns at once (the reader polls).
    bool readerWaits = false;
  };

  explicit WireCore(Kind kind) : kind(kind) {}
  virtual ~WireCore() = default;

  // The radio's line settings now.
  virtual serialcomm::LineState RadioLine() const = 0;
  // Bytes of the PC that the radio heard, the last one in at endUs, while
  // the radio's line was radioLine.
  virtual void Hear(const std::uint8_t* data, std::size_t n, long long endUs,
                    const serialcomm::LineState& radioLine) = 0;

  // Puts bytes on their way to the PC, sent under line from startUs on, and
  // runs after once they have arrived (or been lost). checkLine off: they
  // arrive whatever the PC's settings. Returns when the last byte arrives.
  long long Send(std::vector<std::uint8_t> bytes, long long startUs,
                 const serialcomm::LineState& line, std::function<void()> after = {},
                 bool checkLine = true);
  // Delivers everything due by nowUs, in order of arrival.
  void DeliverDue();

  const Kind kind;
  mutable std::mutex mu;
  std::condition_variable cv;
  long long nowUs = 0;
  std::deque<std::uint8_t> input;  // the PC's input queue
  unsigned errors = 0;             // line errors not yet seen by the PC
  long long delivered = 0;         // bytes that reached the PC's input
  bool pcOpen = false;
  serialcomm::LineState pcLine{};
  bool refuseLineState = false;
  bool failWrites = false;
  // The radio answers a request under another parity when the baud rate matches.
  bool answerWrongParity = false;
  std::vector<WireWrite> writes;

 private:
  struct Delivery {
    std::vector<std::uint8_t> bytes;
    serialcomm::LineState sentWith;
    bool checkLine = true;
    std::function<void()> after;
  };
  std::multimap<long long, Delivery> pending_;  // by arrival time, then order sent
};

// The part of a radio's wire that does not depend on the radio.
class Wire {
 public:
  virtual ~Wire() = default;
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  // Virtual time in ms; delivers everything that falls due.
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
  // While set, PC writes fail (EIO).
  void SetFailWrites(bool fail);

  std::vector<WireWrite> Writes() const;
  void ClearWrites();

 protected:
  explicit Wire(std::shared_ptr<WireCore> core) : core_(std::move(core)) {}
  WireCore& core() const { return *core_; }

 private:
  // Shared with the PC end, which may outlive the wire.
  std::shared_ptr<WireCore> core_;
};

// Hands out the PC end of wires by COM number.
class WireOpener final : public serialcomm::PortOpener {
 public:
  void Attach(int comNumber, Wire& wire) { wires_[comNumber] = &wire; }
  void Detach(int comNumber) { wires_.erase(comNumber); }
  std::unique_ptr<serialcomm::SerialLine> Open(int comNumber,
                                               serialcomm::SerialError* err) override;
  // COM numbers asked for, in order.
  const std::vector<int>& tried() const { return tried_; }

 private:
  std::map<int, Wire*> wires_;
  std::vector<int> tried_;
};

}  // namespace radiosim
