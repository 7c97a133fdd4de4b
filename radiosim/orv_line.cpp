/*
 * Puts the simulated transceiver on the wire with character times. Its replies and the bytes it
 * sends unasked both go through SendChunks, which keeps them in one sequence by remembering when
 * the last one ends.
 */
#include "orv_line.h"

#include <algorithm>

namespace radiosim {

struct OrvWire::Core final : WireCore {
  Core(OrvSettings s, OrvReplyOptions o)
      : WireCore({.characterTimes = true, .flagWrongParity = true, .readerWaits = false}),
        radio(std::move(s), std::move(o)) {}

  serialcomm::LineState RadioLine() const override {
    serialcomm::LineState l;
    l.baud = radio.BaudRate();
    l.parity = radio.Parity();
    return l;
  }

  void Hear(const std::uint8_t* data, std::size_t n, long long endUs,
            const serialcomm::LineState& radioLine) override {
    // Uses the line state passed in, not a fresh RadioLine(), because radio.Hear may already have
    // changed the settings and the acknowledgement belongs to the old ones.
    SendChunks(radio.Hear(data, n), endUs, radioLine);
  }

  // The radio sends one thing after another: a reply waits for the last one.
  void SendChunks(std::vector<OrvChunk> chunks, long long startUs,
                  const serialcomm::LineState& line) {
    // With the radio busy until 1050000 and startUs at 1000000, a 20 ms delay hands Send the time
    // 1070000.
    long long t = std::max(startUs, radioBusyUntilUs);
    for (OrvChunk& c : chunks) t = Send(std::move(c.bytes), t + c.delayMs * 1000LL, line);
    radioBusyUntilUs = t;
  }

  OrvRadio radio;
  long long radioBusyUntilUs = 0;
};

OrvWire::OrvWire(OrvSettings settings, OrvReplyOptions options)
    : Wire(std::make_shared<Core>(std::move(settings), std::move(options))) {}

OrvWire::Core& OrvWire::orv() const {
  return static_cast<Core&>(core());
}

OrvRadio& OrvWire::radio() {
  return orv().radio;
}

void OrvWire::SetAnswerWrongParity(bool answer) {
  std::lock_guard lock(orv().mu);
  orv().answerWrongParity = answer;
}

void OrvWire::SendFromRadio(const OrvBytes& bytes, int afterMs) {
  Core& c = orv();
  std::lock_guard lock(c.mu);
  c.SendChunks({{afterMs, bytes}}, c.nowUs, c.RadioLine());
}

}  // namespace radiosim
