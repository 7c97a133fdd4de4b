#include "loopback_line.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace radiosim {

namespace {

bool SameLine(const serialcomm::LineState& a, const serialcomm::LineState& b) {
  return a.baud == b.baud && a.parity == b.parity;
}

void SetError(serialcomm::SerialError* err, int code) {
  if (err) {
    err->code = code;
    err->text = std::strerror(code);
  }
}

}  // namespace

struct LoopbackWire::Core {
  struct Delivery {
    long long due = 0;
    std::vector<std::uint8_t> bytes;
    serialcomm::LineState sentWith;
    bool checkLine = true;
    std::optional<serialcomm::LineState> switchAfter;
  };

  explicit Core(UhfState state) : radio(std::move(state)) {}

  // Under mu.
  void DeliverDue() {
    bool again = true;
    while (again) {
      again = false;
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->due > now) continue;
        Delivery d = std::move(*it);
        pending.erase(it);
        if (pcOpen && (!d.checkLine || SameLine(pcLine, d.sentWith))) {
          input.insert(input.end(), d.bytes.begin(), d.bytes.end());
        }
        if (d.switchAfter) radio.SwitchLine(*d.switchAfter);
        again = true;
        break;
      }
    }
    cv.notify_all();
  }

  void Schedule(const UhfReply& reply) {
    ++replyCount;
    if (faults.dropEvery > 0 && replyCount % faults.dropEvery == 0) {
      if (reply.switchTo) radio.SwitchLine(*reply.switchTo);
      return;
    }
    std::vector<std::uint8_t> bytes = reply.bytes;
    if (faults.corruptEvery > 0 && replyCount % faults.corruptEvery == 0 && !bytes.empty()) {
      bytes.back() ^= 0xFF;
    }
    const serialcomm::LineState line = radio.line();
    const long long start = now + faults.delayMs;
    if (faults.splitAt > 0 && faults.splitAt < bytes.size()) {
      pending.push_back({start,
                         {bytes.begin(), bytes.begin() + static_cast<long>(faults.splitAt)},
                         line,
                         true,
                         std::nullopt});
      pending.push_back({start + faults.splitGapMs,
                         {bytes.begin() + static_cast<long>(faults.splitAt), bytes.end()},
                         line,
                         true,
                         reply.switchTo});
    } else {
      pending.push_back({start, std::move(bytes), line, true, reply.switchTo});
    }
  }

  std::mutex mu;
  std::condition_variable cv;
  UhfRadio radio;
  ReplyFaults faults;
  long long now = 0;
  long long replyCount = 0;
  std::deque<Delivery> pending;
  std::deque<std::uint8_t> input;
  bool pcOpen = false;
  serialcomm::LineState pcLine{};
  bool refuseLineState = false;
  bool failWrites = false;
  std::vector<WireWrite> writes;
};

namespace {

class PcEnd final : public serialcomm::SerialLine {
 public:
  explicit PcEnd(std::shared_ptr<LoopbackWire::Core> core) : core_(std::move(core)) {}
  ~PcEnd() override { Close(); }

  bool IsOpen() const override { return open_; }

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
    if (core_->refuseLineState || state.baud <= 0 || state.dataBits < 5 || state.dataBits > 8) {
      SetError(err, EINVAL);
      return false;
    }
    core_->pcLine = state;
    return true;
  }

  serialcomm::PortStatus Status() override {
    std::lock_guard lock(core_->mu);
    return {open_ ? core_->input.size() : 0, 0};
  }

  std::size_t Read(std::uint8_t* buf, std::size_t k) override {
    std::lock_guard lock(core_->mu);
    if (!open_) return 0;
    std::size_t n = 0;
    while (n < k && !core_->input.empty()) {
      buf[n++] = core_->input.front();
      core_->input.pop_front();
    }
    return n;
  }

