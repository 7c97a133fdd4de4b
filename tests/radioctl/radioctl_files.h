// Configuration files shared by the tests.
#pragma once

#include <string>

namespace radioctltest {

// A complete uhf file; line numbers matter to the tests of bad files.
inline const std::string kUhfFile =
    "radio: uhf\n"                          // 1
    "parameters:\n"                         // 2
    "  channel: 4\n"                        // 3
    "  air_rate: 1200\n"                    // 4
    "  power: high\n"                       // 5
    "  vox: 2\n"                            // 6
    "  squelch: 1\n"                        // 7
    "  hold_time: 7\n"                      // 8
    "  serial_baud: 9600\n"                 // 9
    "  serial_parity: none\n"               // 10
    "channels:\n"                           // 11
    "  1: {tx: 450.125, rx: 450.825}\n"     // 12
    "  2: {tx: 451, rx: 451.0125}\n"        // 13
    "  3: {tx: 452.5, rx: 452.5}\n"         // 14
    "  4: {tx: 453, rx: 453}\n"             // 15
    "  5: {tx: 454, rx: 454}\n"             // 16
    "  6: {tx: 455, rx: 455}\n"             // 17
    "  7: {tx: 456, rx: 456}\n"             // 18
    "  8: {tx: 457.9875, rx: 457.9875}\n";  // 19

inline const std::string kOrvFile =
    "radio: orv\n"
    "parameters:\n"
    "  channel: 12\n"
    "  air_rate: 4800\n"
    "  serial_baud: 9600\n"
    "  serial_parity: none\n"
    "  radio_id: \"012345\"\n";

// The text with the first `from` replaced by `to`.
inline std::string With(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace radioctltest
