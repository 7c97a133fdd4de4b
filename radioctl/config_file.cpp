/*
 * Turns YAML text into a RadioConfig and back into commented YAML, and checks single parameters
 * given as text. ParseConfig loads the text, checks the top map with a Checker and hands it to
 * ParseUhf or ParseOrv, which pass each parameter to UhfKey or OrvKey. SetParameter calls the same
 * two key functions, so a value from outside the file meets the same limits. The first error fills
 * the caller's ConfigError and throws Failed, which ParseConfig and SetParameter turn into false.
 * EmitConfig writes the keys that the parser knows.
 */
#include "config_file.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include "field_mapping.h"
#include "file_access.h"

namespace radioctl {

// ParseConfig accepts these same words for the radio key, so a file from EmitConfig names its
// radio in a form that can be read back.
const char* RadioName(Radio r) {
  return r == Radio::Uhf ? "uhf" : "orv";
}

std::string ConfigError::Text(const std::string& fileName) const {
  std::string t = fileName;
  if (line > 0) t += ":" + std::to_string(line) + ":" + std::to_string(column);
  t += ": ";
  if (!field.empty()) t += field + ": ";
  // Keys and values are the file's text: they must not reach the terminal raw.
  return EscapeControls(t + message);
}

std::string TxText(unsigned code) {
  return radiocfg::FrequencyText(static_cast<std::uint16_t>(code), false);
}

std::string RxText(unsigned code) {
  return radiocfg::FrequencyText(static_cast<std::uint16_t>(code), true);
}

namespace {

struct Failed {};  // unwinds the checker at the first error

// Gives typed access to YAML nodes. A check that fails does not return but leaves through Fail, so
// callers use results without testing them. It holds a reference to the caller's error, which must
// outlive it.
class Checker {
 public:
  explicit Checker(ConfigError& err) : err_(err) {}

  [[noreturn]] void Fail(const YAML::Mark& mark, const std::string& field,
                         const std::string& message) {
    err_.line = mark.line >= 0 ? mark.line + 1 : 0;
    err_.column = mark.column >= 0 ? mark.column + 1 : 0;
    err_.field = field;
    err_.message = message;
    throw Failed{};
  }

  // The entries of a map by key, with the marks of the keys. Keys outside
  // `known` and keys given twice are errors; `required` must all be there.
  struct Entry {
    YAML::Node value;
    // Kept because a key with nothing after it has a value without a useful place; the error then
    // points at the key.
    YAML::Mark keyMark;
  };
  std::map<std::string, Entry> Map(const YAML::Node& node, const YAML::Mark& where,
                                   const std::string& field, std::vector<std::string> known,
                                   std::vector<std::string> required) {
    if (!node.IsMap())
      Fail(MarkOf(node, where), field, "wrong type: expected a map of keys, found " + Kind(node));
    std::map<std::string, Entry> out;
    for (auto it = node.begin(); it != node.end(); ++it) {
      const YAML::Node key = it->first;
      const std::string name = key.IsScalar() ? key.Scalar() : std::string();
      const std::string path = field.empty() ? name : field + "." + name;
      // A list or a map used as a key has no name, so this error carries the field of the
      // enclosing map.
      if (!key.IsScalar()) Fail(key.Mark(), field, "a key must be a plain name");
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        std::string list;
        for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
        Fail(key.Mark(), path, "unknown key (known here: " + list + ")");
      }
      if (out.count(name)) Fail(key.Mark(), path, "given twice");
      out[name] = {it->second, key.Mark()};
    }
    // Missing keys are looked for last. With "chanel" for "channel" the user is thus told of the
    // misspelt key, not of the one that seems to be absent.
    for (const auto& r : required) {
      if (!out.count(r)) Fail(MarkOf(node, where), field.empty() ? r : field + "." + r, "missing");
    }
    return out;
  }

  const std::string& Scalar(const Entry& e, const std::string& field, const char* expected) {
    if (!e.value.IsScalar())
      Fail(MarkOf(e.value, e.keyMark), field,
           std::string("wrong type: expected ") + expected + ", found " + Kind(e.value));
    // The reference points into the node's own text, so the entry must stay alive while the result
    // is in use.
    return e.value.Scalar();
  }

