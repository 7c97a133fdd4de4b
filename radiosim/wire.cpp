/*
 * Carries bytes between a PC handle and a simulated radio on a clock that moves only through
 * Advance. Wire and PcEnd share one WireCore and lock its mutex for each access. A PC write is
 * compared with the radio's settings and, if heard, handed to Hear; bytes queued with Send wait in
 * order of arrival until DeliverDue moves them to the PC's input. Status, Read, Write, Purge and
 * WaitReadable call DeliverDue first, so they act on the line as it is now.
 */
#include "wire.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace radiosim {

namespace {

void SetError(serialcomm::SerialError* err, int code) {
  if (err) {
    err->code = code;
    err->text = std::strerror(code);
  }
}

// The open_ flag belongs to this handle and pcOpen to the wire. open_ only goes from true to
// false, so a closed handle stays closed even when the wire has handed out a new one.
class PcEnd final : public serialcomm::SerialLine {
 public:
  explicit PcEnd(std::shared_ptr<WireCore> core) : core_(std::move(core)) {}
  ~PcEnd() override { Close(); }

  bool IsOpen() const override {
    std::lock_guard lock(core_->mu);
    return open_;
  }

  bool GetLineState(serialcomm::LineState& out, serialcomm::SerialError* err) override {
    std::lock_guard lock(core_->mu);
    if (!open_) {
      SetError(err, EBADF);
      return false;
    }
    out = core_->pcLine;
    return true;
  }

  bool SetLineState(const serialcomm::LineState& state, serialcomm::SerialError* err) override {
    std::lock_guard lock(core_->mu);
    if (!open_) {
      SetError(err, EBADF);
      return false;
    }
    // A refused change leaves the old settings in force. Requiring a positive baud rate also keeps
    // CharMicros off its fallback value.
    if (core_->refuseLineState || state.baud <= 0 || state.dataBits < 5 || state.dataBits > 8) {
      SetError(err, EINVAL);
      return false;
    }
    core_->pcLine = state;
    return true;
  }

  serialcomm::PortStatus Status() override {
    std::lock_guard lock(core_->mu);
    if (!open_) return {};
    core_->DeliverDue();
    const serialcomm::PortStatus s{core_->input.size(), core_->errors};
    // Errors are reported once: the next Status starts from none. The input count stays until the
    // bytes are read or purged.
    core_->errors = 0;
    return s;
  }

  std::size_t Read(std::uint8_t* buf, std::size_t k) override {
    std::lock_guard lock(core_->mu);
    if (!open_) return 0;
    core_->DeliverDue();
    std::size_t n = 0;
    while (n < k && !core_->input.empty()) {
      buf[n++] = core_->input.front();
      core_->input.pop_front();
    }
    return n;
  }

  bool Write(const std::uint8_t* data, std::size_t n, serialcomm::SerialError* err) override {
    std::lock_guard lock(core_->mu);
    WireCore& c = *core_;
    if (!open_) {
      SetError(err, EBADF);
      return false;
    }
    if (c.failWrites) {
      SetError(err, EIO);
      return false;
    }
    // Callbacks due by now may change the radio's settings, so they have to run before those are
    // compared below.
    c.DeliverDue();
    // The radio's line as it was when it heard the request: a write of the
    // serial settings is acknowledged before the radio switches.
    const serialcomm::LineState radioLine = c.RadioLine();
    // Only baud rate and parity decide; differing data or stop bits do not keep the radio from
    // hearing.
    const bool heard = c.pcLine.baud == radioLine.baud &&
                       (c.pcLine.parity == radioLine.parity || c.answerWrongParity);
    // An unheard write is recorded too and still succeeds, as a sender on a serial line cannot
    // tell whether anyone listened.
    c.writes.push_back({{data, data + n}, c.pcLine, c.nowUs / 1000, heard});
    if (heard) {
      // The clock does not move during a write; only the end time given to Hear does. Eight bytes
      // at 9600 baud, 8N1, end 8 * 1042 = 8336 us from now.
      const long long sendUs =
          c.kind.characterTimes ? static_cast<long long>(n) * CharMicros(c.pcLine) : 0;
      c.Hear(data, n, c.nowUs + sendUs, radioLine);
      // A reply already due at this moment can then be read without an Advance in between.
      c.DeliverDue();
    }
    return true;
  }

  void Purge(serialcomm::Purge what) override {
    std::lock_guard lock(core_->mu);
    if (!open_) return;
    core_->DeliverDue();
    // Only bytes that have arrived are dropped; those still under way come in later.
    if (what != serialcomm::Purge::Transmit) {
      core_->input.clear();
      core_->errors = 0;
    }
  }

  int WaitReadable(int timeoutMs) override {
    std::unique_lock lock(core_->mu);
    if (!open_) return -1;
    core_->DeliverDue();
    if (core_->kind.readerWaits) {
      // The wait releases the mutex, so another thread can call Advance or Close meanwhile; both
      // notify cv. The result is -1 when closed, 0 after a timeout and 1 with input.
      core_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return !core_->input.empty() || !open_; });
      if (!open_) return -1;
    }
    return core_->input.empty() ? 0 : 1;
  }

  void Close() override {
    std::lock_guard lock(core_->mu);
    if (!open_) return;
    open_ = false;
    core_->pcOpen = false;
    // Bytes still under way remain queued and are lost if they fall due while no PC end is open.
    core_->input.clear();
    core_->errors = 0;
    core_->cv.notify_all();
  }

 private:
  std::shared_ptr<WireCore> core_;
  bool open_ = true;
};

}  // namespace

