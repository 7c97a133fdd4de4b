// radioctl write with each radio's own values (--units, --address-from,
// --id-from) and radioctl ports, against three radiosim radios on ptys in a
// private map directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "radioctl_files.h"
#include "radioctl_fixture.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using radioctltest::Ran;
using radioctltest::ReadAll;
using radioctltest::WriteAll;

class RadioctlUnits : public radioctltest::RadioctlFixture {
 protected:
  void Sims(const std::string& radio, std::vector<std::string> extra = {}) {
    for (int com : kPorts) Sim(com, radio, extra);
  }
  // radioctl RADIO COMMAND --port COM1 --port COM4 --port COM6 ARGS...
  Ran OnAll(const std::string& radio, const std::string& command, std::vector<std::string> args) {
    std::vector<std::string> all = {radio, command};
    for (int com : kPorts) all.insert(all.end(), {"--port", "COM" + std::to_string(com)});
    all.insert(all.end(), args.begin(), args.end());
    return Ctl(all);
  }
  // Each port's `parameters` as read back, by port.
  std::map<std::string, json> ReadBack(const std::string& radio, std::vector<std::string> args) {
    args.push_back("--json");
    const Ran r = OnAll(radio, "read", args);
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    std::map<std::string, json> values;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      const json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.contains("values")) values[j["port"]] = j["values"]["parameters"];
    }
    return values;
  }

  static constexpr int kPorts[] = {1, 4, 6};
};

TEST_F(RadioctlUnits, UhfEachRadioGetsItsRowOfTheCsv) {
  Sims("uhf");
  WriteAll(Path("all.yaml"), radioctltest::kUhfFile);
  // Rows in another order than the ports, quoted fields, CRLF and a BOM, as
  // spreadsheets write them.
  WriteAll(Path("units.csv"),
           "\xEF\xBB\xBFport,address,channel\r\n"
           "COM6,\"600\",8\r\n"
           "COM1,100,2\r\n"
           "COM4,16777215,5\r\n");
  Ran r = OnAll("uhf", "write", {"--baud", "9600", Path("all.yaml"), "--units", Path("units.csv")});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(r.out,
            "COM1: written and verified at 9600 baud, no parity\n"
            "COM4: written and verified at 9600 baud, no parity\n"
            "COM6: written and verified at 9600 baud, no parity\n");
  // The radios' logs show the frames they heard (what the refused cases look for).
  for (const auto& sim : sims_)
    EXPECT_NE(sim->Log().find("PC ->"), std::string::npos) << sim->Log();
  const auto values = ReadBack("uhf", {"--baud", "9600"});
  ASSERT_EQ(values.size(), 3u);
  const std::map<std::string, std::pair<long, int>> want = {
      {"COM1", {100, 2}}, {"COM4", {16777215, 5}}, {"COM6", {600, 8}}};
  for (const auto& [port, v] : want) {
    EXPECT_EQ(values.at(port)["address"], v.first) << port;
    EXPECT_EQ(values.at(port)["channel"], v.second) << port;
    EXPECT_EQ(values.at(port)["hold_time"], 7) << port;  // the file's
  }
  // The units that wrote the batch also check it; without them each radio
  // differs from the file in its own values.
  r = OnAll("uhf", "check", {"--baud", "9600", Path("all.yaml"), "--units", Path("units.csv")});
  EXPECT_EQ(r.exit, 0) << r.err << r.out;
  r = OnAll("uhf", "check", {"--baud", "9600", Path("all.yaml")});
  EXPECT_EQ(r.exit, 1) << r.err << r.out;
  EXPECT_NE(r.out.find("COM4: parameters.channel: file 4, radio 5\n"), std::string::npos) << r.out;
}

TEST_F(RadioctlUnits, OrvIdsNumberedInThePortOrder) {
  Sims("orv");
  WriteAll(Path("all.yaml"), radioctltest::kOrvFile);
  Ran r = OnAll("orv", "write", {Path("all.yaml"), "--id-from", "99"});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  const auto values = ReadBack("orv", {});
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values.at("COM1")["radio_id"], "000099");
  EXPECT_EQ(values.at("COM4")["radio_id"], "000100");
  EXPECT_EQ(values.at("COM6")["radio_id"], "000101");
  for (const auto& [port, v] : values) EXPECT_EQ(v["channel"], 12) << port;
}

struct Refused {
  const char* name;
  std::string csv;  // empty: no --units
  std::vector<std::string> args;
  std::string error;  // after "radioctl: ", before "; nothing was sent"; UNITS is the CSV's path
};

void PrintTo(const Refused& r, std::ostream* os) {
  *os << r.name;
}

class RadioctlUnitsRefused : public RadioctlUnits, public ::testing::WithParamInterface<Refused> {};

