/*
 * Runs PtyServer, the simulated end of a pseudo-terminal, against the port code that programs use.
 * Open puts a COMn link in the map folder, PortDirectory finds the port through that link and the
 * opener opens it; bytes, baud rate and open state are then checked across the two ends. Further
 * tests cover which existing links the server may replace and a folder it must refuse.
 */
#include "pty_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "port_directory.h"
#include "temp_dir.h"

using namespace serialcomm;
using radiosim::PtyServer;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Returns at n bytes or at the deadline, so a short result means a timeout and shows in the
// caller's comparison. Each read is capped at n - out.size(), so bytes beyond n stay in the line.
Bytes ReadPort(SerialLine& line, std::size_t n, int timeoutMs) {
  Bytes out;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n && Clock::now() < deadline) {
    if (line.WaitReadable(20) != 1) continue;
    std::uint8_t buf[512];
    out.insert(out.end(), buf, buf + line.Read(buf, std::min(sizeof buf, n - out.size())));
  }
  return out;
}

Bytes ReadServer(PtyServer& server, std::size_t n, int timeoutMs) {
  Bytes out;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n && Clock::now() < deadline) {
    Bytes got = server.Read(20);
    out.insert(out.end(), got.begin(), got.end());
  }
  return out;
}

class PtyServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Open(9, &error)) << error;
  }
  // Members are destroyed in reverse order, so the server goes before the folder that holds its
  // link; keep map above server.
  testsupport::TempMapDir map;
  testsupport::TempDir noSysfs;
  PortDirectory dir{{}, noSysfs.path()};
  DirectoryPortOpener opener{dir};
  PtyServer server;
};

TEST_F(PtyServerTest, ProgramsFindItAsComNAndEveryByteCrosses) {
  PortEntry e;
  ASSERT_TRUE(dir.Find(9, e));
  EXPECT_EQ(e.devicePath, server.slavePath());
  EXPECT_EQ(server.linkPath(), map.path() + "/COM9");

  SerialError err;
  auto line = opener.Open(9, &err);
  ASSERT_TRUE(line) << err.text;
  EXPECT_TRUE(server.PeerHoldsPort());
  // All 256 values are sent because a terminal that is not in raw mode would change or act on
  // some, such as 0x03, 0x0D and 0x11.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);

  ASSERT_TRUE(line->Write(all.data(), all.size(), &err)) << err.text;
  EXPECT_EQ(ReadServer(server, all.size(), 2000), all);
  ASSERT_TRUE(server.Write(all));
  EXPECT_EQ(ReadPort(*line, all.size(), 2000), all);
}

TEST_F(PtyServerTest, SeesTheBaudRateTheProgramSets) {
  SerialError err;
  auto line = opener.Open(9, &err);
  ASSERT_TRUE(line) << err.text;
  // 250000 is not among the termios rate constants, so the list also covers a rate that must be
  // set as a plain number.
  for (int baud : {9600, 115200, 250000, 1200}) {
    ASSERT_TRUE(line->SetLineState({baud, Parity::Even, 8, StopBits::One}, &err)) << err.text;
    EXPECT_EQ(server.Baud(), baud);
  }
}

TEST_F(PtyServerTest, SurvivesProgramsComingAndGoing) {
  SerialError err;
  for (int round = 0; round < 3; ++round) {
    auto line = opener.Open(9, &err);
    ASSERT_TRUE(line) << err.text;
    const Bytes frame{0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, static_cast<std::uint8_t>(round)};
    ASSERT_TRUE(line->Write(frame.data(), frame.size(), &err));
    EXPECT_EQ(ReadServer(server, frame.size(), 1000), frame);
    line->Close();
    EXPECT_FALSE(server.PeerHoldsPort());
    // Nobody has the port open: no hang-up, just nothing to read.
    auto start = Clock::now();
    EXPECT_TRUE(server.Read(30).empty());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(server.IsOpen());
  }
}

TEST_F(PtyServerTest, LeavesNoLinkBehind) {
  const std::string link = server.linkPath();
  server.Close();
  // symlink_status looks at the link itself; following it would report a leftover link as missing
  // once its target is gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  PortEntry e;
  EXPECT_FALSE(dir.Find(9, e));
}

TEST_F(PtyServerTest, RefusesANumberAnotherLiveLinkHoldsButReplacesADeadOne) {
  PtyServer second;
  std::string error;
  EXPECT_FALSE(second.Open(9, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(second.IsOpen());
  PortEntry e;
  ASSERT_TRUE(dir.Find(9, e));
  EXPECT_EQ(e.devicePath, server.slavePath());  // the first one's link stays

  // A /dev/pts link whose target is gone may be replaced, unlike the adapter link in the next
  // test, which leads nowhere too but must stay.
  ASSERT_EQ(symlink("/dev/pts/does-not-exist", (map.path() + "/COM10").c_str()), 0);
  EXPECT_TRUE(second.Open(10, &error)) << error;
  ASSERT_TRUE(dir.Find(10, e));
  EXPECT_EQ(e.devicePath, second.slavePath());
}

TEST_F(PtyServerTest, KeepsTheUsersLinkToAnUnpluggedAdapter) {
  const std::string link = map.path() + "/COM11";
  ASSERT_EQ(symlink("/dev/serial/by-id/usb-FTDI_gone-if00-port0", link.c_str()), 0);
  PtyServer second;
  std::string error;
  EXPECT_FALSE(second.Open(11, &error));
  EXPECT_NE(error.find("already taken"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(PtyServerMapDir, RefusesADirectoryOthersCanWriteAndSaysWhy) {
  testsupport::TempDir base;
  const std::string mapDir = base.path() + "/map";
  ASSERT_EQ(mkdir(mapDir.c_str(), 0700), 0);
  // chmod sets the mode exactly, while the mode given to mkdir is cut down by the umask.
  ASSERT_EQ(chmod(mapDir.c_str(), 0777), 0);
  PtyServer server;
  std::string error;
  EXPECT_FALSE(server.Open(3, &error, mapDir));
  EXPECT_NE(error.find(mapDir + " can be written by other users (mode 0777)"), std::string::npos)
      << error;
  EXPECT_FALSE(server.IsOpen());
  EXPECT_TRUE(std::filesystem::is_empty(mapDir));
}

}  // namespace
