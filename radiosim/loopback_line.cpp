/*
 * Joins the simulated UHF radio to the wire the PC writes to. Hear feeds arriving bytes to the
 * radio, passes its replies through the fault injector and schedules the resulting pieces with
 * Send; a settings change travels with the last piece. The accessors hand out references into the
 * shared Core.
 */
#include "loopback_line.h"

namespace radiosim {

struct LoopbackWire::Core final : WireCore {
  explicit Core(UhfState state)
      : WireCore({.characterTimes = false, .flagWrongParity = false, .readerWaits = true}),
        radio(std::move(state)) {}

  serialcomm::LineState RadioLine() const override { return radio.line(); }

  void Hear(const std::uint8_t* data, std::size_t n, long long endUs,
            const serialcomm::LineState& radioLine) override {
    for (UhfReply& reply : radio.Feed(data, n)) {
      std::function<void()> switchLine;
      if (reply.switchTo) switchLine = [this, to = *reply.switchTo] { radio.SwitchLine(to); };
      FaultInjector::Outcome out = injector.Apply(faults, std::move(reply.bytes));
      if (out.dropped) {
        // A dropped reply has no arrival to hang the change on, so the radio switches at once.
        if (switchLine) switchLine();
        continue;
      }
      // The radio takes new settings once the acknowledgement has arrived.
      long long t = endUs;
      for (std::size_t i = 0; i < out.pieces.size(); ++i) {
        ReplyPiece& piece = out.pieces[i];
        const bool last = i + 1 == out.pieces.size();
        // Send's result is the base for the next piece, so the delays add up instead of all
        // counting from endUs.
        t = Send(std::move(piece.bytes), t + piece.delayMs * 1000LL, radioLine,
                 last ? switchLine : nullptr);
      }
    }
  }

  UhfRadio radio;
  ReplyFaults faults;
  FaultInjector injector;
};

LoopbackWire::LoopbackWire(UhfState state) : Wire(std::make_shared<Core>(std::move(state))) {}

LoopbackWire::Core& LoopbackWire::uhf() const {
  return static_cast<Core&>(core());
}

UhfRadio& LoopbackWire::radio() {
  return uhf().radio;
}

ReplyFaults& LoopbackWire::faults() {
  return uhf().faults;
}

void LoopbackWire::InjectToPc(std::vector<std::uint8_t> bytes, int afterMs) {
  Core& c = uhf();
  std::lock_guard lock(c.mu);
  c.Send(std::move(bytes), c.nowUs + afterMs * 1000LL, {}, {}, false);
  c.DeliverDue();
}

}  // namespace radiosim