  // A plain (unquoted) whole number within lo..hi.
  long Int(const Entry& e, const std::string& field, long lo, long hi) {
    const std::string expected =
        "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    const std::string& s = Scalar(e, field, expected.c_str());
    // Twelve digits fit a 64-bit long, so strtol does not overflow there; a longer number is
    // reported as a wrong type. The minus sign is let through so that -1 is called out of range
    // instead. Reading is always decimal: 010 is ten.
    static const std::regex kInt("-?[0-9]{1,12}");
    if (IsQuoted(e.value) || !std::regex_match(s, kInt))
      Fail(e.value.Mark(), field, "wrong type: expected " + expected + ", found \"" + s + "\"");
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < lo || v > hi) Fail(e.value.Mark(), field, s + " is out of range (" + expected + ")");
    return v;
  }

  // A plain number that must be one of `values`; returns its position.
  int IntOf(const Entry& e, const std::string& field, const std::vector<int>& values) {
    std::string list;
    for (int v : values) list += (list.empty() ? "" : ", ") + std::to_string(v);
    const std::string& s = Scalar(e, field, ("one of " + list).c_str());
    static const std::regex kInt("[0-9]{1,12}");
    if (IsQuoted(e.value) || !std::regex_match(s, kInt))
      Fail(e.value.Mark(), field, "wrong type: expected one of " + list + ", found \"" + s + "\"");
    const long v = std::strtol(s.c_str(), nullptr, 10);
    // With the list 600, 1200, 2400, 4800, 9600 the text 4800 gives 3. Callers store this position
    // or turn it back into a rate.
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i] == v) return static_cast<int>(i);
    Fail(e.value.Mark(), field, s + " is out of range (one of " + list + ")");
  }

  // A word out of `names`; returns its position.
  int Word(const Entry& e, const std::string& field, const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    const std::string& s = Scalar(e, field, ("one of " + list).c_str());
    // The comparison is exact, so "High" does not match "high". Quotes are not tested here, unlike
    // in Int and IntOf: vox: 1 and vox: "1" both pass.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == s) return static_cast<int>(i);
    Fail(e.value.Mark(), field, "\"" + s + "\" is not one of " + list);
  }

  // A frequency in MHz on the 12.5 kHz raster whose code fits the radio's
  // 16 bits; returns the code the window would send for it.
  unsigned Frequency(const Entry& e, const std::string& field, bool receive) {
    const std::string& s = Scalar(e, field, "a frequency in MHz");
    static const std::regex kNumber("-?[0-9]{1,6}(\\.[0-9]{1,8})?");
    if (IsQuoted(e.value) || !std::regex_match(s, kNumber))
      Fail(e.value.Mark(), field,
           "wrong type: expected a frequency in MHz such as 450.125, found \"" + s + "\"");
    // The highest frequency whose code fits in 16 bits.
    const double top = receive ? 65535 * 0.0125 - 21.4 : 65535 * 0.0125;
    char range[96];
    std::snprintf(range, sizeof range, "above 0 and at most %.4f MHz", top);
    // The window's own check: a value it would refuse is refused here too.
    const radiocfg::FrequencyCheck check = radiocfg::CheckFrequency(s, receive);
    // Handled apart from the other refusals because here the user can be offered the neighbouring
    // channels, joined with "or" when there are several.
    if (check.fit == radiocfg::FrequencyFit::OffRaster) {
      std::string nearest;
      for (const std::uint16_t c : check.nearest)
        nearest += (nearest.empty() ? "" : " or ") + (receive ? RxText(c) : TxText(c));
      Fail(e.value.Mark(), field,
           s + " MHz is not on the 12.5 kHz channel raster (nearest: " + nearest + ")");
    }
    if (check.fit != radiocfg::FrequencyFit::Holds)
      Fail(e.value.Mark(), field, s + " MHz is out of range (" + range + ")");
    return check.code;
  }

 private:
  // yaml-cpp tags a quoted scalar "!" and a plain one "?". This is how channel: "3" is told from
  // channel: 3.
  static bool IsQuoted(const YAML::Node& n) { return n.Tag() == "!"; }
  static YAML::Mark MarkOf(const YAML::Node& n, const YAML::Mark& fallback) {
    const YAML::Mark m = n.Mark();
    // A null value falls back to the key's place even if it has a mark of its own.
    return m.line >= 0 && !n.IsNull() ? m : fallback;
  }
  static std::string Kind(const YAML::Node& n) {
    if (n.IsMap()) return "a map";
    if (n.IsSequence()) return "a list";
    if (n.IsNull()) return "nothing";
    return "\"" + n.Scalar() + "\"";
  }

  ConfigError& err_;
};

