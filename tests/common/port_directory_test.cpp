#include "port_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "pty_pair.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"

using namespace serialcomm;
using testsupport::PtyPair;
using testsupport::SysfsFixture;
using testsupport::TempDir;

namespace {

struct Row {
  int number;
  std::string devicePath;
  std::string description;
  bool explicitLink;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "COM" << r.number << " " << r.devicePath << " [" << r.description << "]"
      << (r.explicitLink ? " link" : "");
}

std::vector<Row> Rows(const PortDirectory& dir) {
  std::vector<Row> rows;
  for (const auto& p : dir.List()) {
    rows.push_back({p.number, p.devicePath, p.description, p.explicitLink});
  }
  return rows;
}

TEST(PortDirectoryList, DiscoveredPortsFillTheNumbersLinksLeaveFree) {
  SysfsFixture sys;
  sys.AddVirtual("tty0");
  sys.AddVirtual("ptmx");
  sys.AddPlatformPort("ttyS0", "serial8250", 4);
  sys.AddPlatformPort("ttyS1", "serial8250", 0);  // slot without a UART
  sys.AddPlatformPort("ttyS3", "serial8250", 0, true);
  sys.AddPlatformPort("ttyS10", "serial8250", 4, true);
  sys.AddPlatformPort("ttyS2", "serial8250", 4, true);
  sys.AddPlatformPort("ttyS4", "serial8250", 0, true);
  sys.AddPlatformPort("ttyAMA0", "uart-pl011", 0);  // not an 8250: kept
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "FTDI", "FT232R USB UART");
  sys.AddUsbPort("ttyACM0", "cdc_acm", "", "");
  sys.AddUsbPort("ttyUSB1", "ch341-uart", "", "USB Serial");

  TempDir map;
  PtyPair a, b;
  ASSERT_EQ(symlink(a.slavePath().c_str(), (map / "COM1").c_str()), 0);
  ASSERT_EQ(symlink(b.slavePath().c_str(), (map / "COM3").c_str()), 0);

  PortDirectory dir(map.path(), sys.root(), "/devroot");
  const std::string pty = "Pseudo-terminal (";
  std::vector<Row> want = {
      {1, a.slavePath(), pty + a.slavePath() + ")", true},
      {2, "/devroot/ttyACM0", "cdc_acm (/devroot/ttyACM0)", false},
      {3, b.slavePath(), pty + b.slavePath() + ")", true},
      {4, "/devroot/ttyAMA0", "uart-pl011 (/devroot/ttyAMA0)", false},
      {5, "/devroot/ttyS0", "serial8250 (/devroot/ttyS0)", false},
      {6, "/devroot/ttyS2", "serial8250 (/devroot/ttyS2)", false},
      {7, "/devroot/ttyS10", "serial8250 (/devroot/ttyS10)", false},
      {8, "/devroot/ttyUSB0", "FTDI FT232R USB UART (/devroot/ttyUSB0)", false},
      {9, "/devroot/ttyUSB1", "USB Serial (/devroot/ttyUSB1)", false},
  };
  EXPECT_EQ(Rows(dir), want);

  PortEntry e;
  ASSERT_TRUE(dir.Find(8, e));
  EXPECT_EQ(e.devicePath, "/devroot/ttyUSB0");
  EXPECT_FALSE(dir.Find(10, e));
}

TEST(PortDirectoryList, OnlyLiveComLinksCount) {
  TempDir map;
  PtyPair pty;
  std::ofstream(map / "plain") << "x";
  const char* names[] = {"COM0", "COM01", "COM1025", "COMx", "com4", "COM", "ttyS0"};
  for (const char* n : names) ASSERT_EQ(symlink(pty.slavePath().c_str(), (map / n).c_str()), 0);
  ASSERT_EQ(symlink((map / "missing").c_str(), (map / "COM5").c_str()), 0);  // dangling
  ASSERT_EQ(symlink((map / "plain").c_str(), (map / "COM6").c_str()), 0);    // not a device
  std::ofstream(map / "COM7") << "not a link";
  ASSERT_EQ(symlink(pty.slavePath().c_str(), (map / "COM1024").c_str()), 0);

  TempDir noSysfs;
  PortDirectory dir(map.path(), noSysfs.path());
  auto rows = Rows(dir);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, 1024);
  EXPECT_EQ(rows[0].devicePath, pty.slavePath());
}

