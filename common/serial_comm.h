// A port with a watcher thread: received bytes are grouped into bursts (a
// burst ends after 100 ms of silence or 500 ms in all), appended to a receive
// buffer under its own lock, and the owner is notified once per burst.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "serial_port.h"

namespace serialcomm {

class SerialComm {
 public:
  // Called on the watcher thread once per burst with the port number; must
  // only post (e.g. QMetaObject::invokeMethod with a queued connection).
  using Notify = std::function<void(int port)>;

  struct Timing {
    int silenceMs = 100;
    int burstMs = 500;
  };

  SerialComm() = default;
  explicit SerialComm(Timing timing) : timing_(timing) {}
  ~SerialComm();
  SerialComm(const SerialComm&) = delete;
  SerialComm& operator=(const SerialComm&) = delete;

  void SetNotify(Notify notify);  // only while closed

  // Takes an opened line for port n; purges both queues. With watch = false
  // no thread runs and Pump() moves waiting bytes into the buffer (tests in
  // virtual time).
  bool Open(int portNumber, std::unique_ptr<SerialLine> line, bool watch, SerialError* err);
  // Stops the watcher within waitMs and closes the line. The watcher never
  // touches the buffer, the line or the owner afterwards.
  void Close(int waitMs);

  bool IsOpen() const;
  int PortNumber() const { return port_; }  // kept after Close
  SerialLine* line() { return line_.get(); }

  bool GetLineState(LineState& out, SerialError* err);
  bool SetLineState(const LineState& state, SerialError* err);
  // Clears pending line errors, then writes the whole frame.
  bool Write(const std::uint8_t* data, std::size_t n, SerialError* err);

  // Receive buffer, under its lock.
  std::size_t Take(std::uint8_t* dst, std::size_t max);
  std::size_t BufferedSize() const;

  // Without a watcher: moves what is waiting on the line into the buffer.
  // Returns the number of bytes moved.
  std::size_t Pump();

  // True once the watcher saw the line fail (device gone); cleared by Open.
  bool LineFailed() const { return lineFailed_.load(); }

 private:
  void WatchLoop(std::shared_ptr<SerialLine> line, std::shared_ptr<std::atomic<bool>> run);

  Timing timing_;
  Notify notify_;
  int port_ = 0;
  std::shared_ptr<SerialLine> line_;
  mutable std::mutex bufMutex_;
  std::deque<std::uint8_t> buffer_;
  std::thread watcher_;
  std::shared_ptr<std::atomic<bool>> run_;
  std::atomic<bool> lineFailed_{false};
};

}  // namespace serialcomm
