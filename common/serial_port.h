// The serial line as both programs use it: open, line state, bytes waiting,
// line errors, read, write, purge, close. A raw 8-bit channel: every byte
// value passes unchanged in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace serialcomm {

enum class Parity : int { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : int { One = 0, OneAndHalf = 1, Two = 2 };

struct LineState {
  int baud = 9600;  // any positive integer, bit/s
  Parity parity = Parity::None;
  int dataBits = 8;  // 5..8
  StopBits stopBits = StopBits::One;
  bool operator==(const LineState&) const = default;
};

// Line-error bits of PortStatus::errors; reading the status clears them.
enum LineError : unsigned {
  kLineOverrun = 1u << 0,
  kLineParity = 1u << 1,  // receive-parity error
  kLineFraming = 1u << 2,
  kLineBreak = 1u << 3,
  kLineHangup = 1u << 4,  // the device went away (e.g. the pty's other end closed)
};

struct PortStatus {
  std::size_t waiting = 0;  // bytes in the input queue
  unsigned errors = 0;      // LineError bits since the last status
};

enum class Purge { Receive, Transmit, Both };

// A failure with the system's error number and its text.
struct SerialError {
  int code = 0;
  std::string text;
};

// Milliseconds the line needs for n bytes with these settings: a start bit,
// the data bits, a parity bit and the stop bits each, rounded up.
long LineTimeMs(std::size_t n, const LineState& state);

// One open line. The real device and the in-process test peers implement it.
class SerialLine {
 public:
  virtual ~SerialLine() = default;
  virtual bool IsOpen() const = 0;
  virtual bool GetLineState(LineState& out, SerialError* err) = 0;
  // A refusal leaves the line as it was and reports the errno.
  virtual bool SetLineState(const LineState& state, SerialError* err) = 0;
  virtual PortStatus Status() = 0;
  // The line errors since the last look, cleared, without touching the
  // received bytes: safe from another thread than the reader's.
  virtual unsigned TakeLineErrors() { return Status().errors; }
  // Reads at most k bytes that are already waiting; never blocks.
  virtual std::size_t Read(std::uint8_t* buf, std::size_t k) = 0;
  // Writes all n bytes in order or reports why not.
  virtual bool Write(const std::uint8_t* data, std::size_t n, SerialError* err) = 0;
  // Writes as many of the n bytes as the line takes now, without waiting:
  // how many it took (0 when its queue is full), or -1 when the line failed.
  // Lines that never wait take all of them.
  virtual long WriteSome(const std::uint8_t* data, std::size_t n, SerialError* err) {
    return Write(data, n, err) ? static_cast<long>(n) : -1;
  }
  // Bytes written but still in the driver's transmit queue.
  virtual std::size_t OutputQueued() { return 0; }
  virtual void Purge(Purge what) = 0;
  // Waits until what was written has left the driver, for at most the line
  // time of what is queued plus marginMs; true when it has. A line that has
  // failed returns false at once. Lines without a queue have nothing to wait for.
  virtual bool DrainOutput(int /*marginMs*/) { return true; }
  // Waits up to timeoutMs for a byte to read: 1 readable, 0 timed out,
  // -1 the line failed (hang-up, device gone, closed).
  virtual int WaitReadable(int timeoutMs) = 0;
  // As WaitReadable, but returns 2 as soon as wakeFd (an eventfd or pipe) is
  // readable, so a watcher can be stopped at once. The default waits in
  // short slices and looks at wakeFd between them.
  virtual int WaitReadableOrWake(int wakeFd, int timeoutMs);
  virtual void Close() = 0;
  // A descriptor to poll for received bytes, or -1 (in-process peers).
  virtual int PollFd() const { return -1; }
};

// Opens a port by its COM number. The real opener goes through the port
// directory; tests hand in-process peers out instead.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  virtual std::unique_ptr<SerialLine> Open(int comNumber, SerialError* err) = 0;
};

}  // namespace serialcomm
