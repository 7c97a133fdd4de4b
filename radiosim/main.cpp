// radiosim: simulated radios on pseudo-terminals registered as COM<n>.
//   radiosim uhf --port COM1 [--baud 9600] [--parity none|odd|even] [--log]
//                [--delay MS] [--split-gap MS] [--drop-every N] [--corrupt-every N]
//                [--refuse-writes] [--refuse LIST]
//   radiosim orv ...
#include <cstdio>
#include <string>

#include "orv_main.h"
#include "uhf_main.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    radiosim::Usage(stderr);
    return 2;
  }
  const std::string cmd = argv[1];
  if (cmd == "uhf") return radiosim::UhfMain(argc - 2, argv + 2);
  if (cmd == "orv") return radiosim::OrvMain(argc - 2, argv + 2);
  if (cmd == "-h" || cmd == "--help") {
    radiosim::Usage(stdout);
    return 0;
  }
  std::fprintf(stderr, "radiosim: unknown radio %s\n", cmd.c_str());
  radiosim::Usage(stderr);
  return 2;
}