TEST(PortDirectoryRegister, CreatesAndRemovesTheLink) {
  TempDir base;
  const std::string mapDir = base / "run/serialcomm";  // not there yet
  PortDirectory dir(mapDir, base / "nosys");
  PtyPair a, b;
  SerialError err;
  ASSERT_TRUE(dir.Register(7, a.slavePath(), &err)) << err.text;
  struct stat st;
  ASSERT_EQ(stat(mapDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  PortEntry e;
  ASSERT_TRUE(dir.Find(7, e));
  EXPECT_EQ(e.devicePath, a.slavePath());
  EXPECT_TRUE(e.explicitLink);

  EXPECT_TRUE(dir.Register(7, a.slavePath(), &err));  // the same again is fine
  EXPECT_FALSE(dir.Register(7, b.slavePath(), &err));
  EXPECT_EQ(err.code, EEXIST);
  EXPECT_FALSE(dir.Register(0, b.slavePath(), &err));
  EXPECT_FALSE(dir.Register(1025, b.slavePath(), &err));

  EXPECT_TRUE(dir.Unregister(7));
  EXPECT_FALSE(dir.Find(7, e));
  EXPECT_FALSE(dir.Unregister(7));
}

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void Set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct EnvCase {
  const char* serialcommDir;
  const char* runtimeDir;
  std::string expected;
};

void PrintTo(const EnvCase& c, std::ostream* os) {
  *os << (c.serialcommDir ? (*c.serialcommDir ? "dirSet" : "dirEmpty") : "dirUnset") << "_"
      << (c.runtimeDir ? "runtimeSet" : "runtimeUnset");
}

class DefaultMapDir : public ::testing::TestWithParam<EnvCase> {};

TEST_P(DefaultMapDir, FollowsTheEnvironment) {
  EnvGuard a("SERIALCOMM_DIR"), b("XDG_RUNTIME_DIR");
  a.Set(GetParam().serialcommDir);
  b.Set(GetParam().runtimeDir);
  EXPECT_EQ(PortDirectory::DefaultMapDir(), GetParam().expected);
  EXPECT_EQ(PortDirectory().mapDir(), GetParam().expected);
  EXPECT_EQ(PortDirectory("/given").mapDir(), "/given");
}

INSTANTIATE_TEST_SUITE_P(
    Env, DefaultMapDir,
    ::testing::Values(EnvCase{"/x/map", "/run/user/5", "/x/map"},
                      EnvCase{nullptr, "/run/user/5", "/run/user/5/serialcomm"},
                      EnvCase{"", "/run/user/5", "/run/user/5/serialcomm"},
                      EnvCase{nullptr, nullptr, "/tmp/serialcomm-" + std::to_string(getuid())}),
    [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST(DirectoryPortOpener, OpensRegisteredPortsAndNamesMissingOnes) {
  testsupport::TempMapDir map;
  TempDir noSysfs;
  PtyPair pty;
  PortDirectory dir({}, noSysfs.path());
  ASSERT_EQ(dir.mapDir(), map.path());
  SerialError err;
  ASSERT_TRUE(dir.Register(12, pty.slavePath(), &err)) << err.text;

  DirectoryPortOpener opener(dir);
  auto line = opener.Open(12, &err);
  ASSERT_TRUE(line) << err.text;
  EXPECT_TRUE(line->IsOpen());

  // Held by the first opener: the second fails.
  EXPECT_FALSE(opener.Open(12, &err));
  EXPECT_EQ(err.code, EBUSY);

  for (int n : {0, 9, 1025}) {
    err = {};
    EXPECT_FALSE(opener.Open(n, &err));
    EXPECT_EQ(err.code, ENOENT);
    EXPECT_EQ(err.text, "No such port: COM" + std::to_string(n));
  }
}

}  // namespace
