// What a window program decides from its command line and environment before
// it creates its QApplication: answer --help or --version, or refuse to start
// without a graphical session instead of letting the toolkit abort.
#pragma once

#include <map>
#include <string>

namespace serialcomm {

struct GuiProgramInfo {
  const char* name;     // "radiocfg"
  const char* version;  // "0.1.0"
  const char* help;     // the whole --help text, ending in a newline
};

struct GuiStartDecision {
  bool run = true;   // go on and create the application
  int exitCode = 0;  // when !run
  std::string out;   // for standard output
  std::string err;   // for standard error (one line)
};

// Environment lookup; the real one reads getenv.
using GuiEnv = std::map<std::string, std::string>;
GuiEnv CurrentGuiEnv();

// --help / -h and --version are answered; anything else is left to Qt.
// Without a usable platform the decision is not to run, with exit code 1 and
// a one-line message naming the missing variable.
GuiStartDecision DecideGuiStart(int argc, const char* const* argv, const GuiProgramInfo& info,
                                const GuiEnv& env);

// Applies a decision: prints its texts. Returns -1 to go on, else the exit code.
int HandleGuiStart(int argc, char** argv, const GuiProgramInfo& info);

}  // namespace serialcomm
