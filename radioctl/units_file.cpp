/*
 * Gives each port its own parameter values on top of one shared config, from a CSV table with a
 * row per port, from a number that counts up port by port, or from both. ReadCsv splits the text
 * into records of equal width, ParseUnits checks header and rows against the radio's keys, and
 * ConfigsForPorts matches rows to ports and builds one config for each. ApplyPortUnits runs these
 * in turn and changes the jobs only when all have succeeded. The two readers stop at the first
 * error, which carries its line, column and name through UnitsError.
 */
#include "units_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

#include "file_access.h"

namespace radioctl {

std::string UnitsError::Text(const std::string& fileName) const {
  std::string t = fileName;
  if (line > 0) {
    t += ":" + std::to_string(line);
    if (column > 0) t += ":" + std::to_string(column);
  }
  if (!name.empty()) t += " (" + name + ")";
  // Names and values are the file's text: they must not reach the terminal raw.
  return EscapeControls(t + ": " + message);
}

namespace {

struct Failed {};  // unwinds a reader at the first error

// Fills err before it throws, so the catch in a reader has only to empty its output and return
// false.
[[noreturn]] void Fail(UnitsError& err, int line, int column, const std::string& name,
                       const std::string& message) {
  err.line = line;
  err.column = column;
  err.name = name;
  err.message = message;
  throw Failed{};
}

// Only line ends from here to the end.
bool OnlyLineEnds(std::string_view text, std::size_t at) {
  // compare stops at the end of the text, so a lone carriage return as the last character does not
  // match and counts as content.
  while (at < text.size()) {
    if (text[at] == '\n') {
      ++at;
    } else if (text.compare(at, 2, "\r\n") == 0) {
      at += 2;
    } else {
      return false;
    }
  }
  return true;
}

std::string Join(const std::vector<std::string>& words) {
  std::string list;
  for (const auto& w : words) list += (list.empty() ? "" : ", ") + w;
  return list;
}

}  // namespace

// On success records[0] is the header and every later record has exactly as many fields, which
// lets ParseUnits index by column without a test. On failure records is empty and err says where.
bool ReadCsv(std::string_view text, std::vector<CsvRecord>& records, UnitsError& err) {
  records.clear();
  err = UnitsError{};
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first column's name
  // and make "port" unknown.
  std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::size_t n = text.size();
  int line = 1;
  try {
    while (i < n) {
      if (text[i] == '\n' || text.compare(i, 2, "\r\n") == 0) {
        if (OnlyLineEnds(text, i)) break;
        Fail(err, line, 0, "", "an empty line (blank lines may only follow the last row)");
      }
      CsvRecord record;
      for (;;) {
        CsvField field;
        // The line the field starts on. A quoted field may run over several lines, and errors
        // about it should point to its beginning.
        field.line = line;
        const int column = static_cast<int>(record.size()) + 1;
        if (i < n && text[i] == '"') {
          // Two quotes in a row stand for one: "a""b" gives a"b. At the first of the pair i moves
          // to the second and the loop's own step passes it, while a single quote ends the field
          // with i just behind it.
          for (++i;; ++i) {
            if (i >= n) Fail(err, field.line, column, "", "the quoted field is not closed");
            if (text[i] == '"') {
              if (i + 1 < n && text[i + 1] == '"') {
                field.text += '"';
                ++i;
                continue;
              }
              ++i;
              break;
            }
            // Line ends inside quotes belong to the text but still count, or every later row would
            // be reported on too low a line.
            if (text[i] == '\n') ++line;
            field.text += text[i];
          }
          if (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
            Fail(err, line, column, "", "text after the closing quote");
        } else {
          for (; i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r'; ++i) {
            if (text[i] == '"')
              Fail(err, line, column, "",
                   "a quote inside a field without quotes (quote the whole field and double the "
                   "quote)");
            field.text += text[i];
          }
        }
        record.push_back(std::move(field));
        // The last row needs no line end. After a trailing comma the loop comes round once more
        // with i at the end and adds an empty field, so "a," has two fields.
        if (i >= n) break;
        if (text[i] == ',') {
          ++i;
          continue;
        }
        if (text[i] == '\r' && text.compare(i, 2, "\r\n") != 0)
          Fail(err, line, column, "", "a carriage return without a line feed");
        i += text[i] == '\r' ? 2 : 1;
        ++line;
        break;
      }
      // The first record sets the width for the rest. With a header of three columns, a row of two
      // fields is reported at column 3 under that column's name, and a row of five at column 4,
      // the first one too many.
      if (!records.empty()) {
        const CsvRecord& header = records.front();
        const std::size_t width = header.size();
        if (record.size() > width)
          Fail(err, record[width].line, static_cast<int>(width) + 1, "",
               "a field beyond the header's " + std::to_string(width) + " columns");
        if (record.size() < width) {
          const std::size_t missing = record.size();
          Fail(err, record.back().line, static_cast<int>(missing) + 1, header[missing].text,
               "missing (the row has " + std::to_string(missing) + " fields, the header " +
                   std::to_string(width) + ")");
        }
      }
      records.push_back(std::move(record));
    }
  } catch (const Failed&) {
    records.clear();
    return false;
  }
  return true;
}

const char* IdentityKey(Radio radio) {
  return radio == Radio::Uhf ? "address" : "radio_id";
}

namespace {

int MaxPort(Radio radio) {
  return radio == Radio::Orv ? 8 : 1024;
}

// The value that tells two radios apart: the number, not its spelling.
std::string IdentityOf(Radio radio, const RadioConfig& config) {
  // Needs the section of this radio to be present, which ParseUnits sees to before it sets any
  // value.
  return radio == Radio::Uhf ? std::to_string(config.uhfParams->address.value_or(0))
                             : config.orvParams->radioId;
}

}  // namespace

// Checks each value by setting it in a scratch config, but keeps the text: ConfigsForPorts sets it
// again in the real one. On failure out is left empty.
bool ParseUnits(std::string_view text, Radio radio, UnitsTable& out, UnitsError& err) {
  out = UnitsTable{};
  std::vector<CsvRecord> records;
  if (!ReadCsv(text, records, err)) return false;
  try {
    if (records.empty())
      Fail(err, 0, 0, "", "the file is empty: it needs a header row (port, then keys)");
    const CsvRecord& header = records.front();
    if (header[0].text != "port")
      Fail(err, 1, 1, header[0].text, "the first column must be \"port\"");
    const auto& known = ParameterKeys(radio);
    for (std::size_t k = 1; k < header.size(); ++k) {
      const std::string& name = header[k].text;
      // Starts at column 0, so a second "port" is reported as given twice and not as an unknown
      // column.
      for (std::size_t j = 0; j < k; ++j)
        if (header[j].text == name)
          Fail(err, 1, static_cast<int>(k) + 1, name,
               "given twice (first in column " + std::to_string(j + 1) + ")");
      if (std::find(known.begin(), known.end(), name) == known.end())
        Fail(err, 1, static_cast<int>(k) + 1, name,
             "unknown column (known: port, " + Join(known) + ")");
      // The port column is not stored, so keys[k - 1] belongs to column k of a record, and
      // row.values follows the same order.
      out.keys.push_back(name);
    }

    // Allows any letter case but no leading zero, and at most four digits, so std::stoi cannot
    // overflow. It is called only after a match, since it would throw on an empty group.
    static const std::regex kPort("[Cc][Oo][Mm]([1-9][0-9]{0,3})");
    const std::string range = "COM1 to COM" + std::to_string(MaxPort(radio));
    const std::string identity = IdentityKey(radio);
    std::map<int, int> portLine;              // port -> line
    std::map<std::string, int> identityLine;  // value -> line
    for (std::size_t r = 1; r < records.size(); ++r) {
      const CsvRecord& record = records[r];
      UnitRow row;
      row.line = record[0].line;
      std::smatch m;
      if (!std::regex_match(record[0].text, m, kPort) || std::stoi(m[1]) > MaxPort(radio))
        Fail(err, row.line, 1, "port", "\"" + record[0].text + "\" is not a port (" + range + ")");
      row.port = std::stoi(m[1]);
      // emplace leaves an existing entry alone, so it->second is still the line of the first use.
      if (auto [it, fresh] = portLine.emplace(row.port, row.line); !fresh)
        Fail(err, row.line, 1, "port",
             record[0].text + " is used again (first on line " + std::to_string(it->second) + ")");

      // Made anew for each row, so nothing carries over from the row before; both sections are
      // present so that there is one to set values in for either radio.
      RadioConfig values;
      values.radio = radio;
      values.uhfParams = UhfParams{};
      values.orvParams = OrvParams{};
      for (std::size_t k = 1; k < record.size(); ++k) {
        const CsvField& f = record[k];
        ConfigError why;
        if (!SetParameter(radio, out.keys[k - 1], f.text, values, why))
          Fail(err, f.line, static_cast<int>(k) + 1, out.keys[k - 1], why.message);
        // Compared after SetParameter has accepted the value, so that two spellings of one address
        // count as the same.
        if (out.keys[k - 1] == identity) {
          if (auto [it, fresh] = identityLine.emplace(IdentityOf(radio, values), f.line); !fresh)
            Fail(err, f.line, static_cast<int>(k) + 1, identity,
                 f.text + " is used again (first on line " + std::to_string(it->second) + ")");
        }
        row.values.push_back(f);
      }
      out.rows.push_back(std::move(row));
    }
  } catch (const Failed&) {
    out = UnitsTable{};
    return false;
  }
  return true;
}

// out[i] belongs to ports[i]. The list is complete only when true is returned; a failure on a
// later port leaves the earlier configs in it.
bool ConfigsForPorts(const RadioConfig& file, const std::vector<int>& ports, const PortUnits& units,
                     std::vector<RadioConfig>& out, std::string& why) {
  out.clear();
  const Radio radio = file.radio;
  const std::string identity = IdentityKey(radio);
  const std::string fromOption = radio == Radio::Uhf ? "--address-from" : "--id-from";
  const UnitsTable* table = units.units;
  const auto fail = [&](const UnitsError& e) {
    why = e.Text(units.unitsFile);
    return false;
  };

  const bool hasParams =
      radio == Radio::Uhf ? file.uhfParams.has_value() : file.orvParams.has_value();
  // A table with nothing but the port column changes no value, so it is allowed without a
  // parameters section; its rows must still match the ports.
  if (!hasParams && ((table && !table->keys.empty()) || units.identityFrom)) {
    why = EscapeControls(units.configFile) + ": the file has no parameters section for " +
          (table && !table->keys.empty() ? EscapeControls(units.unitsFile) + "'s columns"
                                         : fromOption) +
          " to change";
    return false;
  }

  if (units.identityFrom) {
    const long from = *units.identityFrom;
    const long last = radio == Radio::Uhf ? 0xFFFFFF : 999999;
    const std::string range = "0 to " + std::to_string(last);
    if (table) {
      const auto at = std::find(table->keys.begin(), table->keys.end(), identity);
      // Columns count from 1 and the first is the port, so keys[0] stands in column 2.
      if (at != table->keys.end())
        return fail({1, static_cast<int>(at - table->keys.begin()) + 2, identity,
                     "given with " + fromOption + " too: set it in one place"});
    }
    if (from < 0 || from > last) {
      why = fromOption + " " + std::to_string(from) + " is out of range (" + range + ")";
      return false;
    }
    if (from + static_cast<long>(ports.size()) - 1 > last) {
      // Finds the first port past the end. Starting at 999998 with COM3, COM4 and COM5, past is
      // 999999 - 999998 + 1 = 2, so COM5 would get 1000000.
      const std::size_t past = static_cast<std::size_t>(last - from + 1);
      why = fromOption + " " + std::to_string(from) + ": COM" + std::to_string(ports[past]) +
            " would get " + std::to_string(last + 1) + ", past the range (" + range + ")";
      return false;
    }
  }

  std::map<int, const UnitRow*> rowOf;
  if (table) {
    // Rows and ports must match both ways: a row for a port not given is an error, and so is a
    // port without a row. The building loop below can then look up any port in rowOf.
    for (const UnitRow& row : table->rows) {
      if (std::find(ports.begin(), ports.end(), row.port) == ports.end())
        return fail(
            {row.line, 1, "port", "COM" + std::to_string(row.port) + " is not given with --port"});
      rowOf[row.port] = &row;
    }
    for (int port : ports)
      if (!rowOf.count(port))
        return fail({0, 0, "", "no row for COM" + std::to_string(port) + " (given with --port)"});
  }

  for (std::size_t i = 0; i < ports.size(); ++i) {
    // Each port starts from a fresh copy of the file's config, so one port's values cannot end up
    // in the next.
    RadioConfig config = file;
    ConfigError err;
    if (table) {
      const UnitRow& row = *rowOf[ports[i]];
      for (std::size_t k = 0; k < table->keys.size(); ++k) {
        if (!SetParameter(radio, table->keys[k], row.values[k].text, config, err))
          return fail({row.values[k].line, static_cast<int>(k) + 2, table->keys[k], err.message});
      }
    }
    if (units.identityFrom) {
      const long value = *units.identityFrom + static_cast<long>(i);
      char text[16];
      // The range test above keeps the value within eight digits, so it fits the buffer. UHF
      // addresses are written plain, the other radio's IDs with six digits: 42 becomes "000042".
      std::snprintf(text, sizeof text, radio == Radio::Uhf ? "%ld" : "%06ld", value);
      if (!SetParameter(radio, identity, text, config, err)) {
        why = fromOption + ": " + err.message;
        return false;
      }
    }
    out.push_back(std::move(config));
  }
  return true;
}

// With neither a table nor a start number, each job simply gets a copy of config. On false the
// jobs are as they were and why holds the message.
bool ApplyPortUnits(const std::string& unitsPath, std::optional<long> identityFrom,
                    const std::string& configFile, const RadioConfig& config,
                    std::vector<JobRequest>& jobs, std::string& why) {
  PortUnits units;
  UnitsTable table;
  units.configFile = configFile;
  units.identityFrom = identityFrom;
  if (!unitsPath.empty()) {
    std::string text;
    if (!ReadConfigFile(unitsPath, text, why)) {
      why = EscapeControls(why);
      return false;
    }
    UnitsError err;
    if (!ParseUnits(text, config.radio, table, err)) {
      why = err.Text(unitsPath);
      return false;
    }
    // Points at the local table, which outlives the one call that uses it.
    units.units = &table;
    units.unitsFile = unitsPath;
  }
  std::vector<int> ports;
  for (const auto& job : jobs) ports.push_back(job.portNumber);
  std::vector<RadioConfig> configs;
  if (!ConfigsForPorts(config, ports, units, configs, why)) return false;
  // ports was filled from jobs in order, so config i belongs to job i.
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].config = std::move(configs[i]);
  return true;
}

}  // namespace radioctl
