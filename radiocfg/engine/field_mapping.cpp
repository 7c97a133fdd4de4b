#include "field_mapping.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace radiocfg {

bool ParseTextValue(std::string_view text, long& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max() + 1LL) return false;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<long>(value);
  return true;
}

namespace {

// Digits with at most one '.', at least one digit; an optional leading sign.
bool ParseDecimalNumber(std::string_view text, double& out) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0, points = 0;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] >= '0' && text[j] <= '9') {
      ++digits;
    } else if (text[j] == '.') {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1) return false;
  std::string s(text);
  if (s[0] == '+') s.erase(0, 1);
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  double v = 0;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end) return false;
  out = v;
  return true;
}

}  // namespace

bool FrequencyCode(std::string_view text, bool receive, long& code) {
  double f = 0;
  if (!ParseDecimalNumber(text, f)) return false;
  if (receive) f += 21.4;
  const double scaled = std::trunc(f * 80 + 0.1);
  if (scaled > std::numeric_limits<std::int32_t>::max() ||
      scaled < std::numeric_limits<std::int32_t>::min()) {
    code = -1;  // far out of range; refused by FitsFrequencyCode
    return true;
  }
  code = static_cast<long>(scaled);
  return true;
}

namespace {

// A shown text has three decimals, so a step may be off by half a thousandth
// of a MHz (0.04 steps); anything further away lies between two steps.
constexpr double kRasterTolerance = 0.05;  // in 12.5 kHz steps

// 21.4 MHz in 12.5 kHz steps: the receive code of 0 MHz.
constexpr long kReceiveOffsetSteps = 1712;

// A code that fits and stands for a frequency above 0 MHz.
bool RadioHolds(long code, bool receive) {
  return FitsFrequencyCode(code) && code > (receive ? kReceiveOffsetSteps : 0);
}

}  // namespace

FrequencyCheck CheckFrequency(std::string_view text, bool receive) {
  FrequencyCheck check;
  double f = 0;
  long code = 0;
  if (!ParseDecimalNumber(text, f) || !FrequencyCode(text, receive, code)) return check;
  check.fit = FrequencyFit::OutOfRange;
  if (!(f > 0) || !FitsFrequencyCode(code)) return check;
  // The code the window sends is the step at or below the value (plus a
  // tenth of a step); a value between two steps would be sent as another
  // frequency than the one typed.
  const double steps = (receive ? f + 21.4 : f) * 80;
  const double below = std::floor(steps);
  if (steps - below > kRasterTolerance && below + 1 - steps > kRasterTolerance) {
    check.fit = FrequencyFit::OffRaster;
    for (const double c : {below, below + 1}) {
      const long n = static_cast<long>(c);
      if (RadioHolds(n, receive)) check.nearest.push_back(static_cast<std::uint16_t>(n));
    }
    return check;
  }
  if (!RadioHolds(code, receive)) return check;
  check.fit = FrequencyFit::Holds;
  check.code = static_cast<std::uint16_t>(code);
  return check;
}

std::string FormatUpTo3Decimals(double value) {
  // Halves round away from zero (450.0625 shows as 450.063); printf would
  // round them to even.
  const long long thousandths = std::llround(value * 1000.0);
  const bool negative = thousandths < 0;
  const unsigned long long mag =
      negative ? 0ULL - static_cast<unsigned long long>(thousandths) : thousandths;
  std::string s = std::to_string(mag / 1000);
  if (negative) s.insert(s.begin(), '-');
  unsigned long long frac = mag % 1000;
  if (frac != 0) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03llu", frac);
    std::string f(digits);
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s;
}

std::string FrequencyText(std::uint16_t code, bool receive) {
  double mhz = code * 0.0125;
  if (receive) mhz -= 21.4;
  // Three decimals cannot show every 12.5 kHz step (450.0125): the value's
  // 32-bit float settles on which side such a halfway step falls, the same
  // for every display of the code. Either side is close enough to the step
  // for CheckFrequency, so a text written back gives the same code again.
  const float rounded = static_cast<float>(mhz);
  return FormatUpTo3Decimals(static_cast<double>(rounded));
}

bool FrequencyKeyAccepted(char32_t ch) {
  return (ch >= U'0' && ch <= U'9') || ch == U'.' || ch == 8;
}

std::string FreqEditName(int index) {
  return "Edit" + std::to_string(index + 6);
}

}  // namespace radiocfg
