/*
 * Pins down how a units file, a CSV table with one row per port, is read and laid over a
 * configuration file. ReadCsv splits the text into records, ParseUnits checks them for one kind of
 * radio and fills a UnitsTable, and ConfigsForPorts builds one RadioConfig per port from the file
 * plus the port's row or a running number. The two parameterised refusal tests compare whole
 * messages, so a change of wording fails them, and they check that the output stays empty.
 */
#include "units_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_file.h"
#include "radioctl_files.h"

namespace {

using radioctl::ConfigError;
using radioctl::CsvRecord;
using radioctl::Radio;
using radioctl::RadioConfig;
using radioctl::UnitsError;
using radioctl::UnitsTable;

using radioctltest::With;
using Rows = std::vector<std::vector<std::string>>;

// Keeps just the text of each field, so that a whole file compares with nested string lists in one
// EXPECT_EQ.
Rows Texts(const std::vector<CsvRecord>& records) {
  Rows rows;
  for (const auto& r : records) {
    rows.emplace_back();
    for (const auto& f : r) rows.back().push_back(f.text);
  }
  return rows;
}

struct GoodCsv {
  const char* name;
  std::string text;
  Rows rows;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoodCsv. A failure then shows the case's name instead of the object's bytes.
void PrintTo(const GoodCsv& g, std::ostream* os) {
  *os << g.name;
}

class CsvReads : public ::testing::TestWithParam<GoodCsv> {};

TEST_P(CsvReads, EveryField) {
  std::vector<CsvRecord> records;
  UnitsError err;
  ASSERT_TRUE(radioctl::ReadCsv(GetParam().text, records, err)) << err.Text("u.csv");
  EXPECT_EQ(Texts(records), GetParam().rows);
}

// Each name becomes part of a test name, so it must be unique here and hold only letters, digits
// or underscores. In QuotedFields the raw field "hi,""gh""" keeps its comma, loses the outer
// quotes and has each doubled quote turned into one, which leaves hi,"gh". An empty text gives no
// records, not one empty record.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvReads,
    ::testing::Values(
        GoodCsv{"Lf", "port,address\nCOM1,17\n", {{"port", "address"}, {"COM1", "17"}}},
        GoodCsv{"CrLf", "port,address\r\nCOM1,17\r\n", {{"port", "address"}, {"COM1", "17"}}},
        GoodCsv{"NoLastLineEnd", "port,address\nCOM1,17", {{"port", "address"}, {"COM1", "17"}}},
        GoodCsv{"ByteOrderMark", "\xEF\xBB\xBFport\nCOM1\n", {{"port"}, {"COM1"}}},
        GoodCsv{"BlankLinesAtTheEnd", "port\nCOM1\n\r\n\n", {{"port"}, {"COM1"}}},
        GoodCsv{"QuotedFields",
                "port,power\n\"COM1\",\"hi,\"\"gh\"\"\"\n",
                {{"port", "power"}, {"COM1", "hi,\"gh\""}}},
        GoodCsv{"QuotedLineBreak", "a,b\n\"x\r\ny\",\"\"\n", {{"a", "b"}, {"x\r\ny", ""}}},
        GoodCsv{"EmptyFields", "a,b,c\n,,\n", {{"a", "b", "c"}, {"", "", ""}}},
        GoodCsv{"SpacesKept", "a,b\n 1 ,2 \n", {{"a", "b"}, {" 1 ", "2 "}}},
        GoodCsv{"Nothing", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused text with the message it must bring. The radio matters because columns and port
// ranges differ: Uhf takes address and COM1 to COM1024, Orv takes radio_id and COM1 to COM8.
struct BadUnits {
  const char* name;
  Radio radio;
  std::string text;
  std::string error;  // UnitsError::Text("u.csv")
};

void PrintTo(const BadUnits& b, std::ostream* os) {
  *os << b.name;
}

class UnitsRefused : public ::testing::TestWithParam<BadUnits> {};

TEST_P(UnitsRefused, NamingFileLineAndColumn) {
  UnitsTable table;
  UnitsError err;
  ASSERT_FALSE(radioctl::ParseUnits(GetParam().text, GetParam().radio, table, err));
  EXPECT_EQ(err.Text("u.csv"), GetParam().error);
  // No rows may come back even where good ones stood before the bad one, as in PortTwice, which
  // fails on its fourth line.
  EXPECT_TRUE(table.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitsRefused,
    ::testing::Values(
        // The reader.
        BadUnits{"QuoteInsideAField", Radio::Uhf, "port,address\nCOM1,1\"7\n",
                 "u.csv:2:2: a quote inside a field without quotes (quote the whole field and "
                 "double the quote)"},
        BadUnits{"TextAfterTheClosingQuote", Radio::Uhf, "port,address\n\"COM1\"x,17\n",
                 "u.csv:2:1: text after the closing quote"},
        BadUnits{"UnclosedQuote", Radio::Uhf, "port,address\nCOM1,17\nCOM2,\"18\n\n",
                 "u.csv:3:2: the quoted field is not closed"},
        BadUnits{"LoneCarriageReturn", Radio::Uhf, "port,address\rCOM1,17\n",
                 "u.csv:1:2: a carriage return without a line feed"},
        BadUnits{"BlankLineInTheMiddle", Radio::Uhf, "port,address\n\nCOM1,17\n",
                 "u.csv:2: an empty line (blank lines may only follow the last row)"},
        BadUnits{"RowTooWide", Radio::Uhf, "port,address\nCOM1,17\nCOM2,18,3\n",
                 "u.csv:3:3: a field beyond the header's 2 columns"},
        BadUnits{"RowTooNarrow", Radio::Uhf, "port,address,channel\nCOM1,17\n",
                 "u.csv:2:3 (channel): missing (the row has 2 fields, the header 3)"},
        // A quoted line break moves the place of what follows.
        BadUnits{"LineCountedInsideQuotes", Radio::Uhf,
                 "port,power\nCOM1,\"high\nlow\"\nCOM2,x\"\n",
                 "u.csv:4:2: a quote inside a field without quotes (quote the whole field and "
                 "double the quote)"},
        // The header.
        BadUnits{"Empty", Radio::Uhf, "\xEF\xBB\xBF",
                 "u.csv: the file is empty: it needs a header row (port, then keys)"},
        BadUnits{"PortNotFirst", Radio::Uhf, "address,port\n17,COM1\n",
                 "u.csv:1:1 (address): the first column must be \"port\""},
        BadUnits{"UnknownColumn", Radio::Orv, "port,radio_id,address\nCOM1,000001,17\n",
                 "u.csv:1:3 (address): unknown column (known: port, channel, air_rate, "
                 "serial_baud, serial_parity, radio_id)"},
        BadUnits{"ColumnTwice", Radio::Uhf, "port,channel,address,channel\nCOM1,1,2,3\n",
                 "u.csv:1:4 (channel): given twice (first in column 2)"},
        // Ports.
        BadUnits{"NotAPort", Radio::Uhf, "port,address\nCOM1,17\nttyUSB0,18\n",
                 "u.csv:3:1 (port): \"ttyUSB0\" is not a port (COM1 to COM1024)"},
        BadUnits{"OrvPortOutOfRange", Radio::Orv, "port,channel\nCOM9,1\n",
                 "u.csv:2:1 (port): \"COM9\" is not a port (COM1 to COM8)"},
        BadUnits{"PortTwice", Radio::Uhf, "port,address\nCOM1,17\nCOM2,18\ncom1,19\n",
                 "u.csv:4:1 (port): com1 is used again (first on line 2)"},
        // Values, as the configuration file checks them.
        BadUnits{"AddressAgain", Radio::Uhf, "port,address\nCOM1,17\nCOM2,18\nCOM3,017\n",
                 "u.csv:4:2 (address): 017 is used again (first on line 2)"},
        BadUnits{"RadioIdAgain", Radio::Orv, "port,radio_id\nCOM1,000001\nCOM2,000001\n",
                 "u.csv:3:2 (radio_id): 000001 is used again (first on line 2)"},
        BadUnits{"AddressOutOfRange", Radio::Uhf, "port,address\nCOM1,16777216\n",
                 "u.csv:2:2 (address): 16777216 is out of range (a whole number from 0 to "
                 "16777215)"},
        BadUnits{"WordNotInTheList", Radio::Uhf, "port,power\nCOM1,loud\n",
                 "u.csv:2:2 (power): \"loud\" is not one of default, high, medium, low"},
        BadUnits{"RadioIdNotSixDigits", Radio::Orv, "port,radio_id\nCOM1,12345\n",
                 "u.csv:2:2 (radio_id): \"12345\" is not six digits (write it in quotes, e.g. "
                 "\"012345\")"},
        BadUnits{"EmptyValue", Radio::Uhf, "port,channel\nCOM1,\n",
                 "u.csv:2:2 (channel): wrong type: expected a whole number from 1 to 8, found "
                 "\"\""},
        BadUnits{"ControlCharactersEscaped", Radio::Uhf, "port,chan\x1b[2Jnel\nCOM1,1\n",
                 "u.csv:1:2 (chan\\x1B[2Jnel): unknown column (known: port, channel, address, "
                 "air_rate, power, vox, squelch, hold_time, serial_baud, serial_parity)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value in a units file is refused with the same message as the same
// value in a configuration file.
TEST(Units, ValuesAreCheckedAsInTheConfigurationFile) {
  struct Case {
    Radio radio;
    const char* key;
    const char* value;
  };
  // Values inside and outside the limits are mixed: Uhf channel 8 is the top of its range and 0
  // lies below it. No verdict is listed, because the test asks only that both ways of setting a
  // value agree.
  const std::vector<Case> cases = {
      {Radio::Uhf, "channel", "0"},          {Radio::Uhf, "channel", "8"},
      {Radio::Uhf, "address", "-1"},         {Radio::Uhf, "address", "16777215"},
      {Radio::Uhf, "air_rate", "4800"},      {Radio::Uhf, "air_rate", "2400"},
      {Radio::Uhf, "power", "medium"},       {Radio::Uhf, "vox", "3"},
      {Radio::Uhf, "squelch", "2"},          {Radio::Uhf, "hold_time", "256"},
      {Radio::Uhf, "serial_baud", "19200"},  {Radio::Uhf, "serial_parity", "mark"},
      {Radio::Orv, "channel", "32"},         {Radio::Orv, "channel", "33"},
      {Radio::Orv, "air_rate", "300"},       {Radio::Orv, "serial_baud", "300"},
      {Radio::Orv, "serial_parity", "even"}, {Radio::Orv, "radio_id", "1234567"},
      {Radio::Orv, "radio_id", "000000"},    {Radio::Uhf, "hold_time", "1e2"},
  };
  for (const auto& c : cases) {
    // The sample Uhf file has no address among its parameters, so a line is added; without it the
    // search below would find nothing for the address cases.
    const std::string base = c.radio == Radio::Uhf ? With(radioctltest::kUhfFile, "  channel: 4\n",
                                                          "  channel: 4\n  address: 5\n")
                                                   : radioctltest::kOrvFile;
    // The key's line in the file with the value in place of the file's.
    const auto at = base.find("  " + std::string(c.key) + ": ");
    ASSERT_NE(at, std::string::npos) << c.key;
    // The line end is left out of the cut and comes back with base.substr(end): "  channel: 4"
    // becomes "  channel: 0" and the next line stays whole.
    const auto end = base.find('\n', at);
    const std::string file = base.substr(0, at) + "  " + c.key + ": " + c.value + base.substr(end);
    RadioConfig fromFile, fromUnits;
    ConfigError fileErr, unitsErr;
    // Both sides start from the same base text, so the whole parameter sets can be compared
    // afterwards, and a key that disturbed another one would show.
    ASSERT_TRUE(radioctl::ParseConfig(base, fromUnits, unitsErr));
    const bool fileTakes = radioctl::ParseConfig(file, fromFile, fileErr);
    const bool unitsTake = radioctl::SetParameter(c.radio, c.key, c.value, fromUnits, unitsErr);
    EXPECT_EQ(unitsTake, fileTakes) << c.key << "=" << c.value;
    if (fileTakes) {
      EXPECT_EQ(fromUnits.uhfParams, fromFile.uhfParams) << c.key << "=" << c.value;
      EXPECT_EQ(fromUnits.orvParams, fromFile.orvParams) << c.key << "=" << c.value;
    } else {
      // Field and wording are compared but no line number, since SetParameter gets no file text to
      // count lines in.
      EXPECT_EQ(unitsErr.field, fileErr.field);
      EXPECT_EQ(unitsErr.message, fileErr.message);
    }
  }
}

// EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in void
// functions.
RadioConfig File(const std::string& text) {
  RadioConfig c;
  ConfigError err;
  EXPECT_TRUE(radioctl::ParseConfig(text, c, err)) << err.Text("f");
  return c;
}

UnitsTable Table(const std::string& text, Radio radio) {
  UnitsTable t;
  UnitsError err;
  EXPECT_TRUE(radioctl::ParseUnits(text, radio, t, err)) << err.Text("u.csv");
  return t;
}

TEST(Units, EachPortGetsItsRowOverTheFile) {
  const RadioConfig file = File(radioctltest::kUhfFile);
  // Rows stand in the order 6, 2, 4 while the ports are given as 2, 4, 6, so matching by position
  // instead of by port would fail. The quotes around 200 must not make it anything but a number.
  const UnitsTable table = Table(
      "\xEF\xBB\xBFport,address,power\r\nCOM6,300,low\r\nCOM2,\"200\",high\r\nCOM4,7,default\r\n",
      Radio::Uhf);
  std::vector<RadioConfig> configs;
  std::string why;
  ASSERT_TRUE(
      radioctl::ConfigsForPorts(file, {2, 4, 6}, {&table, "u.csv", {}, "f.yaml"}, configs, why))
      << why;
  ASSERT_EQ(configs.size(), 3u);
  // Address and power for ports 2, 4 and 6 in that order. The power words become numbers: high is
  // 1, default 0 and low 3.
  const std::vector<std::pair<long, int>> want = {{200, 1}, {7, 0}, {300, 3}};
  for (std::size_t i = 0; i < 3; ++i) {
    // Starting from a copy of the file's parameters shows that keys without a column keep the
    // file's values.
    radioctl::UhfParams p = *file.uhfParams;
    p.address = want[i].first;
    p.power = want[i].second;
    EXPECT_EQ(configs[i].uhfParams, p) << i;
    EXPECT_EQ(configs[i].uhfChannels, file.uhfChannels) << i;
  }
}

// Numbers go up along the list as given, not by port number: COM3 comes first and gets 999998,
// COM1 gets 999999, the highest ID allowed.
TEST(Units, NumberedIdentitiesFollowThePortOrder) {
  std::vector<RadioConfig> configs;
  std::string why;
  ASSERT_TRUE(radioctl::ConfigsForPorts(File(radioctltest::kOrvFile), {3, 1},
                                        {nullptr, "", 999998, "f.yaml"}, configs, why))
      << why;
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[0].orvParams->radioId, "999998");
  EXPECT_EQ(configs[1].orvParams->radioId, "999999");
  EXPECT_EQ(configs[1].orvParams->channel, 12);  // the file's

  // A start of 0 has to count as numbering, not as no start given. The vector still holds the two
  // Orv results, which this call must replace.
  ASSERT_TRUE(radioctl::ConfigsForPorts(File(radioctltest::kUhfFile), {5, 9},
                                        {nullptr, "", 0, "f.yaml"}, configs, why))
      << why;
  EXPECT_EQ(configs[0].uhfParams->address, 0);
  EXPECT_EQ(configs[1].uhfParams->address, 1);
}

struct BadPorts {
  const char* name;
  Radio radio;
  std::string units;  // empty: no units file
  // Empty for no numbering at all; a plain number could not say that, since 0 is a valid start and
  // -1 is a case of its own below.
  std::optional<long> from;
  std::vector<int> ports;
  std::string error;
};

void PrintTo(const BadPorts& b, std::ostream* os) {
  *os << b.name;
}

class PortsRefused : public ::testing::TestWithParam<BadPorts> {};

TEST_P(PortsRefused, AsAWhole) {
  const BadPorts& b = GetParam();
  const RadioConfig file =
      File(b.radio == Radio::Uhf ? radioctltest::kUhfFile : radioctltest::kOrvFile);
  UnitsTable table;
  if (!b.units.empty()) table = Table(b.units, b.radio);
  std::vector<RadioConfig> configs;
  std::string why;
  EXPECT_FALSE(radioctl::ConfigsForPorts(
      file, b.ports, {b.units.empty() ? nullptr : &table, "u.csv", b.from, "f.yaml"}, configs,
      why));
  EXPECT_EQ(why, b.error);
  // Nothing is handed back for the good ports either, so a caller cannot go on with half a set.
  EXPECT_TRUE(configs.empty());
}

// Rows and ports must match both ways: a row without its port is refused, and so is a port without
// its row. In AddressFromPastTheRange the ports 4, 2, 7 would get 16777214, 16777215 and 16777216,
// so COM7 is the one that passes the top. The option named in the message follows the radio.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortsRefused,
    ::testing::Values(
        BadPorts{"RowForAPortNotGiven",
                 Radio::Uhf,
                 "port,address\nCOM1,1\nCOM3,3\n",
                 {},
                 {1},
                 "u.csv:3:1 (port): COM3 is not given with --port"},
        BadPorts{"PortWithoutARow",
                 Radio::Uhf,
                 "port,address\nCOM1,1\n",
                 {},
                 {1, 2},
                 "u.csv: no row for COM2 (given with --port)"},
        BadPorts{"ColumnAndNumbering",
                 Radio::Orv,
                 "port,channel,radio_id\nCOM1,3,000001\n",
                 5,
                 {1},
                 "u.csv:1:3 (radio_id): given with --id-from too: set it in one place"},
        BadPorts{"AddressFromPastTheRange",
                 Radio::Uhf,
                 "",
                 16777214,
                 {4, 2, 7},
                 "--address-from 16777214: COM7 would get 16777216, past the range (0 to "
                 "16777215)"},
        BadPorts{"IdFromOutOfRange",
                 Radio::Orv,
                 "",
                 1000000,
                 {1},
                 "--id-from 1000000 is out of range (0 to 999999)"},
        BadPorts{"NegativeAddressFrom",
                 Radio::Uhf,
                 "",
                 -1,
                 {1},
                 "--address-from -1 is out of range (0 to 16777215)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Units, AFileWithoutParametersHasNothingForThemToChange) {
  // The text to take out repeats the sample file's parameters section, so a change to the sample
  // needs the same change here.
  const RadioConfig channelsOnly = File(With(radioctltest::kUhfFile,
                                             "parameters:\n  channel: 4\n  air_rate: 1200\n  "
                                             "power: high\n  vox: 2\n  squelch: 1\n  hold_time: "
                                             "7\n  serial_baud: 9600\n  serial_parity: none\n",
                                             ""));
  ASSERT_FALSE(channelsOnly.uhfParams);
  std::vector<RadioConfig> configs;
  std::string why;
  EXPECT_FALSE(
      radioctl::ConfigsForPorts(channelsOnly, {1}, {nullptr, "", 1, "f.yaml"}, configs, why));
  EXPECT_EQ(why, "f.yaml: the file has no parameters section for --address-from to change");
  // A units file of ports alone changes nothing, and is fine.
  const UnitsTable ports = Table("port\nCOM1\n", Radio::Uhf);
  ASSERT_TRUE(
      radioctl::ConfigsForPorts(channelsOnly, {1}, {&ports, "u.csv", {}, "f.yaml"}, configs, why))
      << why;
  EXPECT_EQ(configs.at(0).uhfChannels, channelsOnly.uhfChannels);
}

}  // namespace
