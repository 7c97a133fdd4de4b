// radioctl on a production line: how each ending is told, check, the backup
// before a write and the record, against radiosim on ptys in a private port
// map directory (COM1 to COM8 all taken, no real port is ever used).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config_file.h"
#include "job.h"
#include "outcome.h"
#include "radioctl_files.h"
#include "radioctl_fixture.h"
#include "record.h"
#include "run_program.h"
#include "runner.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using radioctltest::CountLines;
using radioctltest::Ran;
using radioctltest::ReadAll;
using radioctltest::With;
using radioctltest::WriteAll;

// Walks one table through all four functions that tell an ending. Several endings share exit code
// 1 (refused, not-held, differs, interrupted, bad-value), so a caller that must tell them apart
// needs the name, not the code.
TEST(RadioctlOutcomes, EachEndingHasOneCodeNameAndMessageForm) {
  using radioctl::Outcome;
  struct Row {
    Outcome outcome;
    // The detail handed to OutcomeMessage, whose wording depends on the outcome: Done and
    // UsageError print it bare after the port, Refused puts "the radio refused " before it, and
    // Interrupted turns "120 s" into "no result within 120 s; ...". LineLost is given an empty
    // detail and still yields a full sentence.
    const char* what;
    int exit;
    const char* name;
    const char* message;
  };
  const Row rows[] = {
      {Outcome::Done, "read at 9600 baud, no parity", 0, "done",
       "COM1: read at 9600 baud, no parity"},
      {Outcome::Refused, "the write of air_rate", 1, "refused",
       "COM1: the radio refused the write of air_rate"},
      {Outcome::NotHeld, "channels.5.tx", 1, "not-held",
       "COM1: verify failed, the radio holds other values for channels.5.tx"},
      {Outcome::Differs, "channels.5.tx", 1, "differs",
       "COM1: the radio differs from the file in channels.5.tx"},
      {Outcome::Interrupted, "120 s", 1, "interrupted",
       "COM1: no result within 120 s; the write was interrupted, the radio may hold part of the "
       "values"},
      {Outcome::NoAnswer, "answer from the radio (read channels)", 2, "no-answer",
       "COM1: no answer from the radio (read channels)"},
      {Outcome::BadValue, "power 7, outside the list", 1, "bad-value",
       "COM1: the radio sent power 7, outside the list"},
      {Outcome::PortFailure, "No such port: COM1 (errno 2)", 3, "port-failure",
       "COM1: No such port: COM1 (errno 2)"},
      {Outcome::LineLost, "", 3, "line-lost", "COM1: the port went away"},
      {Outcome::UsageError, "cannot save the file: x", 4, "usage", "COM1: cannot save the file: x"},
      {Outcome::Internal, "boom", 70, "internal", "COM1: internal error: boom"},
  };
  for (const Row& r : rows) {
    // The checks below do not stop the loop, so the row's name in each failure is what shows which
    // outcome went wrong.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(radioctl::ExitCodeOf(r.outcome), r.exit);
    EXPECT_STREQ(radioctl::OutcomeName(r.outcome), r.name);
    // The name must lead back to the same outcome, so no two rows can share one.
    EXPECT_EQ(radioctl::OutcomeNamed(r.name), r.outcome);
    EXPECT_EQ(radioctl::OutcomeMessage(r.outcome, "COM1", r.what), r.message);
  }
  // An unknown name gives no value instead of falling back to some outcome. "ok" is a near miss:
  // `--json` output uses it under "result", but it is not an outcome name.
  EXPECT_EQ(radioctl::OutcomeNamed("ok"), std::nullopt);
}

