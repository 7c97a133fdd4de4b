// The window programs on the command line, without any display.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using radioctltest::BinaryPath;
using radioctltest::RunProgram;

// The path locates the binary for BinaryPath; the name is what the program calls itself in its
// output and also names the test.
struct Program {
  const char* path;
  const char* name;
};

class GuiProgram : public ::testing::TestWithParam<Program> {};

TEST_P(GuiProgram, AnswersHelpAndVersionWithoutADisplay) {
  const std::string exe = BinaryPath(GetParam().path);
  auto help = RunProgram(exe, {"--help"}, {}, true);
  EXPECT_EQ(help.exit, 0) << help.err;
  // rfind with position 0 matches only at the start, so the usage line must come first.
  EXPECT_EQ(help.out.rfind(std::string("Usage: ") + GetParam().name, 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  auto version = RunProgram(exe, {"--version"}, {}, true);
  EXPECT_EQ(version.exit, 0) << version.err;
  EXPECT_EQ(version.out, std::string(GetParam().name) + " " + RADIOTOOLS_VERSION + "\n");
}

// Comparing the whole error text rules out further lines from Qt. With no platform chosen either
// display variable would do, so both are named; once QT_QPA_PLATFORM asks for xcb only DISPLAY
// counts, and the message names the choice that led there.
TEST_P(GuiProgram, WithoutADisplaySaysSoInOneLineAndFails) {
  const std::string exe = BinaryPath(GetParam().path);
  const std::string head = std::string(GetParam().name) + ": needs a graphical session, but ";
  auto none = RunProgram(exe, {}, {}, true);
  EXPECT_EQ(none.exit, 1);
  EXPECT_EQ(none.err, head + "neither DISPLAY nor WAYLAND_DISPLAY is set\n");
  EXPECT_EQ(none.out, "");
  auto xcb = RunProgram(exe, {}, {{"QT_QPA_PLATFORM", "xcb"}}, true);
  EXPECT_EQ(xcb.exit, 1);
  EXPECT_EQ(xcb.err, head + "DISPLAY is not set (QT_QPA_PLATFORM=xcb)\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, GuiProgram,
                         ::testing::Values(Program{"radiocfg/radiocfg", "radiocfg"},
                                           Program{"orvcom/ORVCOM", "ORVCOM"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
