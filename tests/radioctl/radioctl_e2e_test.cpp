// radioctl as a user runs it, against radiosim on ptys in a private port map
// directory in which COM1 to COM8 are all taken (no real port is ever used).
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "config_file.h"
#include "job.h"
#include "radioctl_files.h"
#include "radioctl_fixture.h"
#include "run_program.h"
#include "runner.h"
#include "temp_dir.h"

namespace {

using radioctltest::CountLines;
using radioctltest::Ran;
using radioctltest::ReadAll;
using radioctltest::With;
using radioctltest::WriteAll;

class Radioctl : public radioctltest::RadioctlFixture {
 protected:
  static radioctl::RadioConfig Parse(const std::string& text) {
    radioctl::RadioConfig c;
    radioctl::ConfigError err;
    EXPECT_TRUE(radioctl::ParseConfig(text, c, err)) << err.Text("file") << "\n" << text;
    return c;
  }
  // Lines of b that differ from the same line of a (same length files).
  static std::vector<std::string> ChangedLines(const std::string& a, const std::string& b) {
    std::istringstream ia(a), ib(b);
    std::vector<std::string> changed;
    std::string la, lb;
    while (std::getline(ib, lb)) {
      if (!std::getline(ia, la) || la != lb) changed.push_back(lb);
    }
    return changed;
  }
};

TEST_F(Radioctl, UhfReadEditTwoValuesWriteReadAgainOnlyThoseDiffer) {
  Sim(1, "uhf");
  Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("a.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "COM1: read at 9600 baud, no parity, saved to " + Path("a.yaml") + "\n");
  const std::string a = ReadAll(Path("a.yaml"));
  // The simulated radio's own values, in the window's units.
  EXPECT_NE(a.find("  channel: 3 "), std::string::npos) << a;
  EXPECT_NE(a.find("  address: 12345 "), std::string::npos) << a;
  EXPECT_NE(a.find("  2: {tx: 460.5, rx: 465.525}"), std::string::npos) << a;

  const std::string b =
      With(With(a, "  channel: 3 ", "  channel: 6 "), "  2: {tx: 460.5,", "  2: {tx: 450.125,");
  WriteAll(Path("b.yaml"), b);
  r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", Path("b.yaml"), "--trace",
           Path("write.trace"), "--no-backup"});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "COM1: written and verified at 9600 baud, no parity\n");

  r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("c.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string c = ReadAll(Path("c.yaml"));
  EXPECT_EQ(c, b);
  EXPECT_EQ(ChangedLines(a, c).size(), 2u);
  EXPECT_EQ(ChangedLines(a, c), ChangedLines(a, b));

  // The trace: every request of the write and of its read-back, in the
  // log's hex form; the channel-2 write carries the new transmit code.
  const std::string trace = ReadAll(Path("write.trace"));
  EXPECT_EQ(CountLines(trace, "COM1 <- 55 AA 07 01 02 8C AA 98 2A "), 1) << trace;
  EXPECT_EQ(CountLines(trace, " COM1 <- 55 AA 03 07 06 "), 1) << trace;  // channel 6
  EXPECT_EQ(CountLines(trace, " COM1 <- 55 AA 03 02 "), 8) << trace;     // read-back
}

