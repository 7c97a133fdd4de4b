// The data terminal's text paths: the hexadecimal send parser on any text,
// and the GBK decoder on received bytes cut into chunks anywhere. Split
// decoding must give what one whole decode gives.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TermText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = data[0] * 5u;
  const std::size_t chunk = data[1] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const termtext::Bytes hex = termtext::ParseHexText(QString::fromUtf8(bytes), limit);
  if (hex.size() > limit) __builtin_trap();
  (void)termtext::ParseHexText(QString::fromLatin1(bytes), termtext::Bytes().max_size());
  (void)termtext::ParsePeriod(QString::fromUtf8(bytes));

  termtext::StreamDecoder whole;
  const QString once = whole.Feed(bytes);
  termtext::StreamDecoder split;
  QString pieces;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    pieces += split.Feed(bytes.substr(at, chunk));
  // The same characters, except one held back at the very end in either.
  if (whole.HasPending() != split.HasPending() || once != pieces) __builtin_trap();
  (void)termtext::FromLine(bytes);
  (void)termtext::ToLine(once);
  return 0;
}
