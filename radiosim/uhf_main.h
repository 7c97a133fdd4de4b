// radiosim uhf: the UHF data radio on a pseudo-terminal registered as
// COM<n>. argv holds the arguments behind "uhf".
#pragma once

#include <cstdio>

namespace radiosim {

int UhfMain(int argc, char** argv);
// Both radios' usage lines and the uhf options.
void Usage(FILE* out);

}  // namespace radiosim
