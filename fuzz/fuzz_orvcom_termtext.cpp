// The data terminal's text paths: the hexadecimal send parser on any text,
// and the GBK decoder on received bytes cut into chunks anywhere. Split
// decoding must give what one whole decode gives. The receive tick's views
// of the same bytes, zero bytes among them: the text view hides nothing but
// the zero bytes, the hexadecimal view and RX cover every byte.
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TermText.h"
#include "Terminal.h"
#include "radio_frame.h"

using namespace orvcom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = data[0] * 5u;
  const std::size_t chunk = data[1] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const termtext::HexParse hex = termtext::ParseHexText(QString::fromUtf8(bytes), limit);
  if (hex.bytes.size() > limit) __builtin_trap();
  if (!hex.ok && (!hex.bytes.empty() || hex.bad.isEmpty() || hex.line < 1 || hex.column < 1))
    __builtin_trap();
  const termtext::HexParse all =
      termtext::ParseHexText(QString::fromLatin1(bytes), termtext::Bytes().max_size());
  if (all.ok) {  // readable text reads back from its own hexadecimal form
    const std::string hexText = radioframe::BytesToHex(all.bytes.data(), all.bytes.size());
    const termtext::HexParse again =
        termtext::ParseHexText(QString::fromStdString(hexText), all.bytes.size());
    if (!again.ok || again.bytes != all.bytes) __builtin_trap();
  }
  (void)termtext::ParsePeriod(QString::fromUtf8(bytes));

  termtext::StreamDecoder whole;
  const QString once = whole.Feed(bytes);
  termtext::StreamDecoder split;
  QString pieces;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    pieces += split.Feed(bytes.substr(at, chunk));
  // The same characters, except one held back at the very end in either.
  if (whole.HasPending() != split.HasPending() || once != pieces) __builtin_trap();
  // The receive tick's text and hexadecimal views, fed in chunks.
  TerminalState term;
  QString text;
  QString hexView;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::string piece(bytes.substr(at, chunk));
    text += term.ShowChunk(piece, false);
  }
  TerminalState hexTerm;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    hexView += hexTerm.ShowChunk(std::string(bytes.substr(at, chunk)), true);
  if (text.contains(QChar(0))) __builtin_trap();
  if (term.RxTotal != hexTerm.RxTotal || term.RxTotal != static_cast<std::int32_t>(bytes.size()) ||
      hexView.size() != static_cast<qsizetype>(bytes.size() * 3))
    __builtin_trap();
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {  // every byte but a zero shows, line breaks made one
    QString expect;
    bool cr = false;
    for (char c : bytes) {
      if (c == '\0') continue;
      if (c == '\n' && cr) {
        cr = false;
        continue;
      }
      cr = c == '\r';
      expect += QChar(c == '\r' ? '\n' : c);
    }
    if (text != expect) __builtin_trap();
  }
  (void)termtext::FromLine(bytes);
  (void)termtext::ToLine(once);
  return 0;
}
