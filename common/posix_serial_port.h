// The serial line on a local tty device. Only the code that opens a device
// by its path needs this; the rest works on SerialLine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "mark_decoder.h"
#include "serial_port.h"

namespace serialcomm {

// A real tty device on POSIX termios.
class PosixSerialPort final : public SerialLine {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Exclusive (TIOCEXCL + flock), O_NOCTTY, raw 8-bit line, both queues purged.
  // On failure nothing stays open.
  bool Open(const std::string& devicePath, SerialError* err);
  int fd() const { return fd_; }

  bool IsOpen() const override { return fd_ >= 0; }
  bool GetLineState(LineState& out, SerialError* err) override;
  bool SetLineState(const LineState& state, SerialError* err) override;
  PortStatus Status() override;
  unsigned TakeLineErrors() override;
  std::size_t Read(std::uint8_t* buf, std::size_t k) override;
  bool Write(const std::uint8_t* data, std::size_t n, SerialError* err) override;
  long WriteSome(const std::uint8_t* data, std::size_t n, SerialError* err) override;
  std::size_t OutputQueued() override;
  void Purge(serialcomm::Purge what) override;
  bool DrainOutput(int marginMs) override;
  int WaitReadable(int timeoutMs) override;
  int WaitReadableOrWake(int wakeFd, int timeoutMs) override;
  int PollFd() const override { return fd_; }
  // Releases the exclusive claim and the lock on every path.
  void Close() override;

 private:
  int WaitFor(int wakeFd, int timeoutMs);
  // Moves bytes from the driver into the decoded input until it holds
  // `want` bytes or the driver has no more. Call with inMutex_ held.
  void Fill(std::size_t want);
  std::size_t Available() const { return in_.size() - inHead_; }
  // Error bits from the driver's counters since the last look; marks seen
  // in the data count as a parity error when the counters say nothing.
  unsigned CollectErrors();
  // The counters' part of that, which also keeps them for the next look
  // (0 the first time and without counters).
  unsigned CounterErrors();
  void ReadMarkSetting();

  int fd_ = -1;
  // Received bytes already taken from the driver and decoded; with error
  // marks on, Status() decodes what is waiting so its count is exact.
  std::mutex inMutex_;
  std::vector<std::uint8_t> in_;
  std::size_t inHead_ = 0;
  MarkDecoder decoder_;
  bool marks_ = false;  // PARMRK is on: the driver's bytes carry marks
  // Driver error counters at the last Status(), for the error mask.
  int lastFrame_ = 0, lastOverrun_ = 0, lastParity_ = 0, lastBrk_ = 0, lastBufOverrun_ = 0;
  bool countersKnown_ = false;
  // Set by the watcher thread, read by the owner.
  std::atomic<bool> hungUp_{false};
  // A pty keeps neither parity nor a character size other than 8: what the
  // caller last set is reported for those fields instead.
  LineState lastSet_;
  bool parityNotHeld_ = false;
};

}  // namespace serialcomm