// The standard test vector for SHA-256, in lower-case hex. It pins the digest independently,
// because the record test below computes its expected file digest with this same function.
TEST(RadioctlOutcomes, FileDigestIsSha256) {
  EXPECT_EQ(radioctl::Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class Batch : public radioctltest::RadioctlFixture {
 protected:
  // The default backup folder, used when no --backup-dir is given. Tests also check that it does
  // not exist where no backup should have landed there.
  std::string Backups() const { return state_ / "radioctl/backups"; }
  // The COM name is a symbolic link in the private port map; its direct target is the device path
  // that backups and records must name. read_symlink throws if the entry is missing or is not a
  // link.
  std::string Device(int com) const {
    return std::filesystem::read_symlink(map_.path() + "/COM" + std::to_string(com)).string();
  }
  // Each line must be a complete JSON document: json::parse throws on a torn or blank line, which
  // fails the calling test. That is how the tests notice output of several radios running into
  // each other.
  static std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  static int Mode(const std::string& path) {
    struct stat st {};
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky,
    // so a comparison with 0700 or 0600 is exact. A failed stat gives -1, which equals no mode.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
};

// What the simulated radio's log shows the PC sent that changes the radio.
int WritesIn(const std::string& log) {
  std::istringstream in(log);
  int n = 0;
  // A line counts once, and only if it has both the "PC ->" direction and the word "write", so
  // what the radio sends back is left out. An empty log also gives 0.
  for (std::string line; std::getline(in, line);)
    if (line.find("PC ->") != std::string::npos && line.find("write") != std::string::npos) ++n;
  return n;
}

TEST_F(Batch, UhfCheckNamesAChangedChannelWithBothValuesAndNeverWrites) {
  auto& sim = Sim(1, "uhf");
  Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("a.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string a = ReadAll(Path("a.yaml"));
  r = Ctl({"uhf", "check", "--port", "COM1", "--baud", "9600", Path("a.yaml")});
  EXPECT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "COM1: read at 9600 baud, no parity, holds the file's values\n");

  radioctl::RadioConfig changed;
  radioctl::ConfigError err;
  ASSERT_TRUE(radioctl::ParseConfig(a, changed, err)) << err.Text("a.yaml");
  // Channel keys in the file start at 1, so index 4 is channels.5. This is a reference into
  // `changed`: the old text has to be taken before the code is altered, and the alteration lands
  // in the file emitted below.
  auto& ch5 = (*changed.uhfChannels)[4];
  const std::string radioTx = radioctl::TxText(ch5.txCode);
  // Ten steps make 125 kHz, so one step of the code is 12.5 kHz.
  ch5.txCode += 10;  // 125 kHz up
  const std::string fileTx = radioctl::TxText(ch5.txCode);
  WriteAll(Path("b.yaml"), radioctl::EmitConfig(changed, "one channel changed"));
  r = Ctl({"uhf", "check", "--port", "COM1", "--baud", "9600", Path("b.yaml")});
  EXPECT_EQ(r.exit, 1) << r.err << r.out;
  EXPECT_EQ(r.out, "COM1: channels.5.tx: file " + fileTx + ", radio " + radioTx +
                       "\n"
                       "COM1: the radio differs from the file in channels.5.tx\n");

  r = Ctl({"uhf", "check", "--port", "COM1", "--baud", "9600", "--json", Path("b.yaml")});
  EXPECT_EQ(r.exit, 1);
  const json j = json::parse(r.out);
  EXPECT_EQ(j["command"], "check");
  EXPECT_EQ(j["outcome"], "differs");
  EXPECT_EQ(j["fields"], json::array({"channels.5.tx"}));
  // Both texts are spliced in without quotes, so this expects the frequencies as JSON numbers,
  // whereas the plain output shows them as text.
  EXPECT_EQ(j["differences"], json::parse(R"([{"key": "channels.5.tx", "file": )" + fileTx +
                                          R"(, "radio": )" + radioTx + "}]"));
  // Reads only: the radio heard requests, and not one of them a write.
  const std::string log = sim.Log();
  // Without this check a count of zero writes would prove little, since a log that recorded
  // nothing would pass as well.
  EXPECT_GT(CountLines(log, "PC -> 55 AA 03 02 "), 0) << log;
  EXPECT_EQ(WritesIn(log), 0) << log;
}

TEST_F(Batch, OrvCheckNamesEachDifferingField) {
  auto& sim = Sim(2, "orv", {"--channel", "7"});
  Ran r = Ctl({"orv", "read", "--port", "COM2", "-o", Path("a.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string a = ReadAll(Path("a.yaml"));
  // Two fields are changed so that the report has to list both, in file order. The spaces around
  // the channel number are part of the match, which keeps it from hitting a longer number that
  // starts with 7.
  WriteAll(Path("b.yaml"),
           With(With(a, "  channel: 7 ", "  channel: 9 "), "\"123456\"", "\"654321\""));
  r = Ctl({"orv", "check", "--port", "COM2", Path("b.yaml")});
  EXPECT_EQ(r.exit, 1) << r.err << r.out;
  // The id stands in quotes in the file but is printed bare in the message.
  EXPECT_EQ(r.out,
            "COM2: parameters.channel: file 9, radio 7\n"
            "COM2: parameters.radio_id: file 654321, radio 123456\n"
            "COM2: the radio differs from the file in parameters.channel, "
            "parameters.radio_id\n");
  EXPECT_EQ(WritesIn(sim.Log()), 0) << sim.Log();
  // A radio that does not answer (COM3 is silent) is told as always.
  r = Ctl({"orv", "check", "--port", "COM3", Path("b.yaml")});
  EXPECT_EQ(r.exit, 2) << r.out;
}

// The backup is what `read -o` saves, with the device named on top, and
// writing it puts the radio back as it was.
TEST_F(Batch, UhfWriteSavesABackupFirstAndTheBackupRestoresTheRadio) {
  Sim(1, "uhf");
  Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("before.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  WriteAll(Path("line.yaml"), radioctltest::kUhfFile);
  r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", "--json", Path("line.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  const json j = json::parse(r.out);
  const std::string backup = j["backup"];
  // regex_match needs the whole path to fit: eight date digits, T, six time digits, Z, and no
  // suffix on this first backup.
  EXPECT_TRUE(std::regex_match(backup, std::regex(Backups() + "/COM1-[0-9]{8}T[0-9]{6}Z\\.yaml")))
      << backup;
  EXPECT_EQ(Mode(Backups()), 0700);
  EXPECT_EQ(Mode(backup), 0600);
  const std::string saved = ReadAll(backup);
  // The leading newline ties the device line to the start of a line, after at least one other line
  // of the header.
  EXPECT_NE(saved.find("\n# device " + Device(1) + "\n"), std::string::npos) << saved;
  // 12345 is the address the simulated radio starts with, so finding it shows the values were read
  // before the write changed them.
  EXPECT_NE(saved.find("  address: 12345 "), std::string::npos) << saved;
  // The notice goes to standard error, which leaves standard output as the single JSON document
  // parsed above.
  EXPECT_NE(r.err.find("COM1: backup saved to " + backup + "\n"), std::string::npos) << r.err;

  // The backup itself is the input file here. This write makes a backup too, holding the values of
  // line.yaml, so it must not land on the file being restored.
  r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", "--json", backup});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  // A second backup never replaces the first, even within the same second.
  EXPECT_NE(json::parse(r.out)["backup"], backup);
  EXPECT_EQ(ReadAll(backup), saved);
  r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("after.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Compared byte for byte, which works only as long as a saved read contains nothing that varies
  // from run to run, such as a time.
  EXPECT_EQ(ReadAll(Path("after.yaml")), ReadAll(Path("before.yaml")));
}

TEST_F(Batch, OrvBackupGoesToTheChosenFolderAndRestores) {
  auto& sim = Sim(2, "orv", {"--channel", "7"});
  Ran r = Ctl({"orv", "read", "--port", "COM2", "-o", Path("before.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  WriteAll(Path("line.yaml"), radioctltest::kOrvFile);
  // A backup that cannot be saved: nothing is written.
  r = Ctl({"orv", "write", "--port", "COM2", "--backup-dir", Path("line.yaml") + "/x",
           Path("line.yaml")});
  // Skipped
  EXPECT_EQ(r.exit, 4) << r.err << r.out;
  EXPECT_EQ(r.out, "COM2: cannot save the backup, nothing was written: " + Path("line.yaml") +
                       "/x: Not a directory\n");
  // The failed save has to stop the job before the first write request, not merely be reported
  // after it.
  EXPECT_EQ(WritesIn(sim.Log()), 0) << sim.Log();
  r = Ctl({"orv", "write", "--port", "COM2", "--backup-dir", Path("saved"), "--json",
           Path("line.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  const std::string backup = json::parse(r.out)["backup"];
  // rfind with start position 0 can match only at the very beginning, so this is a starts-with
  // test; the time stamp that follows is left open.
  EXPECT_EQ(backup.rfind(Path("saved") + "/COM2-", 0), 0u) << backup;
  // The chosen folder replaces the default one, it does not add a second copy.
  EXPECT_FALSE(std::filesystem::exists(Backups()));
  r = Ctl({"orv", "write", "--port", "COM2", "--no-backup", "--json", backup});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  // With --no-backup the key is left out of the output altogether, not set to an empty path.
  EXPECT_FALSE(json::parse(r.out).contains("backup"));
  r = Ctl({"orv", "read", "--port", "COM2", "-o", Path("after.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("after.yaml")), ReadAll(Path("before.yaml")));
}

TEST_F(Batch, NoBackupReadMeansNothingIsWritten) {
  Silent(5);
  WriteAll(Path("line.yaml"), radioctltest::kUhfFile);
  // Nothing answers on COM5, so there is no simulator log to look at; the trace shows what was
  // sent instead.
  const Ran r = Ctl({"uhf", "write", "--port", "COM5", "--baud", "9600", "--trace", Path("trace"),
                     Path("line.yaml")});
  EXPECT_EQ(r.exit, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("COM5: no answer from the radio (read parameters for the backup)"),
            std::string::npos)
      << r.out;
  const std::string trace = ReadAll(Path("trace"));
  // Proves that the backup read was tried and traced, which gives the zero counts below their
  // meaning.
  EXPECT_GT(CountLines(trace, " COM5 <- 55 AA 03 "), 0) << trace;
  for (const char* write : {" <- 55 AA 03 07 ", " <- 55 AA 07 01 ", " <- 55 AA 05 32 "})
    EXPECT_EQ(CountLines(trace, write), 0) << write << "\n" << trace;
  // Not even an empty folder may remain when no values were read.
  EXPECT_FALSE(std::filesystem::exists(Backups()));
}

// A record or backup that cannot be kept is told before the radio hears
// anything.
TEST_F(Batch, RecordAndBackupOptionsAreCheckedBeforeAnythingIsSent) {
  auto& sim = Sim(1, "uhf");
  WriteAll(Path("line.yaml"), radioctltest::kUhfFile);
  // The link's target starts empty, so anything written through the link would show up in the
  // check after the loop.
  WriteAll(Path("real.jsonl"), "");
  ASSERT_EQ(::symlink(Path("real.jsonl").c_str(), Path("link.jsonl").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  // `args` holds the command and the options under test, placed between "uhf" and the common port,
  // baud and file arguments. `err` is the whole of standard error, so no further message may
  // appear.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"write", "--record", Path("link.jsonl")},
       "radioctl: --record " + Path("link.jsonl") +
           " is a symbolic link; not writing through it\n"},
      {{"check", "--record", Path("folder")},
       "radioctl: --record " + Path("folder") + ": Is a directory\n"},
      {{"write", "--no-backup", "--backup-dir", Path("b")},
       "radioctl: --backup-dir and --no-backup contradict each other; nothing was sent\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"uhf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--port", "COM1", "--baud", "9600", Path("line.yaml")});
    const Ran r = Ctl(args);
    EXPECT_EQ(r.exit, 4) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(ReadAll(Path("real.jsonl")), "");
  // Stricter than counting writes: not even a read request may reach the radio.
  EXPECT_EQ(sim.Log().find("PC ->"), std::string::npos) << sim.Log();
}

// A write stopped at its deadline after its backup was saved still names
// the backup, in the record too: that is what puts the radio right again.
TEST_F(Batch, AnInterruptedWriteKeepsItsBackupInTheRecord) {
  Sim(1, "uhf");
  radioctl::JobRequest job = UhfJob(radioctl::Command::Write, 1);
  // With the baud rate fixed there is no search first. A search can take about 8 s, and with 9 s
  // for the backup that makes 17 s, past the 14 s deadline, so the job would be stopped before its
  // backup was saved.
  job.baud = 9600;
  job.backupDir = Path("backups");
  radioctl::ConfigError err;
  ASSERT_TRUE(radioctl::ParseConfig(radioctltest::kUhfFile, job.config, err)) << err.Text("file");
  radioctl::RunOptions options;
  options.recordFile = Path("record.jsonl");
  options.configFile = "line.yaml";
  // The backup takes about 9 s, the write and its read-back about 17 s more.
  options.deadline = std::chrono::milliseconds(14000);

  const Ran ran = RunHere(job, options);

  // An interrupted write shares exit code 1 with a refusal and does not count as no answer (2),
  // because the radio may already hold some of the new values.
  EXPECT_EQ(ran.exit, radioctl::kExitRefused) << ran.out;
  const std::vector<json> lines = JsonLines(ReadAll(Path("record.jsonl")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["outcome"], "interrupted");
  const std::string backup = lines[0]["backup"];
  EXPECT_EQ(backup.rfind(Path("backups") + "/COM1-", 0), 0u) << backup;
  EXPECT_NE(ReadAll(backup).find("  address: 12345 "), std::string::npos);
  EXPECT_NE(ran.err.find("COM1: backup saved to " + backup + "\n"), std::string::npos) << ran.err;
}

// Three radios written at once, one of which refuses its air rate: each gets
// one whole line, and what it says the radio holds is what a read finds.
TEST_F(Batch, RecordHasALinePerRadioThatMatchesAReadAfterwards) {
  Sim(1, "uhf");
  Sim(4, "uhf", {"--refuse", "air-rate"});
  Sim(6, "uhf");
  WriteAll(Path("line.yaml"), radioctltest::kUhfFile);  // air rate 1200, the radio's 2400
  const std::string record = Path("record.jsonl");
  // An earlier line shows that the record is appended to: it must survive as the first line, which
  // makes 1 + 3 = 4 lines after the write.
  WriteAll(record, "{\"earlier\": true}\n");
  Ran r = Ctl({"uhf", "write", "--port", "COM1", "--port", "COM4", "--port", "COM6", "--baud",
               "9600", "--record", record, Path("line.yaml")});
  EXPECT_EQ(r.exit, 1) << r.err << r.out;
  EXPECT_NE(r.out.find("COM4: the radio refused the write of air_rate\n"), std::string::npos)
      << r.out;
  r = Ctl({"uhf", "read", "--port", "COM1", "--port", "COM4", "--port", "COM6", "--baud", "9600",
           "--json"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Keyed by port, so the test does not depend on the order in which the radios finish.
  std::map<std::string, json> read;
  for (const json& j : JsonLines(r.out)) read[j["port"]] = j["values"];

  const std::vector<json> lines = JsonLines(ReadAll(record));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], json::parse("{\"earlier\": true}"));
  std::map<std::string, json> byPort;
  for (std::size_t i = 1; i < lines.size(); ++i) byPort[lines[i]["port"]] = lines[i];
  // Two lines for the same port would collapse into one entry, so three entries mean one line for
  // each radio.
  ASSERT_EQ(byPort.size(), 3u);
  radioctl::RadioConfig file;
  radioctl::ConfigError err;
  ASSERT_TRUE(radioctl::ParseConfig(ReadAll(Path("line.yaml")), file, err));
  for (int com : {1, 4, 6}) {
    const std::string port = "COM" + std::to_string(com);
    SCOPED_TRACE(port);
    const json& l = byPort[port];
    EXPECT_TRUE(
        std::regex_match(l["time"].get<std::string>(),
                         std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
        << l;
    // The record names the device behind the port, the link's target, not just the COM name.
    EXPECT_EQ(l["device"]["path"], Device(com));
    EXPECT_EQ(l["radioctl"], RADIOTOOLS_VERSION);
    EXPECT_EQ(l["command"], "write");
    EXPECT_EQ(l["file"]["name"], Path("line.yaml"));
    EXPECT_EQ(l["file"]["sha256"], radioctl::Sha256Hex(ReadAll(Path("line.yaml"))));
    // "written" is what was asked for, so it says 1200 for COM4 too; "read_back" is what the radio
    // holds, and there the refused rate is still 2400.
    EXPECT_EQ(l["written"]["parameters"]["air_rate"], 1200);
    // `read` comes from a separate run after the write, so the record is compared with the radio
    // itself and not with its own claim.
    EXPECT_EQ(l["read_back"], read[port]);
    const std::string backup = l["backup"];
    EXPECT_EQ(backup.rfind(Backups() + "/" + port + "-", 0), 0u) << backup;
    EXPECT_TRUE(std::filesystem::exists(backup));
    if (com == 4) {
      EXPECT_EQ(l["outcome"], "refused");
      EXPECT_EQ(l["exit_code"], 1);
      EXPECT_EQ(l["fields"], json::array({"air_rate"}));
      EXPECT_EQ(read[port]["parameters"]["air_rate"], 2400);
    } else {
      EXPECT_EQ(l["outcome"], "done");
      EXPECT_EQ(l["exit_code"], 0);
      EXPECT_EQ(read[port]["parameters"]["air_rate"], 1200);
    }
  }

  // A check appends its own line, with the differences it found.
  r = Ctl(
      {"uhf", "check", "--port", "COM4", "--baud", "9600", "--record", record, Path("line.yaml")});
  EXPECT_EQ(r.exit, 1) << r.err << r.out;
  // The check adds one line to the four already there, so its entry is at index 4.
  const std::vector<json> after = JsonLines(ReadAll(record));
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[4]["command"], "check");
  EXPECT_EQ(after[4]["outcome"], "differs");
  EXPECT_EQ(after[4]["read_back"], read["COM4"]);
  // The write stopped at the refusal: the channels were not sent either.
  ASSERT_EQ(after[4]["differences"].size(), 17u);
  // The 17 differences are the refused air rate, followed by 16 more that begin at channels.1.tx.
  EXPECT_EQ(after[4]["differences"][0],
            json::parse(R"({"key": "parameters.air_rate", "file": 1200, "radio": 2400})"));
  EXPECT_EQ(after[4]["differences"][1]["key"], "channels.1.tx");
  // A check makes no backup, and its record line says so with a null.
  EXPECT_EQ(after[4]["backup"], nullptr);
}

}  // namespace
