/*
 * Wraps an opener of serial lines so that the bytes passing through reach a sink as hex, with
 * time, port and direction. Open hands out a line that forwards calls to the real one and reports
 * reads and writes back to the opener, which keeps the counts. Bytes read beyond kShownPerWrite
 * are only counted, and closing the line sums them up in one entry.
 */
#include "tracing.h"

#include <algorithm>
#include <cstdio>

#include "radio_frame.h"

namespace radioctl {

namespace {

// Forwards everything and records what passes.
class TracingLine final : public serialcomm::SerialLine {
 public:
  TracingLine(std::unique_ptr<serialcomm::SerialLine> inner, TracingOpener& tracer)
      : inner_(std::move(inner)), tracer_(tracer) {}

  bool IsOpen() const override { return inner_->IsOpen(); }
  bool GetLineState(serialcomm::LineState& out, serialcomm::SerialError* err) override {
    return inner_->GetLineState(out, err);
  }
  bool SetLineState(const serialcomm::LineState& state, serialcomm::SerialError* err) override {
    return inner_->SetLineState(state, err);
  }
  serialcomm::PortStatus Status() override { return inner_->Status(); }
  std::size_t Read(std::uint8_t* buf, std::size_t k) override {
    const std::size_t n = inner_->Read(buf, k);
    if (n > 0) tracer_.RecordRead(buf, n);
    return n;
  }
  bool Write(const std::uint8_t* data, std::size_t n, serialcomm::SerialError* err) override {
    // Comes before the write itself, so that an answer read on another thread cannot get ahead of
    // it.
    tracer_.CountWrite();
    const bool ok = inner_->Write(data, n, err);
    // "<-!" marks a failed write; the bytes shown are those asked for, not those sent.
    tracer_.Record(ok ? "<-" : "<-!", data, n);
    return ok;
  }
  void Purge(serialcomm::Purge what) override { inner_->Purge(what); }
  int WaitReadable(int timeoutMs) override { return inner_->WaitReadable(timeoutMs); }
  int WaitReadableOrWake(int wakeFd, int timeoutMs) override {
    return inner_->WaitReadableOrWake(wakeFd, timeoutMs);
  }
  int PollFd() const override { return inner_->PollFd(); }
  void Close() override {
    inner_->Close();
    tracer_.FlushUnshown();
  }

 private:
  std::unique_ptr<serialcomm::SerialLine> inner_;
  // Must outlive this line, as Read, Write and Close call it.
  TracingOpener& tracer_;
};

}  // namespace

std::unique_ptr<serialcomm::SerialLine> TracingOpener::Open(int comNumber,
                                                            serialcomm::SerialError* err) {
  // A local error, so that lastError_ can be set even when the caller passes no err.
  serialcomm::SerialError e;
  auto line = inner_.Open(comNumber, &e);
  if (err) *err = e;
  // A line that did not open goes back unwrapped.
  if (!line || !line->IsOpen()) {
    lastError_ = e;
    return line;
  }
  return std::make_unique<TracingLine>(std::move(line), *this);
}

void TracingOpener::RecordRead(const std::uint8_t* data, std::size_t n) {
  // Returns the count before this read. With a limit of 100, 90 bytes before and 30 new, 10 are
  // shown and 20 counted as unshown.
  const std::size_t before = sinceWrite_.fetch_add(n);
  read_ += n;
  const std::size_t shown = before >= kShownPerWrite ? 0 : std::min(n, kShownPerWrite - before);
  if (shown > 0) Record("->", data, shown);
  if (shown < n) unshown_ += n - shown;
}

void TracingOpener::FlushUnshown() {
  // Takes and clears the count in one step, so bytes added meanwhile are kept for the next call.
  const std::size_t n = unshown_.exchange(0);
  if (n == 0) return;
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char line[160];
  std::snprintf(line, sizeof line,
                "%.6f %s -> %zu more bytes read, not shown (%zu are shown per write)", t,
                portName_.c_str(), n, kShownPerWrite);
  sink_.Trace(line);
}

void TracingOpener::Record(const char* direction, const std::uint8_t* data, std::size_t n) {
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Long reads in pieces, so that every trace line stays short.
  for (std::size_t off = 0; off < n; off += 256) {
    // 600 bytes come out as lines of 256, 256 and 88, all with the time taken above.
    const std::size_t len = n - off < 256 ? n - off : 256;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", t);
    sink_.Trace(stamp + portName_ + " " + direction + " " +
                radioframe::BytesToHex(data + off, len));
  }
}

}  // namespace radioctl
