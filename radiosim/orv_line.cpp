#include "orv_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

namespace radiosim {

namespace {

void SetError(serialcomm::SerialError* err, int code) {
  if (err) {
    err->code = code;
    err->text = std::strerror(code);
  }
}

}  // namespace

long long OrvCharMicros(const serialcomm::LineState& line) {
  if (line.baud <= 0) return 1000000;
  int bits = 1 + line.dataBits + (line.parity == serialcomm::Parity::None ? 0 : 1);
  bits += line.stopBits == serialcomm::StopBits::One ? 1 : 2;
  return (bits * 1000000LL + line.baud - 1) / line.baud;
}

struct OrvWire::Core {
  struct Pending {
    long long dueUs = 0;
    std::uint8_t byte = 0;
    int baud = 0;
    serialcomm::Parity parity = serialcomm::Parity::None;
  };

  explicit Core(OrvSettings s, OrvReplyOptions o) : radio(std::move(s), std::move(o)) {}

  serialcomm::LineState RadioLine() const {
    serialcomm::LineState l;
    l.baud = radio.BaudRate();
    l.parity = radio.Parity();
    return l;
  }

  // Puts chunks on the line from startUs on, under the radio's line.
  void Send(const std::vector<OrvChunk>& chunks, long long startUs,
            const serialcomm::LineState& line) {
    const long long charUs = OrvCharMicros(line);
    long long t = std::max(startUs, radioBusyUntilUs);
    for (const OrvChunk& c : chunks) {
      t += c.delayMs * 1000LL;
      for (std::uint8_t b : c.bytes) {
        t += charUs;
        pending.push_back({t, b, line.baud, line.parity});
      }
    }
    radioBusyUntilUs = t;
  }

  void DeliverDue() {
    while (!pending.empty() && pending.front().dueUs <= nowUs) {
      const Pending p = pending.front();
      pending.pop_front();
      if (!pcOpen || pcLine.baud != p.baud) continue;  // another rate: nothing usable
      if (pcLine.parity != p.parity) {
        errors |= pcLine.parity == serialcomm::Parity::None ? serialcomm::kLineFraming
                                                            : serialcomm::kLineParity;
      }
      input.push_back(p.byte);
      ++delivered;
    }
  }

  OrvRadio radio;
  long long nowUs = 0;
  long long radioBusyUntilUs = 0;
  std::deque<Pending> pending;
  std::deque<std::uint8_t> input;
  unsigned errors = 0;
  long long delivered = 0;
  bool pcOpen = false;
  serialcomm::LineState pcLine{};
  bool refuseLineState = false;
  bool answerWrongParity = false;
  std::vector<OrvWireWrite> writes;
};

namespace {

class PcEnd final : public serialcomm::SerialLine {
 public:
  explicit PcEnd(std::shared_ptr<OrvWire::Core> core) : core_(std::move(core)) {}
  ~PcEnd() override { Close(); }

  bool IsOpen() const override { return open_; }

  bool GetLineState(serialcomm::LineState& out, serialcomm::SerialError* err) override {
    if (!open_) {
      SetError(err, EBADF);
      return false;
    }
    out = core_->pcLine;
    return true;
  }

  bool SetLineState(const serialcomm::LineState& state, serialcomm::SerialError* err) override {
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
    if (!open_) return {};
    core_->DeliverDue();
    serialcomm::PortStatus s{core_->input.size(), core_->errors};
    core_->errors = 0;
    return s;
  }

  std::size_t Read(std::uint8_t* buf, std::size_t k) override {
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
    if (!open_) {
      SetError(err, EBADF);
      return false;
    }
    OrvWire::Core& c = *core_;
    c.DeliverDue();
    const serialcomm::LineState radioLine = c.RadioLine();
    const bool heard = c.pcLine.baud == radioLine.baud &&
                       (c.pcLine.parity == radioLine.parity || c.answerWrongParity);
    c.writes.push_back({{data, data + n}, c.pcLine, c.nowUs / 1000, heard});
    if (heard) {
      const long long endUs = c.nowUs + static_cast<long long>(n) * OrvCharMicros(c.pcLine);
      // The radio's line as it was when it heard the request: a serial-mode
      // write is acknowledged before the radio switches.
      c.Send(c.radio.Hear(data, n), endUs, radioLine);
    }
    return true;
  }

  void Purge(serialcomm::Purge what) override {
    if (!open_) return;
    core_->DeliverDue();
    if (what != serialcomm::Purge::Transmit) {
      core_->input.clear();
      core_->errors = 0;
    }
  }

  int WaitReadable(int) override {
    if (!open_) return -1;
    core_->DeliverDue();
    return core_->input.empty() ? 0 : 1;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    core_->pcOpen = false;
    core_->input.clear();
    core_->errors = 0;
  }

 private:
  std::shared_ptr<OrvWire::Core> core_;
  bool open_ = true;
};

}  // namespace

OrvWire::OrvWire(OrvSettings settings, OrvReplyOptions options)
    : core_(std::make_shared<Core>(std::move(settings), std::move(options))) {}

OrvWire::~OrvWire() = default;

OrvRadio& OrvWire::radio() {
  return core_->radio;
}

void OrvWire::Advance(int ms) {
  core_->nowUs += ms * 1000LL;
  core_->DeliverDue();
}

long long OrvWire::Now() const {
  return core_->nowUs / 1000;
}

long long OrvWire::Delivered() const {
  return core_->delivered;
}

std::unique_ptr<serialcomm::SerialLine> OrvWire::OpenPcLine(serialcomm::SerialError* err) {
  if (core_->pcOpen) {
    SetError(err, EBUSY);
    return nullptr;
  }
  core_->pcOpen = true;
  core_->input.clear();
  core_->errors = 0;
  return std::make_unique<PcEnd>(core_);
}

bool OrvWire::PcOpen() const {
  return core_->pcOpen;
}
serialcomm::LineState OrvWire::PcLine() const {
  return core_->pcLine;
}
void OrvWire::SetRefuseLineState(bool refuse) {
  core_->refuseLineState = refuse;
}
void OrvWire::SetAnswerWrongParity(bool answer) {
  core_->answerWrongParity = answer;
}

void OrvWire::SendFromRadio(const OrvBytes& bytes, int afterMs) {
  core_->Send({{afterMs, bytes}}, core_->nowUs, core_->RadioLine());
}

std::vector<OrvWireWrite> OrvWire::Writes() const {
  return core_->writes;
}
void OrvWire::ClearWrites() {
  core_->writes.clear();
}

std::unique_ptr<serialcomm::SerialLine> OrvOpener::Open(int comNumber,
                                                        serialcomm::SerialError* err) {
  tried_.push_back(comNumber);
  auto it = wires_.find(comNumber);
  if (it == wires_.end()) {
    SetError(err, ENOENT);
    return nullptr;
  }
  return it->second->OpenPcLine(err);
}

}  // namespace radiosim
