// How one radio's work ended, and the one table that gives each ending its
// exit code, its name in --json and records, and the form of its message.
#pragma once

#include <optional>
#include <string>

namespace radioctl {

enum class Outcome {
  Done,
  Refused,      // the radio refused a write or a read (fields: which)
  NotHeld,      // after a write the radio holds other values (fields: which)
  Differs,      // a check found values other than the file's (fields: which)
  Interrupted,  // a write stopped at its deadline: the radio may hold part of the values
  NoAnswer,
  BadValue,     // the radio sent a value outside the lists (fields: which)
  PortFailure,  // the port could not be opened or set up
  LineLost,     // the port went away while in use
  UsageError,   // command line, configuration file, or a file radioctl could not save
  Internal,
};

struct OutcomeRow {
  Outcome outcome;
  const char* name;  // in --json and records
  int exitCode;
  // The message is "PORT: " + lead + what + tail; what is the job's detail.
  const char* lead;
  const char* tail;
};

const OutcomeRow& RowOf(Outcome outcome);
inline int ExitCodeOf(Outcome outcome) {
  return RowOf(outcome).exitCode;
}
inline const char* OutcomeName(Outcome outcome) {
  return RowOf(outcome).name;
}
std::optional<Outcome> OutcomeNamed(const std::string& name);
std::string OutcomeMessage(Outcome outcome, const std::string& port, const std::string& what);

}  // namespace radioctl
