// radioctl's units files: any text is refused with a place and a message, or
// read; what the CSV reader reads, written out again with every field quoted,
// reads back the same, and an accepted units file gives every port it names
// a configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "config_file.h"
#include "units_file.h"

namespace {

// These two texts are the base files for ConfigsForPorts. ParseConfig must accept both, or every
// accepted units table would end in an abort.
const char* const kUhf =
    "radio: uhf\nparameters:\n  channel: 4\n  air_rate: 1200\n  power: high\n  vox: 2\n"
    "  squelch: 1\n  hold_time: 7\n  serial_baud: 9600\n  serial_parity: none\n";
const char* const kOrv =
    "radio: orv\nparameters:\n  channel: 12\n  air_rate: 4800\n  serial_baud: 9600\n"
    "  serial_parity: none\n  radio_id: \"012345\"\n";

// Quotes every field and doubles the quotes inside it, so a"b becomes "a""b". Commas and line
// breaks in a field are thus kept as text.
std::string Quoted(const std::vector<radioctl::CsvRecord>& records, const char* lineEnd) {
  std::string out;
  for (const auto& record : records) {
    for (std::size_t k = 0; k < record.size(); ++k) {
      out += k ? ",\"" : "\"";
      for (char c : record[k].text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += "\"";
    }
    out += lineEnd;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The lowest bit of the first byte selects the radio; the remaining bytes are the file's text.
  const radioctl::Radio radio = data[0] & 1 ? radioctl::Radio::Orv : radioctl::Radio::Uhf;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<radioctl::CsvRecord> records;
  radioctl::UnitsError err;
  if (radioctl::ReadCsv(text, records, err)) {
    // Records that were accepted must all be as wide as the first one.
    for (const auto& r : records)
      if (r.size() != records.front().size()) std::abort();
    // The line end used for writing must not change the result, so the round trip is made with
    // both.
    for (const char* lineEnd : {"\n", "\r\n"}) {
      std::vector<radioctl::CsvRecord> again;
      if (!radioctl::ReadCsv(Quoted(records, lineEnd), again, err)) std::abort();
      if (again.size() != records.size()) std::abort();
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (again[i].size() != records[i].size()) std::abort();
        for (std::size_t k = 0; k < records[i].size(); ++k)
          if (again[i][k].text != records[i][k].text) std::abort();
      }
    }
  } else if (err.message.empty() || err.line < 0 || err.column < 0) {
    std::abort();
  }

  radioctl::UnitsTable table;
  if (!radioctl::ParseUnits(text, radio, table, err)) {
    if (err.message.empty() || err.line < 0 || err.column < 0) std::abort();
    (void)err.Text("fuzz.csv");
    return 0;
  }
  // Kept in row order, one entry per row; the number of configurations is compared with it below.
  std::vector<int> ports;
  std::set<std::string> identities;
  const std::string identity = radioctl::IdentityKey(radio);
  for (const auto& row : table.rows) {
    // Values are matched to keys by position, so each row needs exactly one value per key.
    if (row.values.size() != table.keys.size()) std::abort();
    ports.push_back(row.port);
  }
  radioctl::RadioConfig file;
  radioctl::ConfigError fileErr;
  if (!radioctl::ParseConfig(radio == radioctl::Radio::Uhf ? kUhf : kOrv, file, fileErr))
    std::abort();
  std::vector<radioctl::RadioConfig> configs;
  std::string why;
  if (!radioctl::ConfigsForPorts(file, ports, {&table, "fuzz.csv", {}, "fuzz.yaml"}, configs, why))
    std::abort();
  if (configs.size() != ports.size()) std::abort();
  // No two radios end up with the same identity when the file sets it.
  for (std::size_t k = 0; k < table.keys.size(); ++k) {
    // Without an identity column the radios may share the base file's identity, such as 012345, so
    // uniqueness is checked only when the table has that column.
    if (table.keys[k] != identity) continue;
    for (const auto& c : configs) {
      // A missing address counts as -1, so two configurations without one would collide and abort.
      const std::string id = radio == radioctl::Radio::Uhf
                                 ? std::to_string(c.uhfParams->address.value_or(-1))
                                 : c.orvParams->radioId;
      // The set is kept across the key loop, so an identity key listed twice would also abort once
      // there is a row.
      if (!identities.insert(id).second) std::abort();
    }
  }
  return 0;
}
