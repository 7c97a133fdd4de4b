/*
 * Formats the port directory's entries either as one JSON object per line or as a table with
 * aligned columns, and prints the result. PortsText only builds the string, and ListPorts does the
 * output, keeping warnings apart from the list.
 */
#include "ports.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "file_access.h"
#include "job.h"

namespace radioctl {

namespace {

// Fills up with spaces but never cuts: a text longer than the width comes back whole.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

std::string PortsText(const std::vector<serialcomm::PortEntry>& ports, bool json) {
  std::string out;
  if (json) {
    for (const auto& p : ports) {
      // The ordered type writes the keys in the order they are assigned here.
      nlohmann::ordered_json j;
      j["port"] = "COM" + std::to_string(p.number);
      j[p.IsUrl() ? "url" : "device"] = p.devicePath;
      j["description"] = p.description;
      j["source"] = p.explicitLink ? "link" : "discovered";
      // An unknown identity is written as null, so the key is there for every port; absent_reason
      // below appears only for a port that is not present.
      j["identity"] =
          p.identity.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(p.identity);
      j["present"] = p.present;
      if (!p.present) j["absent_reason"] = p.absentReason;
      // A link's text need not be UTF-8.
      out += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    return out;
  }
  // Columns as wide as their longest entry; the description last, as it runs long.
  struct Row {
    std::string port, device, present, source, identity, description;
  };
  std::vector<Row> rows = {{"PORT", "DEVICE", "PRESENT", "SOURCE", "IDENTITY", "DESCRIPTION"}};
  for (const auto& p : ports) {
    // Texts are escaped before the widths are measured, since an escape such as \x1B takes four
    // columns instead of one.
    rows.push_back({"COM" + std::to_string(p.number), EscapeControls(p.devicePath),
                    p.present ? "yes" : "no", p.explicitLink ? "link" : "discovered",
                    p.identity.empty() ? "-" : EscapeControls(p.identity),
                    EscapeControls(p.description)});
  }
  // Five widths for six columns: the description ends the line and needs no padding. The header is
  // a row too, so a column is at least as wide as its title.
  std::size_t w[5] = {};
  for (const auto& r : rows) {
    w[0] = std::max(w[0], r.port.size());
    w[1] = std::max(w[1], r.device.size());
    w[2] = std::max(w[2], r.present.size());
    w[3] = std::max(w[3], r.source.size());
    w[4] = std::max(w[4], r.identity.size());
  }
  for (const auto& r : rows) {
    // The 2 is the gap between columns: if the longest device has 12 characters, the next column
    // starts 14 after the device column.
    out += Padded(r.port, w[0] + 2) + Padded(r.device, w[1] + 2) + Padded(r.present, w[2] + 2) +
           Padded(r.source, w[3] + 2) + Padded(r.identity, w[4] + 2) + r.description + "\n";
  }
  return out;
}

int ListPorts(const serialcomm::PortDirectory& directory, bool json) {
  // A problem with the map directory does not stop the listing. It goes to standard error so that
  // the JSON on standard output stays parseable.
  if (const std::string problem = directory.MapDirProblem(); !problem.empty())
    std::fprintf(stderr, "radioctl: port map directory not used: %s\n",
                 EscapeControls(problem).c_str());
  const std::string text = PortsText(directory.List(), json);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace radioctl
