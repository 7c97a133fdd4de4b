// radiosim orv: the ORVCOM transceiver on a pseudo-terminal registered as
// COM<n>. argv holds the arguments behind "orv".
#pragma once

namespace radiosim {

int OrvMain(int argc, char** argv);

}  // namespace radiosim
