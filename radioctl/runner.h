// Several radios at once: one worker process per port (ORVCOM's command layer
// keeps its port and exchange in program-wide state), their progress merged
// on standard error, their traces in one file and one result line each.
#pragma once

#include <string>
#include <vector>

#include "job.h"

namespace radioctl {

struct RunOptions {
  bool json = false;
  std::string traceFile;  // empty: no trace
  std::string output;     // read: file or pattern with %p; empty: standard output
};

// Runs the jobs, prints the results and returns the exit code: the highest
// of the jobs' codes.
int RunJobs(const std::vector<JobRequest>& jobs, const RunOptions& options);

// A read's values as JSON (for --json and tests).
std::string ValuesJson(const RadioConfig& values);

}  // namespace radioctl
