// Screen values <-> radio values: text values, channel frequency codes and the
// input rule of the frequency edits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace radiocfg {

// A control's text as a decimal integer: optional sign, then digits only.
// False for empty text, blanks, letters or a value beyond 32 bits.
bool ParseTextValue(std::string_view text, long& out);

// Frequency in MHz ("450.125") -> code in steps of 12.5 kHz. The receive
// code carries the 21.4 MHz offset. False when the text is not a number.
// The code is returned unclipped; see FitsFrequencyCode.
bool FrequencyCode(std::string_view text, bool receive, long& code);
inline bool FitsFrequencyCode(long code) {
  return code >= 0 && code <= 0xFFFF;
}

// Whether the radio can hold a typed frequency. The window's channel write
// and radioctl's files both decide through CheckFrequency, so a value one of
// them takes is never refused or changed by the other.
enum class FrequencyFit {
  Holds,       // `code` is the frequency typed
  NotANumber,  // not digits with at most one point
  OutOfRange,  // not above 0 MHz, or its code does not fit in 16 bits
  OffRaster,   // between two 12.5 kHz steps; `nearest` are the steps either side
};
struct FrequencyCheck {
  FrequencyFit fit = FrequencyFit::NotANumber;
  std::uint16_t code = 0;
  std::vector<std::uint16_t> nearest;  // in rising order; only codes the radio holds
};
FrequencyCheck CheckFrequency(std::string_view text, bool receive);

// Code -> text: through a 32-bit float, then "0.###".
std::string FrequencyText(std::uint16_t code, bool receive);

// "0.###": at most three decimals, rounded, no trailing zeros.
std::string FormatUpTo3Decimals(double value);

// Edit6KeyPress: digits, '.' and backspace pass; anything else is dropped.
bool FrequencyKeyAccepted(char32_t ch);

// The baud rates the port and the radio offer; the radio's code n is
// kBauds[n - 1].
inline constexpr const char* kBauds[] = {"600", "1200", "2400", "4800", "9600"};

// FreqEdits: entry i is "Edit" + (i + 6); 2k transmit, 2k + 1 receive of
// channel k + 1.
std::string FreqEditName(int index);

}  // namespace radiocfg
