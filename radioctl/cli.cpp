/*
 * Reads radioctl's command line, checks it and turns it into one JobRequest per port for RunJobs.
 * Main builds a tree of subcommands whose options write into one Args and one RunOptions, parses,
 * and derives the radio and the command from the subcommand used. For write and check it reads and
 * parses the configuration file once, gives each job the result and lets ApplyPortUnits put in
 * per-port values. A failed check returns through Usage before RunJobs is called. The ports
 * subcommand leaves early and builds no jobs.
 */
#include "cli.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <regex>
#include <set>

#include "backup.h"
#include "config_file.h"
#include "file_access.h"
#include "job.h"
#include "ports.h"
#include "record.h"
#include "runner.h"
#include "units_file.h"

namespace radioctl {

namespace {

constexpr const char* kFooter =
    "Ports are named COM<n> as in the programs: links in the map directory ($SERIALCOMM_DIR,\n"
    "else $XDG_RUNTIME_DIR/serialcomm) and the serial devices in sysfs.\n"
    "Exit codes: 0 success, 1 the radio refused a write, does not hold the file's values\n"
    "(after a write, or at a check) or sent a value outside the lists,\n"
    "2 no answer, 3 port error, 4 command line or file error.\n"
    "See radioctl(1) and the file format in /usr/share/doc/radiocfg-tools/radioctl-files.md.";

// CLI11 keeps references to these members and fills them during parse, so the object must live
// until parsing is done. One Args can serve all subcommands because a run uses a single command.
// The optionals tell an option left out from one given as 0, which --address-from allows.
struct Args {
  std::vector<std::string> ports;
  std::optional<int> baud;
  std::string parity;
  std::string output;
  std::string file;
  std::string units;                 // write: CSV of per-port values
  std::optional<long> identityFrom;  // write: --address-from / --id-from
  std::string backupDir;
  bool noBackup = false;
};

// Takes "COM7", "com7", "7" and "007" alike and gives back the number 7 and the name "COM7". The
// whole text must match, and the limit of four digits keeps stoi from overflowing. On false,
// number may already have been changed.
bool ParsePort(const std::string& text, int maxNumber, int& number, std::string& name) {
  static const std::regex kPort("(?:[Cc][Oo][Mm])?([0-9]{1,4})");
  std::smatch m;
  if (!std::regex_match(text, m, kPort)) return false;
  number = std::stoi(m[1]);
  if (number < 1 || number > maxNumber) return false;
  name = "COM" + std::to_string(number);
  return true;
}

// Writes to standard error, so that standard output carries only settings or JSON, and returns the
// exit code so that a check can end with return Usage(...).
int Usage(const std::string& message) {
  std::fprintf(stderr, "radioctl: %s\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int Main(int argc, char** argv) {
  CLI::App app{
      "radioctl: read, write and find the serial data radios of radiocfg (uhf) and ORVCOM (orv)\n"
      "with the same engines as the programs, several radios at once.",
      "radioctl"};
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("radioctl ") + RADIOTOOLS_VERSION);
  app.require_subcommand(1);

  // Allowed before the radio and after the command alike.
  RunOptions run;
  // The app and the subcommands bind the same variables, so "radioctl --json uhf read" and
  // "radioctl uhf read --json" mean the same. CLI11 writes a bound variable only for an option
  // that was given, so the level without the flag does not reset it.
  auto addCommon = [&](CLI::App* sub) {
    sub->add_flag("--json", run.json,
                  "machine output: one JSON object per radio on standard output");
    sub->add_option("--trace", run.traceFile,
                    "every byte both ways, time-stamped, in the hex form of radiocfg's log");
  };
  addCommon(&app);

  Args a;
  Radio radio = Radio::Uhf;
  Command command = Command::Read;

  // Each -p takes exactly one value. Otherwise a vector option would go on collecting, and in "-p
  // COM1 -p COM2 radio.yaml" the file name would be taken for a port. TakeAll keeps the values of
  // the repeated options in the order given, which the numbering of addresses and ids relies on.
  auto addPorts = [&](CLI::App* sub) {
    addCommon(sub);
    sub->add_option("-p,--port", a.ports, "port COM<n>; give it several times for several radios")
        ->required()
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  auto addLine = [&](CLI::App* sub) {
    sub->add_option("--baud", a.baud,
                    "the PC's baud rate: 600, 1200, 2400, 4800 or 9600 "
                    "(without --baud and --parity the radio is searched for)")
        ->check(CLI::IsMember({600, 1200, 2400, 4800, 9600}));
    sub->add_option("--parity", a.parity, "the PC's parity: none, odd or even")
        ->check(CLI::IsMember({"none", "odd", "even"}));
  };

  auto addUnits = [&](CLI::App* sub, const char* fromName, const char* fromHelp) {
    sub->add_option("--units", a.units,
                    "CSV file: a row per port (column port, then keys of parameters) with that "
                    "radio's own values");
    sub->add_option(fromName, a.identityFrom, fromHelp);
  };

  CLI::App* uhf = app.add_subcommand("uhf", "the eight-channel UHF data radio (radiocfg)");
  uhf->require_subcommand(1);
  CLI::App* uhfFind = uhf->add_subcommand("find", "the radio's baud rate and parity, by searching");
  addPorts(uhfFind);
  CLI::App* uhfRead = uhf->add_subcommand("read", "parameters and the eight channels to a file");
  addPorts(uhfRead);
  addLine(uhfRead);
  uhfRead->add_option("-o,--output", a.output,
                      "the file (%p stands for the port); without it, standard output");
  // write: the backup before the first write request, and the record.
  auto addBackup = [&](CLI::App* sub) {
    sub->add_option("--backup-dir", a.backupDir,
                    "where each radio's values are saved before it is written "
                    "(default $XDG_STATE_HOME/radioctl/backups, else "
                    "~/.local/state/radioctl/backups)");
    sub->add_flag("--no-backup", a.noBackup, "write without reading and saving the radio first");
  };
  auto addRecord = [&](CLI::App* sub) {
    sub->add_option("--record", run.recordFile,
                    "append one JSON line per radio: time, device, file and its SHA-256, "
                    "values, result, backup");
  };
  auto addFile = [&](CLI::App* sub) {
    sub->add_option("FILE", a.file, "configuration file (YAML)")->required();
  };

  CLI::App* uhfWrite = uhf->add_subcommand(
      "write", "write the file, read it back; success only when the radio holds it");
  addPorts(uhfWrite);
  addLine(uhfWrite);
  addFile(uhfWrite);
  addUnits(uhfWrite, "--address-from",
           "addresses N, N+1, ... in the order of the --port options (0 to 16777215)");
  addBackup(uhfWrite);
  addRecord(uhfWrite);
  CLI::App* uhfCheck = uhf->add_subcommand(
      "check", "read the radio and compare it with the file; nothing is written");
  addPorts(uhfCheck);
  addLine(uhfCheck);
  addFile(uhfCheck);
  addUnits(uhfCheck, "--address-from",
           "expect addresses N, N+1, ... in the order of the --port options");
  addRecord(uhfCheck);

  CLI::App* orv = app.add_subcommand("orv", "the data transceiver (ORVCOM); ports COM1 to COM8");
  orv->require_subcommand(1);
  CLI::App* orvRead = orv->add_subcommand("read", "the radio's settings to a file");
  addPorts(orvRead);
  orvRead->add_option("-o,--output", a.output,
                      "the file (%p stands for the port); without it, standard output");
  CLI::App* orvWrite = orv->add_subcommand(
      "write", "write the file, read it back; success only when the radio holds it");
  addPorts(orvWrite);
  addFile(orvWrite);
  addUnits(orvWrite, "--id-from",
           "radio ids N, N+1, ... (six digits) in the order of the --port options");
  addBackup(orvWrite);
  addRecord(orvWrite);
  CLI::App* orvCheck = orv->add_subcommand(
      "check", "read the radio and compare it with the file; nothing is written");
  addPorts(orvCheck);
  addFile(orvCheck);
  addUnits(orvCheck, "--id-from",
           "expect radio ids N, N+1, ... in the order of the --port options");
  addRecord(orvCheck);

  CLI::App* portList = app.add_subcommand(
      "ports", "the COM<n> ports the programs offer, with what each names; opens none");
  portList->add_flag("--json", run.json, "one JSON object per port on standard output");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The help and version exceptions derive from ParseError, so their handlers must stand before
    // this one. CLI11's own exit code is dropped here, because the footer promises a single code
    // for command line errors.
    app.exit(e);
    return kExitUsage;
  }

  if (portList->parsed()) return ListPorts(serialcomm::PortDirectory(), run.json);
  // Exactly one command has been parsed at this point, so the two read commands need no test:
  // Command::Read stands from the declaration.
  radio = orv->parsed() ? Radio::Orv : Radio::Uhf;
  if (uhfFind->parsed()) command = Command::Find;
  if (uhfWrite->parsed() || orvWrite->parsed()) command = Command::Write;
  if (uhfCheck->parsed() || orvCheck->parsed()) command = Command::Check;

  // Everything is checked before the first byte goes out.
  RadioConfig config;
  std::string backupDir;
  // Stays empty for find, read and check, and for a write with --no-backup.
  if (command == Command::Write && !a.noBackup)
    backupDir = a.backupDir.empty() ? DefaultBackupDir() : a.backupDir;
  if (command == Command::Write && a.noBackup && !a.backupDir.empty())
    return Usage("--backup-dir and --no-backup contradict each other; nothing was sent");
  if (command == Command::Write || command == Command::Check) {
    std::string text, why;
    if (!ReadConfigFile(a.file, text, why))
      return Usage(EscapeControls(why) + "; nothing was sent");
    run.configFile = a.file;
    // The hash is taken from the text already in memory, not from a second reading, so it belongs
    // to the very settings parsed below even if the file changes meanwhile.
    run.configSha256 = Sha256Hex(text);
    ConfigError err;
    if (!ParseConfig(text, config, err)) return Usage(err.Text(a.file) + "; nothing was sent");
    // The file names its own radio. Without this test a file for one radio could be used with the
    // other's command, whose keys and codes differ.
    if (config.radio != radio)
      return Usage(EscapeControls(a.file) + ": the file is for radio " + RadioName(config.radio) +
                   ", not " + RadioName(radio) + "; nothing was sent");
  }

  std::vector<JobRequest> jobs;
  std::set<int> seen;
  // Taken once before the loop, so that all jobs measure from the same moment.
  const auto start = std::chrono::steady_clock::now();
  for (const auto& p : a.ports) {
    JobRequest job;
    job.radio = radio;
    job.command = command;
    // Each job gets its own settings, so that ApplyPortUnits can later give one port different
    // values from the next.
    job.config = config;
    job.start = start;
    job.backupDir = backupDir;
    const int maxNumber = radio == Radio::Orv ? 8 : 1024;
    if (!ParsePort(p, maxNumber, job.portNumber, job.portName))
      return Usage("--port " + p + ": expected COM1 to COM" + std::to_string(maxNumber));
    // Compares numbers, not the text typed, so "-p 7 -p COM7" is caught too. Two jobs would
    // otherwise compete for one port.
    if (!seen.insert(job.portNumber).second) return Usage("--port " + p + " given twice");
    job.baud = a.baud;
    // Numbered as in the file's serial_parity list: none 0, odd 1, even 2. Without --parity the
    // job's value is left as it was.
    if (!a.parity.empty()) job.parity = a.parity == "odd" ? 1 : a.parity == "even" ? 2 : 0;
    jobs.push_back(std::move(job));
  }
  if (!a.units.empty() || a.identityFrom) {
    std::string why;
    // Runs once all jobs exist, since the numbers follow their order: --address-from 100 with
    // three ports stands for 100, 101 and 102.
    if (!ApplyPortUnits(a.units, a.identityFrom, a.file, config, jobs, why))
      return Usage(why + "; nothing was sent");
  }
  run.output = a.output;
  // Several radios would otherwise share one output file. With a single port a plain name is
  // enough. Only the read commands define -o, so for the others the name is empty.
  if (jobs.size() > 1 && !run.output.empty() && run.output.find("%p") == std::string::npos)
    return Usage("-o " + run.output + ": with several ports the name needs %p (the port)");
  return RunJobs(jobs, run);
}

}  // namespace radioctl
