// radioctl: both radios from the command line, through the programs' engines.
#include "cli.h"

int main(int argc, char** argv) {
  return radioctl::Main(argc, argv);
}
