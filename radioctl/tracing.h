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

  void Record(const char* direction, const std::uint8_t* data, std::size_t n);
  void CountWrite() { sinceWrite_ = 0; }
  void CountRead(std::size_t n) {
    sinceWrite_ += n;
    read_ += n;
  }

 private:
  serialcomm::PortOpener& inner_;
  std::string portName_;
  JobSink& sink_;
  std::chrono::steady_clock::time_point start_;
  serialcomm::SerialError lastError_;
  std::atomic<std::size_t> sinceWrite_{0};
  std::atomic<std::size_t> read_{0};
};

}  // namespace radioctl
