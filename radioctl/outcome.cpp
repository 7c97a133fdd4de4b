/*
 * Turns an outcome into its exit code, name and message through one constant table. RowOf finds a
 * row by the outcome's numeric value, while OutcomeNamed searches the same rows by name, so both
 * directions agree.
 */
#include "outcome.h"

#include <array>

#include "job.h"

namespace radioctl {

namespace {

// Kept in the order of the enum; radioctl(1) shows the same table.
constexpr std::array<OutcomeRow, 11> kOutcomes = {{
    {Outcome::Done, "done", kExitOk, "", ""},
    {Outcome::Refused, "refused", kExitRefused, "the radio refused ", ""},
    {Outcome::NotHeld, "not-held", kExitRefused, "verify failed, the radio holds other values for ",
     ""},
    {Outcome::Differs, "differs", kExitRefused, "the radio differs from the file in ", ""},
    {Outcome::Interrupted, "interrupted", kExitRefused, "no result within ",
     "; the write was interrupted, the radio may hold part of the values"},
    {Outcome::NoAnswer, "no-answer", kExitNoAnswer, "no ", ""},
    {Outcome::BadValue, "bad-value", kExitRefused, "the radio sent ", ""},
    {Outcome::PortFailure, "port-failure", kExitPort, "", ""},
    {Outcome::LineLost, "line-lost", kExitPort, "the port went away", ""},
    {Outcome::UsageError, "usage", kExitUsage, "", ""},
    {Outcome::Internal, "internal", kExitInternal, "internal error: ", ""},
}};

// RowOf does not search, so a row out of place would give an outcome another's exit code and text.
// Checked while compiling: swapping two rows stops the build.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kOutcomes.size(); ++i)
    if (static_cast<std::size_t>(kOutcomes[i].outcome) != i) return false;
  return true;
}
static_assert(InEnumOrder());

}  // namespace

const OutcomeRow& RowOf(Outcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)];
}

std::optional<Outcome> OutcomeNamed(const std::string& name) {
  for (const auto& row : kOutcomes)
    if (name == row.name) return row.outcome;
  // The match is exact, including case; an unknown name gives no outcome.
  return std::nullopt;
}

std::string OutcomeMessage(Outcome outcome, const std::string& port, const std::string& what) {
  const OutcomeRow& row = RowOf(outcome);
  // NoAnswer on COM3 with "answer from the radio to the read" gives "COM3: no answer from the
  // radio to the read".
  return port + ": " + row.lead + what + row.tail;
}

}  // namespace radioctl
