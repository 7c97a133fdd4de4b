/*
 * Decides whether a window program can start, without touching the toolkit. DecideGuiStart works
 * only on the arguments and the environment map it is given and prints nothing, so it can be run
 * with a made-up environment. HandleGuiStart feeds it the real variables, prints the texts and
 * turns the decision into an exit code.
 */
#include "gui_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace serialcomm {

namespace {

std::string Get(const GuiEnv& env, const char* name) {
  auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

// What one platform plugin name needs from the environment: "DISPLAY",
// "WAYLAND_DISPLAY", or "" for none (offscreen, minimal, framebuffer, ...).
std::string NeededVariable(const std::string& platform) {
  // Matches by prefix, so variants such as "wayland-egl" need the same variable as the plain name.
  if (platform.rfind("xcb", 0) == 0) return "DISPLAY";
  if (platform.rfind("wayland", 0) == 0) return "WAYLAND_DISPLAY";
  return "";
}

}  // namespace

GuiEnv CurrentGuiEnv() {
  GuiEnv env;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    // A variable set to nothing is stored as an empty string, which the checks in DecideGuiStart
    // treat like an unset one.
    if (const char* v = std::getenv(name)) env[name] = v;
  }
  return env;
}

GuiStartDecision DecideGuiStart(int argc, const char* const* argv, const GuiProgramInfo& info,
                                const GuiEnv& env) {
  GuiStartDecision d;
  std::string platform = Get(env, "QT_QPA_PLATFORM");
  // The first help or version option ends the scan, and "--" hides whatever follows it. A platform
  // option also consumes its value, and the last one given wins.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) break;
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      d.run = false;
      d.out = info.help;
      return d;
    }
    if (std::strcmp(a, "--version") == 0) {
      d.run = false;
      d.out = std::string(info.name) + " " + info.version + "\n";
      return d;
    }
    // Qt's own option wins over the variable.
    if ((std::strcmp(a, "-platform") == 0 || std::strcmp(a, "--platform") == 0) && i + 1 < argc)
      platform = argv[++i];
  }

  // "wayland;xcb": any one of the listed platforms will do.
  bool usable = false;
  std::vector<std::string> needed;
  if (platform.empty()) {
    usable = !Get(env, "DISPLAY").empty() || !Get(env, "WAYLAND_DISPLAY").empty();
    needed = {"DISPLAY", "WAYLAND_DISPLAY"};
  } else {
    std::stringstream list(platform);
    std::string one;
    while (!usable && std::getline(list, one, ';')) {
      // Drops plugin arguments after the colon: "offscreen:size" is looked up as "offscreen".
      const std::string var = NeededVariable(one.substr(0, one.find(':')));
      usable = var.empty() || !Get(env, var.c_str()).empty();
      if (!usable && std::find(needed.begin(), needed.end(), var) == needed.end())
        needed.push_back(var);
    }
  }
  // For "wayland;xcb" with both variables unset this reads "neither WAYLAND_DISPLAY nor DISPLAY is
  // set", in the order of the list. The text is discarded when a platform proved usable.
  std::string missing = needed.size() == 1 ? needed[0] + " is not set"
                        : needed.size() == 2
                            ? "neither " + needed[0] + " nor " + needed[1] + " is set"
                            : "QT_QPA_PLATFORM names no platform";
  if (!platform.empty()) missing += " (QT_QPA_PLATFORM=" + platform + ")";
  if (usable) return d;
  d.run = false;
  d.exitCode = 1;
  d.err = std::string(info.name) + ": needs a graphical session, but " + missing + "\n";
  return d;
}

int HandleGuiStart(int argc, char** argv, const GuiProgramInfo& info) {
  const GuiStartDecision d = DecideGuiStart(argc, argv, info, CurrentGuiEnv());
  if (d.run) return -1;
  if (!d.out.empty()) std::fputs(d.out.c_str(), stdout);
  if (!d.err.empty()) std::fputs(d.err.c_str(), stderr);
  std::fflush(stdout);
  return d.exitCode;
}

}  // namespace serialcomm