// The order matters: ParseUhf checks the keys in it, and the unknown-key message lists them in it.
// A new key also needs a branch in UhfKey, which passes over names it does not know, and a line in
// EmitConfig, because a file without it would be refused on reading unless it is made optional as
// address is.
const std::vector<std::string> kUhfKeys = {"channel",   "address",     "air_rate",
                                           "power",     "vox",         "squelch",
                                           "hold_time", "serial_baud", "serial_parity"};
const std::vector<std::string> kOrvKeys = {"channel", "air_rate", "serial_baud", "serial_parity",
                                           "radio_id"};

// One key of uhf's `parameters`.
void UhfKey(Checker& c, const std::string& key, const Checker::Entry& e, UhfParams& p) {
  const std::string field = "parameters." + key;
  if (key == "channel") {
    p.channel = static_cast<int>(c.Int(e, field, 1, 8));
  } else if (key == "address") {
    p.address = c.Int(e, field, 0, 0xFFFFFF);
  } else if (key == "air_rate") {
    // Position 1 in the list is 2400. The rate itself is stored here, whereas power, vox and
    // parity are stored as positions.
    p.airRate = c.IntOf(e, field, {1200, 2400}) == 1 ? 2400 : 1200;
  } else if (key == "power") {
    p.power = c.Word(e, field, {"default", "high", "medium", "low"});
  } else if (key == "vox") {
    p.vox = c.Word(e, field, {"none", "1", "2"});
  } else if (key == "squelch") {
    // IntOf returns position 0 or 1, so adding 1 gives back the squelch level 1 or 2.
    p.squelch = c.IntOf(e, field, {1, 2}) + 1;
  } else if (key == "hold_time") {
    p.holdTime = static_cast<int>(c.Int(e, field, 0, 255));
  } else if (key == "serial_baud") {
    // The position found in this list indexes kUhfBauds, so both must hold the same rates in the
    // same order.
    p.serialBaud =
        kUhfBauds[static_cast<std::size_t>(c.IntOf(e, field, {600, 1200, 2400, 4800, 9600}))];
  } else if (key == "serial_parity") {
    p.serialParity = c.Word(e, field, {"none", "odd", "even"});
  }
}

// One key of orv's `parameters`.
void OrvKey(Checker& c, const std::string& key, const Checker::Entry& e, OrvParams& p) {
  const std::string field = "parameters." + key;
  if (key == "channel") {
    p.channel = static_cast<int>(c.Int(e, field, 1, 32));
  } else if (key == "air_rate") {
    // Orv stores the position, not the rate: 4800 gives 2. This list is the start of the
    // serial_baud list below, so a position means the same rate in both, and EmitConfig can use
    // kOrvBauds for either.
    p.airRateIndex = c.IntOf(e, field, {19200, 9600, 4800, 2400, 1200});
  } else if (key == "serial_baud") {
    p.serialBaudIndex = c.IntOf(e, field, {19200, 9600, 4800, 2400, 1200, 300});
  } else if (key == "serial_parity") {
    p.serialParity = c.Word(e, field, {"none", "odd", "even"});
  } else if (key == "radio_id") {
    // Kept as text because leading zeros belong to the id: 012345 as a number would lose one. Six
    // digits without quotes pass as well.
    const std::string& id = c.Scalar(e, field, "six digits");
    static const std::regex kId("[0-9]{6}");
    if (!std::regex_match(id, kId))
      c.Fail(e.value.Mark(), field,
             "\"" + id + "\" is not six digits (write it in quotes, e.g. \"012345\")");
    p.radioId = id;
  }
}

