// One radio's work on one port, and what it reports on the way.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "config_file.h"

namespace radioctl {

// Exit codes, documented in radioctl(1).
enum ExitCode : int {
  kExitOk = 0,
  kExitRefused = 1,   // the radio refused a write, does not hold the file's values, or its
                      // write was interrupted
  kExitNoAnswer = 2,  // the radio did not answer (or not in time)
  kExitPort = 3,      // the port could not be opened or failed
  kExitUsage = 4,     // command line or configuration file
  kExitInternal = 70,
};

enum class Command { Find, Read, Write };

struct JobRequest {
  Radio radio = Radio::Uhf;
  Command command = Command::Read;
  std::string portName;  // "COM3"
  int portNumber = 0;    // 3
  // uhf: the PC's line settings; without them the radio is searched for.
  std::optional<int> baud;
  std::optional<int> parity;                    // 0 none, 1 odd, 2 even
  RadioConfig config;                           // write
  std::chrono::steady_clock::time_point start;  // time 0 of the trace
};

struct JobResult {
  int exitCode = kExitOk;
  std::string message;  // one line: what happened, with the program's text on failure
  // find: the line settings the radio answered at.
  int baud = 0;
  int parity = 0;
  std::string info;                   // read-only values (version, model) for the file's head
  std::string rssi;                   // uhf read: the two RSSI values
  std::optional<RadioConfig> values;  // read: what the radio holds
};

// Where a job reports; Trace may be called from the serial watcher thread.
class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual void Progress(int done, int total, const std::string& what) = 0;
  virtual void Trace(const std::string& line) = 0;
};

// "9600 baud, no parity"
std::string LineText(int baud, int parity);

JobResult RunUhfJob(const JobRequest& request, JobSink& sink);
JobResult RunOrvJob(const JobRequest& request, JobSink& sink);

}  // namespace radioctl
