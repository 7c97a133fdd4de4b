/*
 * Turns the wire's record of writes into what tests compare: hex strings in write order, and a
 * count of the writes marked heard.
 */
#include "rig.h"

#include "radio_frame.h"

namespace radiocfg::testing {

std::vector<std::string> Rig::Written() const {
  std::vector<std::string> out;
  for (const auto& w : wire.Writes())
    out.push_back(radioframe::BytesToHex(w.bytes.data(), w.bytes.size()));
  return out;
}

int Rig::HeardCount() const {
  int n = 0;
  for (const auto& w : wire.Writes()) n += w.heard ? 1 : 0;
  return n;
}

}  // namespace radiocfg::testing