void ParseUhf(Checker& c, const std::map<std::string, Checker::Entry>& top, RadioConfig& out) {
  if (auto it = top.find("parameters"); it != top.end()) {
    std::vector<std::string> required = kUhfKeys;
    // Address is the one key that may be left out. It then stays unset in UhfParams, and
    // EmitConfig writes no address line.
    std::erase(required, "address");
    auto m = c.Map(it->second.value, it->second.keyMark, "parameters", kUhfKeys, required);
    UhfParams p;
    // In the file's key order, so that the first of several errors is the same each time.
    for (const auto& key : kUhfKeys)
      if (m.count(key)) UhfKey(c, key, m[key], p);
    // Assigned only after all keys have passed; an error unwinds before this and leaves no
    // half-filled set.
    out.uhfParams = p;
  }
  if (auto it = top.find("channels"); it != top.end()) {
    auto m =
        c.Map(it->second.value, it->second.keyMark, "channels",
              {"1", "2", "3", "4", "5", "6", "7", "8"}, {"1", "2", "3", "4", "5", "6", "7", "8"});
    std::array<UhfChannel, 8> channels{};
    // Map has made sure that all eight channels are there, so m[...] finds an entry and never
    // creates an empty one. Channel k goes to index k - 1.
    for (int k = 1; k <= 8; ++k) {
      const std::string field = "channels." + std::to_string(k);
      auto ch = c.Map(m[std::to_string(k)].value, m[std::to_string(k)].keyMark, field, {"tx", "rx"},
                      {"tx", "rx"});
      channels[static_cast<std::size_t>(k - 1)].txCode =
          c.Frequency(ch["tx"], field + ".tx", false);
      channels[static_cast<std::size_t>(k - 1)].rxCode = c.Frequency(ch["rx"], field + ".rx", true);
    }
    out.uhfChannels = channels;
  }
}

void ParseOrv(Checker& c, const std::map<std::string, Checker::Entry>& top, RadioConfig& out) {
  auto it = top.find("parameters");
  // ParseConfig has already refused an orv file without parameters, so from there this return is
  // not taken.
  if (it == top.end()) return;
  auto m = c.Map(it->second.value, it->second.keyMark, "parameters", kOrvKeys, kOrvKeys);
  OrvParams p;
  for (const auto& key : kOrvKeys) OrvKey(c, key, m[key], p);
  out.orvParams = p;
}

}  // namespace

const std::vector<std::string>& ParameterKeys(Radio radio) {
  return radio == Radio::Uhf ? kUhfKeys : kOrvKeys;
}

bool SetParameter(Radio radio, const std::string& key, const std::string& text, RadioConfig& config,
                  ConfigError& err) {
  err = ConfigError{};
  const auto& keys = ParameterKeys(radio);
  // Tested here because UhfKey and OrvKey ignore an unknown name, which would then look like
  // success.
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
    err.field = "parameters." + key;
    err.message = "unknown key";
    return false;
  }
  Checker c(err);
  // A node made from the text: a plain scalar, as an unquoted value in the file.
  const Checker::Entry e{YAML::Node(text), YAML::Mark::null_mark()};
  try {
    if (radio == Radio::Uhf) {
      UhfParams p = config.uhfParams.value_or(UhfParams{});
      UhfKey(c, key, e, p);
      // A config without parameters stays without them: the value is checked and then dropped,
      // since the other keys would hold nothing but defaults. The change is made on a copy, so a
      // refused value leaves config as it was.
      if (config.uhfParams) config.uhfParams = p;
    } else {
      OrvParams p = config.orvParams.value_or(OrvParams{});
      OrvKey(c, key, e, p);
      if (config.orvParams) config.orvParams = p;
    }
  } catch (const Failed&) {
    err.line = err.column = 0;  // the text has no place in a file of its own
    return false;
  }
  return true;
}

// Both outputs are reset first. After false, out may still hold the radio or the parameters read
// before the error, so use it only after true.
bool ParseConfig(const std::string& text, RadioConfig& out, ConfigError& err) {
  out = RadioConfig{};
  err = ConfigError{};
  Checker c(err);
  try {
    YAML::Node root;
    try {
      root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
      err.line = e.mark.line >= 0 ? e.mark.line + 1 : 0;
      err.column = e.mark.column >= 0 ? e.mark.column + 1 : 0;
      err.message = "syntax error: " + e.msg;
      // The line itself, so that the field it belongs to can be seen.
      std::istringstream lines(text);
      std::string line;
      for (int i = 0; i < err.line && std::getline(lines, line); ++i) {
      }
      if (err.line > 0 && !line.empty()) err.message += " in \"" + line + "\"";
      return false;
    }
    const YAML::Mark start{};
    if (root.IsNull()) c.Fail(start, "", "the file holds no settings");
    auto top = c.Map(root, start, "", {"radio", "parameters", "channels"}, {"radio"});
    out.radio = c.Word(top["radio"], "radio", {"uhf", "orv"}) == 0 ? Radio::Uhf : Radio::Orv;
    // Map above accepts channels for either radio, because the radio is known only after that
    // call.
    if (out.radio == Radio::Orv && top.count("channels"))
      c.Fail(top["channels"].keyMark, "channels", "unknown key for radio orv (known: parameters)");
    if (!top.count("parameters") && !top.count("channels"))
      c.Fail(top["radio"].keyMark, "",
             out.radio == Radio::Uhf ? "nothing to write: neither parameters nor channels"
                                     : "nothing to write: no parameters");
    if (out.radio == Radio::Uhf) {
      ParseUhf(c, top, out);
    } else {
      ParseOrv(c, top, out);
    }
    return true;
  } catch (const Failed&) {
    return false;
  } catch (const YAML::Exception& e) {
    // Catches what yaml-cpp throws while nodes are being read, after the text itself has loaded.
    err.line = e.mark.line >= 0 ? e.mark.line + 1 : 0;
    err.column = e.mark.column >= 0 ? e.mark.column + 1 : 0;
    err.message = e.msg;
    return false;
  }
}