long long CharMicros(const serialcomm::LineState& line) {
  if (line.baud <= 0) return 1000000;
  int bits = 1 + line.dataBits + (line.parity == serialcomm::Parity::None ? 0 : 1);
  bits += line.stopBits == serialcomm::StopBits::One ? 1 : 2;
  // Rounds up to whole microseconds: 8N1 has 10 bits, at 9600 baud 1042 us; a parity bit makes it
  // 1146 us.
  return (bits * 1000000LL + line.baud - 1) / line.baud;
}

long long WireCore::Send(std::vector<std::uint8_t> bytes, long long startUs,
                         const serialcomm::LineState& line, std::function<void()> after,
                         bool checkLine) {
  if (!kind.characterTimes) {
    pending_.emplace(startUs, Delivery{std::move(bytes), line, checkLine, std::move(after)});
    return startUs;
  }
  const long long charUs = CharMicros(line);
  long long t = startUs;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    t += charUs;
    pending_.emplace(t, Delivery{{bytes[i]}, line, checkLine, {}});
  }
  // Shares the last byte's arrival time. The multimap keeps equal keys in the order of insertion,
  // so the callback runs after that byte.
  if (after) pending_.emplace(t, Delivery{{}, line, false, std::move(after)});
  return t;
}

void WireCore::DeliverDue() {
  while (!pending_.empty() && pending_.begin()->first <= nowUs) {
    // Taken out of the queue before its callback runs, because the callback may call Send and
    // change the queue. Anything it adds that is already due goes out in this same loop. The mutex
    // is held throughout, so a callback must not lock it again.
    Delivery d = std::move(pending_.begin()->second);
    pending_.erase(pending_.begin());
    bool arrives = pcOpen;
    if (arrives && d.checkLine && pcLine.baud != d.sentWith.baud) arrives = false;
    // With flagWrongParity the byte still arrives, and the error depends on the PC's side: framing
    // if it expects no parity bit, parity otherwise. Without it the byte is lost silently, as on a
    // baud mismatch.
    if (arrives && d.checkLine && pcLine.parity != d.sentWith.parity) {
      if (kind.flagWrongParity) {
        errors |= pcLine.parity == serialcomm::Parity::None ? serialcomm::kLineFraming
                                                            : serialcomm::kLineParity;
      } else {
        arrives = false;
      }
    }
    if (arrives) {
      input.insert(input.end(), d.bytes.begin(), d.bytes.end());
      delivered += static_cast<long long>(d.bytes.size());
    }
    if (d.after) d.after();
  }
  cv.notify_all();
}

void Wire::Advance(int ms) {
  std::lock_guard lock(core_->mu);
  // The clock jumps to its final value first, so a callback sees the end of the step and not its
  // own due time.
  core_->nowUs += ms * 1000LL;
  core_->DeliverDue();
}

long long Wire::Now() const {
  std::lock_guard lock(core_->mu);
  return core_->nowUs / 1000;
}

long long Wire::Delivered() const {
  std::lock_guard lock(core_->mu);
  return core_->delivered;
}

std::unique_ptr<serialcomm::SerialLine> Wire::OpenPcLine(serialcomm::SerialError* err) {
  std::lock_guard lock(core_->mu);
  if (core_->pcOpen) {
    SetError(err, EBUSY);
    return nullptr;
  }
  core_->pcOpen = true;
  // A new handle starts with empty input and no errors but takes over the line settings last set
  // on this wire.
  core_->input.clear();
  core_->errors = 0;
  return std::make_unique<PcEnd>(core_);
}

bool Wire::PcOpen() const {
  std::lock_guard lock(core_->mu);
  return core_->pcOpen;
}

serialcomm::LineState Wire::PcLine() const {
  std::lock_guard lock(core_->mu);
  return core_->pcLine;
}

void Wire::SetRefuseLineState(bool refuse) {
  std::lock_guard lock(core_->mu);
  core_->refuseLineState = refuse;
}

void Wire::SetFailWrites(bool fail) {
  std::lock_guard lock(core_->mu);
  core_->failWrites = fail;
}

std::vector<WireWrite> Wire::Writes() const {
  std::lock_guard lock(core_->mu);
  return core_->writes;
}

void Wire::ClearWrites() {
  std::lock_guard lock(core_->mu);
  core_->writes.clear();
}

std::unique_ptr<serialcomm::SerialLine> WireOpener::Open(int comNumber,
                                                         serialcomm::SerialError* err) {
  // Noted before the lookup, so numbers without a wire are listed too.
  tried_.push_back(comNumber);
  auto it = wires_.find(comNumber);
  if (it == wires_.end()) {
    SetError(err, ENOENT);
    return nullptr;
  }
  return it->second->OpenPcLine(err);
}

}  // namespace radiosim
