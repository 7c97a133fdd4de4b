// The configuration file of one radio (YAML): what `read` writes and `write`
// sends. Values are in the units the windows show: frequencies in MHz, baud
// rates in bit/s, levels as the lists number them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace radioctl {

enum class Radio { Uhf, Orv };
const char* RadioName(Radio r);  // "uhf", "orv"

// radiocfg's parameter page.
struct UhfParams {
  int channel = 1;              // 1..8
  std::optional<long> address;  // 0..16777215; absent: the radio keeps its own
  int airRate = 1200;           // 1200 | 2400
  int power = 0;                // 0 default, 1 high, 2 medium, 3 low
  int vox = 0;                  // 0 none, 1, 2
  int squelch = 1;              // 1, 2
  int holdTime = 0;             // 0..255 (0 = 1 s, else steps of 50 ms)
  int serialBaud = 9600;        // 600, 1200, 2400, 4800, 9600
  int serialParity = 0;         // 0 none, 1 odd, 2 even
  bool operator==(const UhfParams&) const = default;
};

// One channel: the frequency codes in steps of 12.5 kHz, as the radio holds
// them (the receive code carries the 21.4 MHz offset).
struct UhfChannel {
  unsigned txCode = 0;
  unsigned rxCode = 0;
  bool operator==(const UhfChannel&) const = default;
};

// ORVCOM's main window.
struct OrvParams {
  int channel = 1;                 // 1..32
  int airRateIndex = 1;            // 0 19200, 1 9600, 2 4800, 3 2400, 4 1200
  int serialBaudIndex = 1;         // 0 19200, 1 9600, 2 4800, 3 2400, 4 1200, 5 300
  int serialParity = 0;            // 0 none, 1 odd, 2 even
  std::string radioId = "000000";  // six digits
  bool operator==(const OrvParams&) const = default;
};

struct RadioConfig {
  Radio radio = Radio::Uhf;
  std::optional<UhfParams> uhfParams;
  std::optional<std::array<UhfChannel, 8>> uhfChannels;
  std::optional<OrvParams> orvParams;
};

struct ConfigError {
  int line = 0;       // 1-based; 0 when unknown
  int column = 0;     // 1-based
  std::string field;  // dotted path, e.g. "channels.3.tx"
  std::string message;
  // "FILE:LINE:COLUMN: FIELD: MESSAGE"
  std::string Text(const std::string& fileName) const;
};

// Parses and checks a whole file. Unknown and duplicate keys, missing
// fields, wrong types and values out of range are errors.
bool ParseConfig(const std::string& text, RadioConfig& out, ConfigError& err);

// The keys of the `parameters` section, in the file's order.
const std::vector<std::string>& ParameterKeys(Radio radio);

// Sets one `parameters` key from its text, checked exactly as the same
// unquoted value in a file. A config without that radio's parameters is
// checked only, not changed. False with err.field and err.message (no line).
bool SetParameter(Radio radio, const std::string& key, const std::string& text, RadioConfig& config,
                  ConfigError& err);

// The file text; `comment` lines (without "# ") go on top.
std::string EmitConfig(const RadioConfig& config, const std::string& comment);

// Frequency text as the window shows it ("450.125") from a code.
std::string TxText(unsigned code);
std::string RxText(unsigned code);

// List values.
inline constexpr std::array<int, 5> kUhfBauds = {600, 1200, 2400, 4800, 9600};
inline constexpr std::array<int, 6> kOrvBauds = {19200, 9600, 4800, 2400, 1200, 300};
inline constexpr std::array<const char*, 3> kParityNames = {"none", "odd", "even"};
inline constexpr std::array<const char*, 4> kPowerNames = {"default", "high", "medium", "low"};

}  // namespace radioctl
