// A port with a watcher thread: received bytes are grouped into bursts (a
// burst ends after 100 ms of silence or 500 ms in all), appended to a receive
// buffer under its own lock, and the owner is notified once per burst. A
// burst keeps its first kMaxBurst bytes and the buffer at most kMaxBuffered;
// what a flood brings beyond that is read, dropped, counted and traced.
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
  // As much as a driver queue holds; a reply is far shorter.
  static constexpr std::size_t kMaxBurst = 4096;
  static constexpr std::size_t kMaxBuffered = 16 * kMaxBurst;

  SerialComm();
  explicit SerialComm(Timing timing);
  ~SerialComm();  // Close(500)
  SerialComm(const SerialComm&) = delete;
  SerialComm& operator=(const SerialComm&) = delete;

  void SetNotify(Notify notify);  // takes effect at the next Open

  // Takes an opened line for port n; purges both queues. With watch = false
  // no thread runs and Pump() moves waiting bytes into the buffer (tests in
  // virtual time). An open port is closed first.
  bool Open(int portNumber, std::unique_ptr<SerialLine> line, bool watch, SerialError* err);
  // Stops the watcher within waitMs, purges and closes the line. The watcher
  // never touches the buffer or the owner afterwards; one that has not ended
  // in time is left to finish on its own and closes the line as it ends.
  void Close(int waitMs);

  bool IsOpen() const;
  int PortNumber() const { return port_; }  // kept after Close
  SerialLine* line() { return line_.get(); }

  bool GetLineState(LineState& out, SerialError* err);
  bool SetLineState(const LineState& state, SerialError* err);
  // Clears pending line errors (and aborts transmission if there were any),
  // then writes the whole frame. A closed port reports EBADF.
  bool Write(const std::uint8_t* data, std::size_t n, SerialError* err);

  // Receive buffer, under its lock; kept after Close.
  std::size_t Take(std::uint8_t* dst, std::size_t max);
  std::size_t BufferedSize() const;

  // Without a watcher: moves what is waiting on the line into the buffer,
  // as far as it has room. Returns the number of bytes moved.
  std::size_t Pump();

  // Received bytes dropped since the last Open (a flood); any thread.
  std::uint64_t DroppedBytes() const;

  // True once the line was seen to fail (device gone); cleared by Open. The
  // watcher then ends after one last notification.
  bool LineFailed() const;

 private:
  struct Buffer;   // the received bytes and their lock; outlives a late watcher
  struct Session;  // one open's watcher: run flag, wake descriptor, callback
  static void WatchLoop(Timing timing, int port, std::shared_ptr<SerialLine> line,
                        std::shared_ptr<Buffer> buf, std::shared_ptr<Session> session);

  Timing timing_;
  Notify notify_;
  int port_ = 0;
  std::shared_ptr<SerialLine> line_;
  std::shared_ptr<Buffer> buf_;
  std::shared_ptr<Session> session_;
  std::thread watcher_;
};

}  // namespace serialcomm
