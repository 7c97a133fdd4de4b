/*
 * Checks how DecideGuiStart judges a program start from its arguments and a map of environment
 * variables. Each test passes both in through Decide and compares the returned decision: run or
 * not, exit code, and the text for each output stream. The real environment is not consulted by
 * the tests, so they need no display.
 */
#include "gui_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using serialcomm::DecideGuiStart;
using serialcomm::GuiEnv;

const serialcomm::GuiProgramInfo kInfo{"prog", "1.2.3", "Usage: prog\n"};

serialcomm::GuiStartDecision Decide(std::vector<const char*> args, const GuiEnv& env) {
  // DecideGuiStart gets a main-style argument list, so the program name has to stand first.
  args.insert(args.begin(), "prog");
  return DecideGuiStart(static_cast<int>(args.size()), args.data(), kInfo, env);
}

TEST(GuiStart, HelpAndVersionNeedNoDisplay) {
  for (const char* a : {"--help", "-h"}) {
    // The help option stands behind another option and its value, so it must be found beyond the
    // first argument.
    auto d = Decide({"-style", "fusion", a}, {});
    EXPECT_FALSE(d.run) << a;
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_EQ(d.out, "Usage: prog\n");
    EXPECT_EQ(d.err, "");
  }
  auto d = Decide({"--version"}, {});
  EXPECT_FALSE(d.run);
  EXPECT_EQ(d.exitCode, 0);
  EXPECT_EQ(d.out, "prog 1.2.3\n");
  // Behind "--" nothing is an option of ours.
  EXPECT_FALSE(Decide({"--", "--help"}, {}).run);
  // No help text shows that the refusal came from the empty environment and not from "--help".
  EXPECT_EQ(Decide({"--", "--help"}, {}).out, "");
}

struct DisplayCase {
  const char* name;
  GuiEnv env;
  std::vector<const char*> args;
  bool run;
  std::string err;  // exact line when it does not run
};

TEST(GuiStart, WithoutAUsablePlatformOneLineNamesTheMissingVariable) {
  const std::string head = "prog: needs a graphical session, but ";
  // The rows fix these rules: an empty variable counts as unset, one usable entry in a platform
  // list is enough, and -platform wins over QT_QPA_PLATFORM. The message names the variables in
  // the order of the list, so "wayland;xcb" puts WAYLAND_DISPLAY first.
  const std::vector<DisplayCase> cases = {
      {"x11", {{"DISPLAY", ":0"}}, {}, true, ""},
      {"wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true, ""},
      {"nothing", {}, {}, false, head + "neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {"empty display",
       {{"DISPLAY", ""}},
       {},
       false,
       head + "neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, true, ""},
      {"minimal", {{"QT_QPA_PLATFORM", "minimal"}}, {}, true, ""},
      {"xcb without X",
       {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}},
       {},
       false,
       head + "DISPLAY is not set (QT_QPA_PLATFORM=xcb)\n"},
      {"list",
       {{"QT_QPA_PLATFORM", "wayland;xcb"}},
       {},
       false,
       head + "neither WAYLAND_DISPLAY nor DISPLAY is set (QT_QPA_PLATFORM=wayland;xcb)\n"},
      {"list, second usable",
       {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}},
       {},
       true,
       ""},
      {"option over variable", {{"QT_QPA_PLATFORM", "xcb"}}, {"-platform", "offscreen"}, true, ""},
      {"xcb with arguments",
       {{"QT_QPA_PLATFORM", "xcb:foo=1"}},
       {},
       false,
       head + "DISPLAY is not set (QT_QPA_PLATFORM=xcb:foo=1)\n"},
  };
  for (const auto& c : cases) {
    auto d = Decide(c.args, c.env);
    EXPECT_EQ(d.run, c.run) << c.name;
    if (!c.run) {
      EXPECT_EQ(d.exitCode, 1) << c.name;
      EXPECT_EQ(d.err, c.err) << c.name;
      EXPECT_EQ(d.out, "") << c.name;
    }
  }
}

}  // namespace
