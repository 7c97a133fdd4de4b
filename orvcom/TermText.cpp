/*
 * Converts terminal text to line bytes and back, and reads typed hex bytes and periods. Line bytes
 * are CP936, converted by iconv with UTF-32 in between, where each code point has 4 bytes. ToLine
 * and FromLine handle a whole text at once, while StreamDecoder keeps a split character and the CR
 * state between chunks, so one stream needs one decoder, fed in order. Both ways of decoding share
 * Decode.
 */
#include "TermText.h"

#include <iconv.h>

#include <QList>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace orvcom {

namespace termtext {

namespace {

constexpr const char* kLineCode = "CP936";
constexpr const char* kWide = "UTF-32LE";

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

void AppendUcs4(QString& out, const char* data, std::size_t bytes) {
  std::u32string wide(bytes / 4, U'\0');
  std::memcpy(wide.data(), data, wide.size() * 4);
  out += QString::fromUcs4(wide.data(), static_cast<qsizetype>(wide.size()));
}

// Decodes as much of `in` as forms whole characters; returns how many bytes
// were consumed. With `final` an incomplete tail becomes U+FFFD too.
std::size_t Decode(std::string_view in, QString& out, bool final) {
  Iconv cd(kWide, kLineCode);
  if (!cd.ok()) {
    out += QString::fromLatin1(in.data(), static_cast<qsizetype>(in.size()));
    return in.size();
  }
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  // A byte gives at most one code point of 4 bytes, so this has room for the whole result.
  std::string buf(in.size() * 4 + 16, '\0');
  while (left > 0) {
    char* dst = buf.data();
    std::size_t room = buf.size();
    std::size_t r = iconv(cd.get(), &src, &left, &dst, &room);
    AppendUcs4(out, buf.data(), buf.size() - room);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == EINVAL && !final) break;  // a split character: keep its bytes
    if (errno == E2BIG) continue;
    // An invalid byte becomes one U+FFFD and is skipped alone, so decoding resumes at the next
    // byte. With `final` set, the tail of a cut character goes the same way.
    out += QChar(QChar::ReplacementCharacter);
    ++src;
    --left;
  }
  return in.size() - left;
}

}  // namespace

std::string ToLine(const QString& text) {
  QString crlf = text;
  // First to bare LF, so that an existing CRLF does not become CR CR LF.
  crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  crlf.replace(QChar('\n'), QStringLiteral("\r\n"));
  const QList<uint> wide = crlf.toUcs4();
  Iconv cd(kLineCode, kWide);
  if (!cd.ok()) return crlf.toLatin1().toStdString();
  std::string out;
  std::string buf(16, '\0');
  // One code point at a time, so that a character CP936 lacks costs one '?' and the rest still
  // goes through.
  for (uint u : wide) {
    char32_t c = u;
    char* src = reinterpret_cast<char*>(&c);
    std::size_t left = 4;
    char* dst = buf.data();
    std::size_t room = buf.size();
    if (iconv(cd.get(), &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
      out += '?';
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    out.append(buf.data(), buf.size() - room);
  }
  return out;
}

QString FromLine(std::string_view bytes) {
  QString out;
  Decode(bytes, out, true);
  return out;
}

QString StreamDecoder::Feed(std::string_view bytes) {
  QString decoded;
  // A waiting half character rules this path out, since its second byte can itself be below 0x80.
  const bool ascii = pending_.empty() && std::all_of(bytes.begin(), bytes.end(), [](char c) {
                       return static_cast<unsigned char>(c) < 0x80;
                     });
  if (ascii) {  // the common case needs no converter
    decoded = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  } else {
    std::string data = pending_;
    data.append(bytes);
    const std::size_t used = Decode(data, decoded, false);
    // Byte 0xC4 at the end of one chunk waits here; when 0xE3 opens the next, the two decode as
    // one character.
    pending_ = data.substr(used);
  }
  // Line breaks to '\n', in place: the text only gets shorter.
  QChar* out = decoded.data();
  qsizetype n = 0;
  for (const QChar c : std::as_const(decoded)) {
    // A CR gives the line break at once, without waiting for a LF. A LF after it is dropped, even
    // in a later chunk: "a\r" and then "\nb" give "a\n" and "b".
    if (c == QChar('\r')) {
      out[n++] = QChar('\n');
      lastCr_ = true;
      continue;
    }
    if (c == QChar('\n') && lastCr_) {
      lastCr_ = false;
      continue;
    }
    if (c.isNull()) continue;  // a zero byte shows as nothing, and ends no CR
    lastCr_ = false;
    out[n++] = c;
  }
  decoded.truncate(n);
  return decoded;
}

void StreamDecoder::Reset() {
  pending_.clear();
  lastCr_ = false;
}

namespace {

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

// "0D0A, ff" gives the bytes 0D 0A FF, while "D" fails for its odd length. A failure returns no
// bytes, only the bad group and its place, counted from 1.
HexParse ParseHexText(const QString& text, std::size_t limit) {
  HexParse r;
  const QStringList lines = text.split(QChar('\n'));
  auto separator = [](QChar c) {
    return c == QChar(' ') || c == QChar('\t') || c == QChar('\r') || c == QChar(',');
  };
  for (qsizetype ln = 0; ln < lines.size(); ++ln) {
    const QString& line = lines[ln];
    qsizetype at = 0;
    while (at < line.size()) {
      if (separator(line[at])) {
        ++at;
        continue;
      }
      qsizetype end = at;
      while (end < line.size() && !separator(line[end])) ++end;
      const QString group = line.mid(at, end - at);
      bool digits = group.size() % 2 == 0;
      for (qsizetype i = 0; digits && i < group.size(); ++i) digits = HexDigit(group[i]) >= 0;
      if (!digits) {
        r.ok = false;
        r.bytes.clear();
        r.bad = group;
        r.line = static_cast<int>(ln) + 1;
        r.column = static_cast<int>(at) + 1;
        return r;
      }
      for (qsizetype i = 0; i < group.size(); i += 2) {
        // Bytes past the limit are dropped, but later groups are still checked, so a bad group
        // beyond it is reported too.
        if (r.bytes.size() >= limit) break;
        r.bytes.push_back(
            static_cast<std::uint8_t>(HexDigit(group[i]) << 4 | HexDigit(group[i + 1])));
      }
      at = end;
    }
  }
  return r;
}

// The range is not checked here: "-5" gives -5, while "5x" or an empty text gives nothing.
std::optional<int> ParsePeriod(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace termtext

}  // namespace orvcom
