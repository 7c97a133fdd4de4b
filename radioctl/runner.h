// Several radios at once: one worker process per port (ORVCOM's command layer
// keeps its port and exchange in program-wide state), their progress merged
// on standard error, their traces in one file and one result line each.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "job.h"

namespace radioctl {

struct RunOptions {
  bool json = false;
  std::string traceFile;  // empty: no trace
  std::string output;     // read: file or pattern with %p; empty: standard output
  // 0: each job's own deadline (JobDeadline).
  std::chrono::milliseconds deadline{0};
  // write, check: one JSON line per radio appended here; empty: none.
  std::string recordFile;
  std::string configFile;    // its name, for the record
  std::string configSha256;  // of its bytes
};

// How long one radio's work may take before its worker is stopped and the
// radio reported as not answering: the longest its engine's own time-outs
// allow (connect, search, every step), with room to spare.
std::chrono::seconds JobDeadline(const JobRequest& job);

// Runs the jobs, prints the results and returns the exit code: the highest
// of the jobs' codes.
int RunJobs(const std::vector<JobRequest>& jobs, const RunOptions& options);

// A read's values as JSON (for --json and tests).
std::string ValuesJson(const RadioConfig& values);

}  // namespace radioctl