TEST_F(Radioctl, OrvReadEditWriteReadAgainOnlyThoseDiffer) {
  Sim(2, "orv", {"--baud", "2400", "--channel", "7"});
  Ran r = Ctl({"orv", "read", "--port", "COM2", "-o", Path("a.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "COM2: read at 2400 baud, no parity, saved to " + Path("a.yaml") + "\n");
  const std::string a = ReadAll(Path("a.yaml"));
  const std::string b = With(With(a, "  channel: 7 ", "  channel: 31"), "\"123456\"", "\"000042\"");
  ASSERT_NE(a, b) << a;
  WriteAll(Path("b.yaml"), b);
  r = Ctl({"orv", "write", "--port", "COM2", Path("b.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  r = Ctl({"orv", "read", "--port", "COM2", "--json"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["values"]["parameters"]["channel"], 31);
  EXPECT_EQ(j["values"]["parameters"]["radio_id"], "000042");
  EXPECT_EQ(j["result"], "ok");
  r = Ctl({"orv", "read", "--port", "COM2", "-o", Path("c.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ChangedLines(a, ReadAll(Path("c.yaml"))).size(), 2u);
  EXPECT_EQ(ChangedLines(a, ReadAll(Path("c.yaml"))), ChangedLines(a, b));
}

TEST_F(Radioctl, FindsARadioAt2400Odd) {
  Sim(3, "uhf", {"--baud", "2400", "--parity", "odd"});
  Ran r = Ctl({"uhf", "find", "--port", "COM3", "--json", "--trace", Path("find.trace")});
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["baud"], 2400);
  // A pty keeps the odd flag: the radio answers the 2400-baud attempt with
  // odd parity, attempt 8 of the search after the request sent at opening.
  EXPECT_EQ(CountLines(ReadAll(Path("find.trace")), " COM3 <- 55 AA 03 10 00 00 13 "), 1 + 8);
}

TEST_F(Radioctl, ThreeRadiosAreWrittenAtOnce) {
  Sim(1, "uhf");
  Sim(4, "uhf");
  Sim(6, "uhf");
  WriteAll(Path("all.yaml"), radioctltest::kUhfFile);
  Ran r = Ctl({"uhf", "write", "--port", "COM1", "--port", "COM4", "--port", "COM6", "--baud",
               "9600", Path("all.yaml"), "--trace", Path("all.trace")});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(r.out,
            "COM1: written and verified at 9600 baud, no parity\n"
            "COM4: written and verified at 9600 baud, no parity\n"
            "COM6: written and verified at 9600 baud, no parity\n");
  // They ran side by side: each radio's first request went out before any
  // radio's last one.
  const std::string trace = ReadAll(Path("all.trace"));
  std::istringstream in(trace);
  std::map<std::string, std::pair<int, int>> span;  // port -> first, last line
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    std::istringstream words(line);
    std::string stamp, port, dir;
    words >> stamp >> port >> dir;
    if (dir != "<-") continue;
    if (!span.count(port)) span[port] = {n, n};
    span[port].second = n;
  }
  ASSERT_EQ(span.size(), 3u) << trace;
  int lastFirst = 0, firstLast = n;
  for (const auto& [port, s] : span) {
    lastFirst = std::max(lastFirst, s.first);
    firstLast = std::min(firstLast, s.second);
  }
  EXPECT_LT(lastFirst, firstLast);
}

struct Failing {
  const char* name;
  const char* radio;
  std::vector<std::string> simArgs;  // empty: nothing answers
  std::vector<std::string> args;     // after the radio; the port is COM5
  int exit;
  std::string message;  // the whole result line
  std::string request;  // a request in the trace ...
  int count;            // ... and how often it was sent
};

void PrintTo(const Failing& f, std::ostream* os) {
  *os << f.name;
}

class RadioctlFails : public Radioctl, public ::testing::WithParamInterface<Failing> {};

TEST_P(RadioctlFails, WithTheRightCodeAndMessage) {
  const Failing& f = GetParam();
  if (f.simArgs.empty()) {
    Silent(5);
  } else {
    Sim(5, f.radio, f.simArgs);
  }
  std::vector<std::string> args = {f.radio};
  args.insert(args.end(), f.args.begin(), f.args.end());
  args.insert(args.end(), {"--port", "COM5", "--trace", Path("trace")});
  for (auto& a : args)
    if (a == "FILE") a = Path("file.yaml");
  WriteAll(Path("file.yaml"),
           std::string(f.radio) == "uhf" ? radioctltest::kUhfFile : radioctltest::kOrvFile);
  const Ran r = Ctl(args);
  EXPECT_EQ(r.exit, f.exit) << r.out << r.err;
  // A read that prints its file on standard output reports on standard error.
  EXPECT_NE((r.out + r.err).find(f.message + "\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(CountLines(ReadAll(Path("trace")), " COM5 <- " + f.request), f.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadioctlFails,
    ::testing::Values(
        // The search: 16 attempts after the request at opening, then "查找失败".
        Failing{"UhfSilentSearch",
                "uhf",
                {},
                {"find"},
                2,
                "COM5: no answer from the radio (find the radio)",
                "55 AA 03 10 00 00 13 ",
                17},
        // Seven read requests on seven ticks, none answered.
        Failing{"UhfSilentRead",
                "uhf",
                {},
                {"read", "--baud", "9600"},
                2,
                "COM5: no answer from the radio (read parameters); leave out --baud and --parity "
                "to search",
                "55 AA 03 ",
                1 + 7},
        // 19 connect tries, each probe waited out.
        Failing{"OrvSilent",
                "orv",
                {},
                {"read"},
                2,
                "COM5: no answer from the radio at any line setting",
                "55 AA 03 27 00 00 2A ",
                19},
        // The first write (the channel) is refused; the rest of the page is
        // still sent, as the window does, and nothing is verified.
        Failing{"UhfRefusesWrite",
                "uhf",
                {"--refuse-writes"},
                {"write", "--baud", "9600", "FILE"},
                1,
                "COM5: the radio refused the write of channel, address, air_rate, power, vox, "
                "squelch, hold_time, serial_baud, serial_parity",
                "55 AA 03 07 04 ",
                1},
        Failing{"OrvRefusesWrite",
                "orv",
                {"--refuse-writes"},
                {"write", "FILE"},
                1,
                "COM5: the radio refused the write",
                "55 AA 04 20 05 02 ",
                1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Radioctl, PortErrorsAndUsage) {
  Ran r = Ctl({"uhf", "read", "--port", "COM40", "--baud", "9600"});
  EXPECT_EQ(r.exit, 3);
  EXPECT_EQ(r.err.find("COM40: No such port: COM40 (errno 2)"), 0u) << r.err;
  r = Ctl({"orv", "read", "--port", "COM9"});
  EXPECT_EQ(r.exit, 4);
  EXPECT_EQ(r.err, "radioctl: --port COM9: expected COM1 to COM8\n");
  r = Ctl({"uhf", "read"});
  EXPECT_EQ(r.exit, 4);
  r = Ctl({"uhf", "read", "--port", "COM1", "--port", "COM2", "-o", Path("one.yaml")});
  EXPECT_EQ(r.exit, 4);
  EXPECT_NE(r.err.find("needs %p"), std::string::npos) << r.err;
  r = Ctl({"--help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("Exit codes: 0 success"), std::string::npos) << r.out;
}

struct Bad {
  const char* name;
  std::string text;
  std::string error;  // what radioctl says, behind the file's name
};

void PrintTo(const Bad& b, std::ostream* os) {
  *os << b.name;
}

class RadioctlBadFile : public Radioctl, public ::testing::WithParamInterface<Bad> {};

TEST_P(RadioctlBadFile, NamesLineAndFieldAndSendsNothing) {
  auto& sim = Sim(1, "uhf");
  WriteAll(Path("bad.yaml"), GetParam().text);
  const Ran r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", Path("bad.yaml"),
                     "--trace", Path("trace")});
  EXPECT_EQ(r.exit, 4);
  EXPECT_EQ(r.err, "radioctl: " + Path("bad.yaml") + GetParam().error + "; nothing was sent\n");
  EXPECT_EQ(r.out, "");
  // The port was never opened: no trace, and the radio heard nothing.
  EXPECT_FALSE(std::ifstream(Path("trace")).good());
  EXPECT_EQ(sim.Log().find("PC ->"), std::string::npos) << sim.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadioctlBadFile,
    ::testing::Values(
        Bad{"SyntaxError", With(radioctltest::kUhfFile, "  hold_time: 7\n", "  hold_time: [7\n"),
            ":9:14: syntax error: end of sequence flow not found in \"  serial_baud: 9600\""},
        Bad{"UnknownKey", With(radioctltest::kUhfFile, "  power: high\n", "  powr: high\n"),
            ":5:3: parameters.powr: unknown key (known here: channel, address, air_rate, power, "
            "vox, squelch, hold_time, serial_baud, serial_parity)"},
        Bad{"FrequencyOutOfRange", With(radioctltest::kUhfFile, "rx: 454}", "rx: 800}"),
            ":16:20: channels.5.rx: 800 MHz is out of range (above 0 and at most 797.7875 MHz)"},
        Bad{"WrongType", With(radioctltest::kUhfFile, "squelch: 1", "squelch: loud"),
            ":7:12: parameters.squelch: wrong type: expected one of 1, 2, found \"loud\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever holds a worker, its parent stops it at the job's deadline and
// reports the radio as not answering; here a search of about 8 s gets 1.5 s.
TEST_F(Radioctl, AWorkerPastItsDeadlineIsStoppedAndCountsAsNoAnswer) {
  Silent(1);
  const radioctl::JobRequest job = UhfJob(radioctl::Command::Find, 1);
  radioctl::RunOptions options;
  options.traceFile = Path("trace");
  options.deadline = std::chrono::milliseconds(1500);

  const Ran ran = RunHere(job, options);
  const auto took = std::chrono::steady_clock::now() - job.start;

  EXPECT_EQ(ran.exit, radioctl::kExitNoAnswer);
  EXPECT_EQ(ran.out, "COM1: no result within 1 s; the work on this port was stopped\n");
  const std::string trace = ReadAll(Path("trace"));
  EXPECT_NE(trace.find(" COM1 <- 55 AA 03 10 00 00 13 "), std::string::npos) << trace;
  EXPECT_NE(trace.find(" COM1 stopped: no result within 1 s\n"), std::string::npos) << trace;
  EXPECT_LT(took, std::chrono::seconds(6)) << "the search's own end is about 8 s";
}

// A write stopped at its deadline may have left the radio half written, so it
// is not reported as a radio that merely did not answer.
TEST_F(Radioctl, AWriteStoppedAtItsDeadlineSaysTheRadioMayBePartlyWritten) {
  Silent(1);
  radioctl::JobRequest job = UhfJob(radioctl::Command::Write, 1);
  radioctl::ConfigError err;
  ASSERT_TRUE(radioctl::ParseConfig(radioctltest::kUhfFile, job.config, err)) << err.Text("file");
  radioctl::RunOptions options;
  options.traceFile = Path("trace");
  options.deadline = std::chrono::milliseconds(1500);

  const Ran ran = RunHere(job, options);

  EXPECT_EQ(ran.exit, radioctl::kExitRefused);
  EXPECT_EQ(ran.out,
            "COM1: no result within 1 s; the write was interrupted, the radio may hold part of "
            "the values\n");
  const std::string trace = ReadAll(Path("trace"));
  EXPECT_NE(trace.find(" COM1 stopped: no result within 1 s, write interrupted\n"),
            std::string::npos)
      << trace;
}

}  // namespace
