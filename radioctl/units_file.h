// Per-radio values for `write`: a CSV file whose rows give each port its own
// values of `parameters` keys over the configuration file's, and numbered
// identities (--address-from, --id-from).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config_file.h"
#include "job.h"

namespace radioctl {

// A place in the CSV file and what is wrong there.
struct UnitsError {
  int line = 0;      // 1-based; 0: the file as a whole
  int column = 0;    // 1-based field number; 0: the line as a whole
  std::string name;  // the column's header, when known
  std::string message;
  // "FILE:LINE:COLUMN (NAME): MESSAGE", parts left out when unknown.
  std::string Text(const std::string& fileName) const;
};

struct CsvField {
  std::string text;
  int line = 0;  // where the field starts (a quoted field may span lines)
};
using CsvRecord = std::vector<CsvField>;

// Strict RFC 4180: fields separated by commas, records by CRLF or LF, a
// field in double quotes may hold commas, line breaks and "" for a quote. A
// UTF-8 byte order mark at the start and blank lines at the end are allowed.
// A quote inside an unquoted field, text after a closing quote, an unclosed
// quote, a lone CR, a blank line before the end and a record whose width is
// not the header's are errors. No records at all is no error.
bool ReadCsv(std::string_view text, std::vector<CsvRecord>& records, UnitsError& err);

struct UnitRow {
  int port = 0;  // COM number
  int line = 0;
  std::vector<CsvField> values;  // one per key, in the header's order
};

struct UnitsTable {
  std::vector<std::string> keys;  // the header after `port`
  std::vector<UnitRow> rows;      // in the file's order
};

// The key that tells radios apart: "address" (uhf), "radio_id" (orv).
const char* IdentityKey(Radio radio);

// Reads a units file for a radio: `port` first, then `parameters` keys, each
// once; one row per port (COM<n>, each port once); every value checked as the
// same unquoted value in a configuration file; no identity used twice.
bool ParseUnits(std::string_view text, Radio radio, UnitsTable& out, UnitsError& err);

// Each port's configuration, in the order of `ports`: the file's, with the
// port's units row over it and the numbered identity (from, from + 1, ...).
// Every port needs exactly one row and every row a port. On error `why`
// names the units file, line and column where one applies.
struct PortUnits {
  const UnitsTable* units = nullptr;
  std::string unitsFile;             // for messages
  std::optional<long> identityFrom;  // --address-from / --id-from
  std::string configFile;            // for messages
};
bool ConfigsForPorts(const RadioConfig& file, const std::vector<int>& ports, const PortUnits& units,
                     std::vector<RadioConfig>& out, std::string& why);

// The command line's part: reads the units file (if any), then gives each job
// its configuration from `config` by ConfigsForPorts. False with the message.
bool ApplyPortUnits(const std::string& unitsPath, std::optional<long> identityFrom,
                    const std::string& configFile, const RadioConfig& config,
                    std::vector<JobRequest>& jobs, std::string& why);

}  // namespace radioctl