// Everything is checked before the first port is opened: no radio hears a frame.
TEST_P(RadioctlUnitsRefused, SendsNothingToAnyRadio) {
  const Refused& c = GetParam();
  Sims("uhf");
  WriteAll(Path("all.yaml"), radioctltest::kUhfFile);
  std::vector<std::string> args = {Path("all.yaml"), "--baud", "9600", "--trace", Path("trace")};
  if (!c.csv.empty()) {
    WriteAll(Path("units.csv"), c.csv);
    args.insert(args.end(), {"--units", Path("units.csv")});
  }
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Ran r = OnAll("uhf", "write", args);
  EXPECT_EQ(r.exit, 4);
  std::string error = c.error;
  if (const auto at = error.find("UNITS"); at != std::string::npos)
    error.replace(at, 5, Path("units.csv"));
  EXPECT_EQ(r.err, "radioctl: " + error + "; nothing was sent\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::ifstream(Path("trace")).good());
  for (const auto& sim : sims_)
    EXPECT_EQ(sim->Log().find("PC ->"), std::string::npos) << sim->Log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadioctlUnitsRefused,
    ::testing::Values(
        Refused{"AddressUsedAgain",
                "port,address\nCOM1,17\nCOM4,18\nCOM6,17\n",
                {},
                "UNITS:4:2 (address): 17 is used again (first on line 2)"},
        Refused{"BadValueInTheLastRow",
                "port,address,hold_time\nCOM1,1,0\nCOM4,2,0\nCOM6,3,256\n",
                {},
                "UNITS:4:3 (hold_time): 256 is out of range (a whole number from 0 to 255)"},
        Refused{"PortWithoutARow",
                "port,address\nCOM1,1\nCOM6,3\n",
                {},
                "UNITS: no row for COM4 (given with --port)"},
        Refused{"AddressFromPastTheRange",
                "",
                {"--address-from", "16777214"},
                "--address-from 16777214: COM6 would get 16777216, past the range (0 to "
                "16777215)"},
        Refused{"AddressFromAndTheColumn",
                "port,address\nCOM1,1\nCOM4,2\nCOM6,3\n",
                {"--address-from", "5"},
                "UNITS:1:2 (address): given with --address-from too: set it in one place"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioctlUnits, PortsListsTheMapDirectorysEntries) {
  Sims("uhf");
  ASSERT_EQ(symlink("rfc2217://lab-pi:2217", (map_.path() + "/COM9").c_str()), 0);
  Ran r = Ctl({"ports", "--json"});
  ASSERT_EQ(r.exit, 0) << r.err;
  std::map<std::string, json> listed;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const json j = json::parse(line);
    listed[j["port"]] = j;
  }
  for (const auto& sim : sims_) {
    const std::string port = sim->linkPath().substr(sim->linkPath().rfind('/') + 1);
    ASSERT_TRUE(listed.count(port)) << port << "\n" << r.out;
    const json& j = listed[port];
    char target[256] = {};
    ASSERT_GT(readlink(sim->linkPath().c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(j["device"], target) << j;
    EXPECT_EQ(j["description"], "Pseudo-terminal (" + std::string(target) + ")") << j;
    EXPECT_EQ(j["source"], "link") << j;
    EXPECT_EQ(j["present"], true) << j;
  }
  ASSERT_TRUE(listed.count("COM9")) << r.out;
  EXPECT_EQ(listed["COM9"]["url"], "rfc2217://lab-pi:2217");

  // The table names the same ports, one line each after the header.
  r = Ctl({"ports"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.rfind("PORT ", 0), 0u) << r.out;
  for (const auto& [port, j] : listed)
    EXPECT_NE(r.out.find("\n" + port + " "), std::string::npos) << r.out;
  // Listing spoke to no radio.
  for (const auto& sim : sims_)
    EXPECT_EQ(sim->Log().find("PC ->"), std::string::npos) << sim->Log();
}

// A map directory others can write to is not used, and `ports` says why.
TEST_F(RadioctlUnits, PortsSaysWhyAMapDirectoryIsNotUsed) {
  Sims("uhf");
  TakeTheRest();  // before the chmod: no link can be added after it
  ASSERT_EQ(chmod(map_.path().c_str(), 0777), 0);
  const Ran r = Run({"ports", "--json"});
  chmod(map_.path().c_str(), 0700);
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.err, "radioctl: port map directory not used: " + map_.path() +
                       " can be written by other users (mode 0777)\n");
  for (const auto& sim : sims_) {
    char target[256] = {};
    ASSERT_GT(readlink(sim->linkPath().c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(r.out.find(target), std::string::npos) << r.out;
  }
}

}  // namespace