namespace {

// A list's word for a position; a position outside the list is written as
// it is, which the file's reader refuses.
template <typename T, std::size_t N>
std::string Listed(const std::array<T, N>& list, int position) {
  if (position < 0 || position >= static_cast<int>(N)) return std::to_string(position);
  const T& v = list[static_cast<std::size_t>(position)];
  if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(v);
  } else {
    return std::string(v);
  }
}

// "  key: value" with its comment in one column.
void Line(std::ostringstream& o, const std::string& keyValue, const char* comment) {
  std::string text = "  " + keyValue;
  // Only shorter text is resized, since resize would cut a longer one. "  vox: none" has 11
  // characters and gets 15 blanks.
  if (text.size() < 26) text.resize(26, ' ');
  o << text << " # " << comment << "\n";
}

}  // namespace

std::string EmitConfig(const RadioConfig& config, const std::string& comment) {
  std::ostringstream o;
  std::istringstream lines(comment);
  // Each line gets its own "# ", so a comment of several lines cannot turn into YAML keys. An
  // empty comment writes nothing.
  for (std::string line; std::getline(lines, line);) o << "# " << line << "\n";
  o << "radio: " << RadioName(config.radio) << "\n";
  if (config.uhfParams) {
    const UhfParams& p = *config.uhfParams;
    o << "parameters:\n";
    Line(o, "channel: " + std::to_string(p.channel), "1 to 8");
    if (p.address)
      Line(o, "address: " + std::to_string(*p.address), "leave out to keep each radio's own");
    Line(o, "air_rate: " + std::to_string(p.airRate), "1200 or 2400");
    Line(o, "power: " + Listed(kPowerNames, p.power), "default, high, medium or low");
    // 0 is the position of "none" in UhfKey's list, and 1 and 2 are written as their own digits.
    Line(o, "vox: " + (p.vox == 0 ? std::string("none") : std::to_string(p.vox)), "none, 1 or 2");
    Line(o, "squelch: " + std::to_string(p.squelch), "1 or 2");
    Line(o, "hold_time: " + std::to_string(p.holdTime), "0 = 1 s, else steps of 50 ms (0 to 255)");
    Line(o, "serial_baud: " + std::to_string(p.serialBaud), "the radio's own: 600 to 9600");
    Line(o, "serial_parity: " + Listed(kParityNames, p.serialParity), "none, odd or even");
  }
  if (config.uhfChannels) {
    o << "channels:                  # transmit and receive frequency in MHz\n";
    for (std::size_t k = 0; k < 8; ++k) {
      const UhfChannel& ch = (*config.uhfChannels)[k];
      o << "  " << k + 1 << ": {tx: " << TxText(ch.txCode) << ", rx: " << RxText(ch.rxCode)
        << "}\n";
    }
  }
  // A config is expected to hold one radio's parameters. With both sets present, parameters would
  // be written twice, and Map refuses a repeated key.
  if (config.orvParams) {
    const OrvParams& p = *config.orvParams;
    o << "parameters:\n";
    Line(o, "channel: " + std::to_string(p.channel), "1 to 32");
    Line(o, "air_rate: " + Listed(kOrvBauds, p.airRateIndex), "19200, 9600, 4800, 2400 or 1200");
    Line(o, "serial_baud: " + Listed(kOrvBauds, p.serialBaudIndex),
         "the radio's own: 19200, 9600, 4800, 2400, 1200 or 300");
    Line(o, "serial_parity: " + Listed(kParityNames, p.serialParity), "none, odd or even");
    // The quotes keep an id such as 012345 a text for YAML readers that would take it for a
    // number.
    Line(o, "radio_id: \"" + p.radioId + "\"", "six digits");
  }
  return o.str();
}

}  // namespace radioctl