  bool Write(const std::uint8_t* data, std::size_t n, serialcomm::SerialError* err) override {
    std::lock_guard lock(core_->mu);
    if (!open_) {
      SetError(err, EBADF);
      return false;
    }
    if (core_->failWrites) {
      SetError(err, EIO);
      return false;
    }
    const bool heard = SameLine(core_->pcLine, core_->radio.line());
    core_->writes.push_back({{data, data + n}, core_->pcLine, heard});
    if (heard) {
      for (const UhfReply& reply : core_->radio.Feed(data, n)) core_->Schedule(reply);
      core_->DeliverDue();
    }
    return true;
  }

  void Purge(serialcomm::Purge what) override {
    std::lock_guard lock(core_->mu);
    if (what != serialcomm::Purge::Transmit) core_->input.clear();
  }

  int WaitReadable(int timeoutMs) override {
    std::unique_lock lock(core_->mu);
    if (!open_) return -1;
    core_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return !core_->input.empty() || !open_; });
    if (!open_) return -1;
    return core_->input.empty() ? 0 : 1;
  }

  void Close() override {
    std::lock_guard lock(core_->mu);
    if (!open_) return;
    open_ = false;
    core_->pcOpen = false;
    core_->input.clear();
    core_->cv.notify_all();
  }

 private:
  std::shared_ptr<LoopbackWire::Core> core_;
  bool open_ = true;
};

}  // namespace

LoopbackWire::LoopbackWire(UhfState state) : core_(std::make_shared<Core>(std::move(state))) {}

LoopbackWire::~LoopbackWire() = default;

UhfRadio& LoopbackWire::radio() {
  return core_->radio;
}

ReplyFaults& LoopbackWire::faults() {
  return core_->faults;
}

void LoopbackWire::Advance(int ms) {
  std::lock_guard lock(core_->mu);
  // Step through each due time so that switches apply in order.
  const long long end = core_->now + ms;
  for (;;) {
    long long next = end;
    for (const auto& d : core_->pending) {
      if (d.due > core_->now && d.due < next) next = d.due;
    }
    core_->now = next;
    core_->DeliverDue();
    if (next == end) break;
  }
}

long long LoopbackWire::Now() const {
  std::lock_guard lock(core_->mu);
  return core_->now;
}

std::unique_ptr<serialcomm::SerialLine> LoopbackWire::OpenPcLine(serialcomm::SerialError* err) {
  std::lock_guard lock(core_->mu);
  if (core_->pcOpen) {
    SetError(err, EBUSY);
    return nullptr;
  }
  core_->pcOpen = true;
  core_->input.clear();
  return std::make_unique<PcEnd>(core_);
}

bool LoopbackWire::PcOpen() const {
  std::lock_guard lock(core_->mu);
  return core_->pcOpen;
}

serialcomm::LineState LoopbackWire::PcLine() const {
  std::lock_guard lock(core_->mu);
  return core_->pcLine;
}

void LoopbackWire::SetRefuseLineState(bool refuse) {
  std::lock_guard lock(core_->mu);
  core_->refuseLineState = refuse;
}

void LoopbackWire::SetFailWrites(bool fail) {
  std::lock_guard lock(core_->mu);
  core_->failWrites = fail;
}

void LoopbackWire::InjectToPc(std::vector<std::uint8_t> bytes, int afterMs) {
  std::lock_guard lock(core_->mu);
  core_->pending.push_back({core_->now + afterMs, std::move(bytes), {}, false, std::nullopt});
  core_->DeliverDue();
}

std::vector<WireWrite> LoopbackWire::Writes() const {
  std::lock_guard lock(core_->mu);
  return core_->writes;
}

void LoopbackWire::ClearWrites() {
  std::lock_guard lock(core_->mu);
  core_->writes.clear();
}

std::unique_ptr<serialcomm::SerialLine> LoopbackOpener::Open(int comNumber,
                                                             serialcomm::SerialError* err) {
  auto it = wires_.find(comNumber);
  if (it == wires_.end()) {
    SetError(err, ENOENT);
    return nullptr;
  }
  return it->second->OpenPcLine(err);
}

}  // namespace radiosim
