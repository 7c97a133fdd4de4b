// One radio's work on one port, and what it reports on the way.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config_file.h"
#include "outcome.h"

namespace radioctl {

// Exit codes, documented in radioctl(1); each outcome has one (outcome.cpp).
enum ExitCode : int {
  kExitOk = 0,
  kExitRefused = 1,   // the radio refused a write, does not hold the file's values, or its
                      // write was interrupted
  kExitNoAnswer = 2,  // the radio did not answer (or not in time)
  kExitPort = 3,      // the port could not be opened or failed
  kExitUsage = 4,     // command line or configuration file
  kExitInternal = 70,
};

// Check reads as Read does; the file's values are then compared.
enum class Command { Find, Read, Write, Check };

struct JobRequest {
  Radio radio = Radio::Uhf;
  Command command = Command::Read;
  std::string portName;  // "COM3"
  int portNumber = 0;    // 3
  // uhf: the PC's line settings; without them the radio is searched for.
  std::optional<int> baud;
  std::optional<int> parity;                    // 0 none, 1 odd, 2 even
  RadioConfig config;                           // write, check
  std::chrono::steady_clock::time_point start;  // time 0 of the trace
  // write: the folder of the backup read before the first write; empty: none.
  std::string backupDir;
};

struct JobResult {
  Outcome outcome = Outcome::Done;
  std::string message;              // one line, in the outcome's form
  std::vector<std::string> fields;  // the file's keys the outcome is about
  int exitCode() const { return ExitCodeOf(outcome); }
  void End(Outcome o, const std::string& port, const std::string& what,
           std::vector<std::string> keys = {}) {
    outcome = o;
    message = OutcomeMessage(o, port, what);
    fields = std::move(keys);
  }
  // find: the line settings the radio answered at.
  int baud = 0;
  int parity = 0;
  std::string info;                   // read-only values (version, model) for the file's head
  std::string rssi;                   // uhf read: the two RSSI values
  std::optional<RadioConfig> values;  // read, check: what the radio holds
  // write: what the radio held after the write (also after a refusal).
  std::optional<RadioConfig> readBack;
  std::string backupPath;  // write: the saved backup
};

// Where a job reports; Trace may be called from the serial watcher thread.
class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual void Progress(int done, int total, const std::string& what) = 0;
  virtual void Trace(const std::string& line) = 0;
  // The backup is on disk: told at once, so that it is known even when the
  // work is stopped later.
  virtual void BackupSaved(const std::string& path) { (void)path; }
};

// "9600 baud, no parity"
std::string LineText(int baud, int parity);

JobResult RunUhfJob(const JobRequest& request, JobSink& sink);
JobResult RunOrvJob(const JobRequest& request, JobSink& sink);

}  // namespace radioctl
