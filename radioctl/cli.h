// radioctl's command line.
#pragma once

namespace radioctl {

// Parses, checks the file and runs; returns the exit code.
int Main(int argc, char** argv);

}  // namespace radioctl
