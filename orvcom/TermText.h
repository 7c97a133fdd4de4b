// Text and bytes of the data terminal: GBK (code page 936) with CR LF line
// breaks on the line, hexadecimal send text, the auto-send period.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvcom {

namespace termtext {

using Bytes = std::vector<std::uint8_t>;

// Memo text ('\n' between lines) as the line carries it: GBK, CR LF between
// lines. A character GBK cannot hold becomes '?'.
std::string ToLine(const QString& text);

// Bytes that hold whole GBK text; an undecodable byte becomes U+FFFD.
QString FromLine(std::string_view bytes);

// Decodes received chunks for display. A character whose bytes are split
// across two chunks is held back until its second byte arrives; CR LF, a lone
// CR or a lone LF each become one '\n', also when CR and LF arrive apart. A
// zero byte shows as nothing; what follows it is shown as any other text.
class StreamDecoder {
 public:
  QString Feed(std::string_view bytes);
  // Forgets a held-back partial character (the stream was cut).
  void Reset();
  bool HasPending() const { return !pending_.empty(); }

 private:
  std::string pending_;
  bool lastCr_ = false;
};

// Hexadecimal send text to bytes: groups of hexadecimal digits, each of an
// even number of digits, separated by blanks, tabs, commas or line breaks;
// every two digits of a group make a byte. Anything else (a letter that is
// no digit, a digit without partner) makes the whole text unreadable: ok is
// false and `bad` is the first group that cannot be read, at `line` and
// `column` (both from 1, column in characters). At most `limit` bytes are
// taken from readable text; the rest is cut.
struct HexParse {
  bool ok = true;
  Bytes bytes;
  QString bad;
  int line = 0;
  int column = 0;
};
HexParse ParseHexText(const QString& text, std::size_t limit);

// The auto-send period as a decimal integer (blanks around it allowed);
// nothing when the text is not one or does not fit in 32 bits.
std::optional<int> ParsePeriod(const QString& text);

// True when a tick with `ticks` counted since the last send is due.
inline bool PeriodDue(int periodMs, int ticks) {
  return periodMs / 15 < ticks;
}

}  // namespace termtext

}  // namespace orvcom
