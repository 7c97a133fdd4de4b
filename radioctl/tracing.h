// Every byte both ways on a port, time-stamped, in the traffic log's hex form:
// "12.345678 COM3 <- 55 AA 03 10 00 00 13 ".
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "job.h"
#include "serial_port.h"

namespace radioctl {

class TracingOpener final : public serialcomm::PortOpener {
 public:
  TracingOpener(serialcomm::PortOpener& inner, std::string portName, JobSink& sink,
                std::chrono::steady_clock::time_point start)
      : inner_(inner), portName_(std::move(portName)), sink_(sink), start_(start) {}

  std::unique_ptr<serialcomm::SerialLine> Open(int comNumber,
                                               serialcomm::SerialError* err) override;

  // Why the last open failed.
  const serialcomm::SerialError& lastError() const { return lastError_; }
  // Bytes read from the radio since the last write (any thread).
  std::size_t bytesSinceWrite() const { return sinceWrite_; }
  std::size_t bytesRead() const { return read_; }

  // Past this many bytes read since the last write, a read is counted in
  // the trace but not shown: a flooding peer must not fill the disk.
  static constexpr std::size_t kShownPerWrite = 64 * 1024;

  void Record(const char* direction, const std::uint8_t* data, std::size_t n);
  // Records a read, the part past kShownPerWrite as a count only.
  void RecordRead(const std::uint8_t* data, std::size_t n);
  // Says how many read bytes went unshown since the last write, if any.
  void FlushUnshown();
  void CountWrite() {
    FlushUnshown();
    sinceWrite_ = 0;
  }

 private:
  serialcomm::PortOpener& inner_;
  std::string portName_;
  JobSink& sink_;
  std::chrono::steady_clock::time_point start_;
  serialcomm::SerialError lastError_;
  std::atomic<std::size_t> sinceWrite_{0};
  std::atomic<std::size_t> read_{0};
  std::atomic<std::size_t> unshown_{0};
};

}  // namespace radioctl
