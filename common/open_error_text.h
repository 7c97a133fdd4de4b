// The text both programs show for a port that could not be opened: the
// system's reason with its errno and, for a permission problem, what to do.
#pragma once

#include <string>

#include "serial_port.h"

namespace serialcomm {

std::string OpenErrorText(const SerialError& err);

}  // namespace serialcomm
