// `radioctl ports`: the COM<n> list the windows offer, with what each names.
#pragma once

#include <string>
#include <vector>

#include "port_directory.h"

namespace radioctl {

// A line per port (after a header line), or with json one object per port.
// Texts from links are escaped for the terminal.
std::string PortsText(const std::vector<serialcomm::PortEntry>& ports, bool json);

// Lists the directory's ports on standard output; a map directory that is
// not used is said on standard error. Opens no device. Returns the exit code.
int ListPorts(const serialcomm::PortDirectory& directory, bool json);

}  // namespace radioctl
