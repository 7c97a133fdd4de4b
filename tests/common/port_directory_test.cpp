/*
 * Tests how PortDirectory turns a map directory of COM links, a sysfs tree and a device directory
 * into numbered ports, and how DirectoryPortOpener opens them by number. Each test builds those
 * directories in temporary places, with pseudo-terminals standing for real devices, and then
 * lists, finds, registers or opens. The directory object is often made before the links or devices
 * change, so the tests rely on it looking again at each call. Listing also has an effect: it gives
 * numbers to discovered ports and records them in the map directory, so the order of listing,
 * plugging and registering matters.
 */
#include "port_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "pty_pair.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"

using namespace serialcomm;
using testsupport::PtyPair;
using testsupport::SysfsFixture;
using testsupport::TempDir;

namespace {

// The part of a port entry that the tests compare. Identity and the reason for absence are left
// out and checked separately where they matter.
struct Row {
  int number;
  std::string devicePath;
  std::string description;
  bool explicitLink;
  // Defaults to true so that expected rows for present devices can leave it off.
  bool present = true;
  bool operator==(const Row&) const = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it a failed comparison would not show the rows in this readable form.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "COM" << r.number << " " << r.devicePath << " [" << r.description << "]"
      << (r.explicitLink ? " link" : "") << (r.present ? "" : " absent");
}

// Keeps the order in which List returned the entries, so comparing with an expected vector also
// checks that ports come sorted by number.
std::vector<Row> Rows(const PortDirectory& dir) {
  std::vector<Row> rows;
  for (const auto& p : dir.List()) {
    rows.push_back({p.number, p.devicePath, p.description, p.explicitLink, p.present});
  }
  return rows;
}

// COM number -> device path, discovered ports only.
std::map<int, std::string> Discovered(const PortDirectory& dir) {
  std::map<int, std::string> out;
  for (const auto& p : dir.List()) {
    if (!p.explicitLink) out[p.number] = p.devicePath;
  }
  return out;
}

// The links hold 1 and 3, so the discovered ports get 2 and then 4 to 9. They are taken in name
// order with the digits compared as a number: ttyS2 gets 6 and ttyS10 gets 7, where plain text
// order would swap them.
TEST(PortDirectoryList, DiscoveredPortsFillTheNumbersLinksLeaveFree) {
  SysfsFixture sys;
  sys.AddVirtual("tty0");
  sys.AddVirtual("ptmx");
  sys.AddPlatformPort("ttyS0", "serial8250", 4);
  sys.AddPlatformPort("ttyS1", "serial8250", 0);  // slot without a UART
  // The last argument does not alter the outcome: ttyS3 and ttyS4 with 0 are left out like ttyS1,
  // while ttyS2 and ttyS10 with 4 are listed like ttyS0.
  sys.AddPlatformPort("ttyS3", "serial8250", 0, true);
  sys.AddPlatformPort("ttyS10", "serial8250", 4, true);
  sys.AddPlatformPort("ttyS2", "serial8250", 4, true);
  sys.AddPlatformPort("ttyS4", "serial8250", 0, true);
  sys.AddPlatformPort("ttyAMA0", "uart-pl011", 0);  // not an 8250: kept
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "FTDI", "FT232R USB UART");
  // With both USB strings empty the description falls back to the driver name, cdc_acm. ttyUSB1
  // below has a second string but no first, and is described by that one alone, without a leading
  // blank.
  sys.AddUsbPort("ttyACM0", "cdc_acm", "", "");
  sys.AddUsbPort("ttyUSB1", "ch341-uart", "", "USB Serial");

  TempDir map;
  PtyPair a, b;
  ASSERT_EQ(symlink(a.slavePath().c_str(), (map / "COM1").c_str()), 0);
  ASSERT_EQ(symlink(b.slavePath().c_str(), (map / "COM3").c_str()), 0);

  // The third argument becomes the prefix of discovered paths, which keeps the expected rows
  // independent of the machine's own devices.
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
  // Nine ports were listed, so 10 is the first number without an entry.
  EXPECT_FALSE(dir.Find(10, e));
}

TEST(PortDirectoryList, TheSystemConsoleIsNotDiscoveredButCanBeLinked) {
  SysfsFixture sys;
  sys.AddVirtual("tty0");
  sys.AddPlatformPort("ttyS0", "serial8250", 4);
  sys.AddPlatformPort("ttyS1", "serial8250", 4);
  // ttyS0 is named here as a console, so it is passed over and ttyS1 takes number 1 instead of 2.
  sys.SetConsoles("tty0 ttyS0");
  TempDir map;
  PortDirectory dir(map.path(), sys.root(), "/devroot");
  EXPECT_EQ(Discovered(dir), (std::map<int, std::string>{{1, "/devroot/ttyS1"}}));
  // The link is made after the listing above and is still found, so links must not be cached from
  // an earlier call.
  ASSERT_EQ(symlink("/devroot/ttyS0", (map / "COM5").c_str()), 0);
  PortEntry e;
  ASSERT_TRUE(dir.Find(5, e));
  EXPECT_TRUE(e.explicitLink);
}

TEST(PortDirectoryList, EveryComLinkKeepsItsNumberWhetherItsDeviceIsThereOrNot) {
  TempDir map;
  PtyPair pty;
  std::ofstream(map / "plain") << "x";
  // Names that do not count as COM links: below the range, a leading zero, above the range, a
  // letter for the number, lower case, no number, another prefix. They lead to a live pty, so
  // nothing but the name can keep them out of the list.
  const char* names[] = {"COM0", "COM01", "COM1025", "COMx", "com4", "COM", "ttyS0"};
  for (const char* n : names) ASSERT_EQ(symlink(pty.slavePath().c_str(), (map / n).c_str()), 0);
  ASSERT_EQ(symlink((map / "missing").c_str(), (map / "COM5").c_str()), 0);  // dangling
  ASSERT_EQ(symlink((map / "plain").c_str(), (map / "COM6").c_str()), 0);    // not a device
  std::ofstream(map / "COM7") << "not a link";
  // 1024 is the highest number accepted; COM1025 above is one too far.
  ASSERT_EQ(symlink(pty.slavePath().c_str(), (map / "COM1024").c_str()), 0);
  // Taken as a path this target would dangle like COM5. It is expected as present because its text
  // is recognised as a network address.
  ASSERT_EQ(symlink("rfc2217://127.0.0.1:4000", (map / "COM9").c_str()), 0);

  // An empty directory as the sysfs root yields no discovered ports, so the rows below come from
  // links alone.
  TempDir noSysfs;
  PortDirectory dir(map.path(), noSysfs.path());
  std::vector<Row> want = {
      {5, map / "missing", "Device not present (" + map / "missing" + ")", true, false},
      {6, map / "plain", "Not a serial device (" + map / "plain" + ")", true, false},
      {9, "rfc2217://127.0.0.1:4000", "Network serial port, RFC 2217 (rfc2217://127.0.0.1:4000)",
       true, true},
      {1024, pty.slavePath(), "Pseudo-terminal (" + pty.slavePath() + ")", true, true},
  };
  EXPECT_EQ(Rows(dir), want);
}

// A relative link is resolved through the directory that was checked, so
// the device is the one it leads to then, not a path through the map
// directory's name, which could lead elsewhere later.
TEST(PortDirectoryList, ARelativeLinkNamesTheDeviceItLeadsTo) {
  TempDir map, noSysfs;
  PtyPair pty;
  // The system resolves a relative link from the real directory that holds it. Were the temporary
  // path itself reached through a link, a path computed from its plain name could climb the wrong
  // number of levels.
  const std::string rel =
      std::filesystem::relative(pty.slavePath(), std::filesystem::canonical(map.path()));
  // Makes sure that the link really leads upwards out of the map directory, since otherwise the
  // test would not cover the case it is for.
  ASSERT_EQ(rel.rfind("..", 0), 0u) << rel;
  ASSERT_EQ(symlink(rel.c_str(), (map / "COM3").c_str()), 0);
  PortDirectory dir(map.path(), noSysfs.path());
  PortEntry e;
  ASSERT_TRUE(dir.Find(3, e));
  EXPECT_TRUE(e.present) << e.absentReason;
  EXPECT_EQ(e.devicePath, pty.slavePath());
}

TEST(PortDirectoryList, ALinkWhosePtyHasGoneKeepsItsNumberAndNoDeviceTakesIt) {
  SysfsFixture sys;
  TempDir map;
  // Not a freed pty: its number could be taken again at once by a pty that
  // another test opens. A device path that never existed stands for it.
  TempDir devs;
  const std::string gone = devs / "pts7";
  ASSERT_EQ(symlink(gone.c_str(), (map / "COM1").c_str()), 0);
  // Number 1 stays with the link even though its device is absent, so this adapter has to get 2.
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "FTDI", "FT232R USB UART");
  PortDirectory dir(map.path(), sys.root(), "/devroot");
  auto ports = dir.List();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].number, 1);
  EXPECT_EQ(ports[0].devicePath, gone);
  EXPECT_FALSE(ports[0].present);
  EXPECT_EQ(ports[0].description, "Device not present (" + gone + ")");
  EXPECT_EQ(ports[1].number, 2);
  EXPECT_EQ(ports[1].devicePath, "/devroot/ttyUSB0");

  SerialError err;
  DirectoryPortOpener opener(dir);
  EXPECT_FALSE(opener.Open(1, &err));
  // The same code as for a number that has no entry; the text is what tells the two cases apart.
  EXPECT_EQ(err.code, ENOENT);
  // The caller names the port; the reason names the device.
  EXPECT_EQ(err.text, gone + " is not present (No such file or directory)");
}

// Steps of a session: devices come and go; after each, the discovered ports
// and their numbers.
struct SessionStep {
  std::vector<std::string> add;
  std::vector<std::string> remove;
  // The complete set of discovered ports after the step, not just what changed.
  std::map<int, std::string> want;
};

TEST(PortDirectoryList, DiscoveredPortsKeepTheirNumbersForTheSession) {
  SysfsFixture sys;
  TempDir map, dev;
  PortDirectory dir(map.path(), sys.root(), dev.path());
  const std::string d = dev.path() + "/";
  // The first step adds ttyUSB1 before ttyUSB0, yet ttyUSB0 gets 1, so ports found together are
  // numbered by name and not by arrival. In the last step 2 leaves with ttyUSB1, and ttyUSB2 gets
  // 4 because a number once given stays reserved.
  const std::vector<SessionStep> steps = {
      {{"ttyUSB1", "ttyUSB0"}, {}, {{1, d + "ttyUSB0"}, {2, d + "ttyUSB1"}}},
      // Unplugging one leaves the other where it was.
      {{}, {"ttyUSB0"}, {{2, d + "ttyUSB1"}}},
      // A new one does not take the number of the one that went.
      {{"ttyACM0"}, {}, {{2, d + "ttyUSB1"}, {3, d + "ttyACM0"}}},
      {{"ttyUSB2"}, {"ttyUSB1"}, {{3, d + "ttyACM0"}, {4, d + "ttyUSB2"}}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    for (const auto& name : steps[i].remove) sys.Remove(name);
    for (const auto& name : steps[i].add) sys.AddUsbPort(name, "ftdi_sio", "", "");
    // New numbers are given out by this listing, so it has to run in each step. Listing just once
    // at the end would number the remaining ports as if they had arrived together.
    EXPECT_EQ(Discovered(dir), steps[i].want) << "step " << i;
  }
  // Another program on the same directory sees the same numbers.
  EXPECT_EQ(Discovered(PortDirectory(map.path(), sys.root(), dev.path())), steps.back().want);
}

// The number belongs to the adapter's by-id name and not to its device node, so it follows the
// adapter when it comes back as another ttyUSB.
TEST(PortDirectoryList, AnAdapterKeepsItsNumberByItsByIdNameUnderAnotherNode) {
  SysfsFixture sys;
  TempDir map, dev;
  std::filesystem::create_directories(dev / "serial/by-id");
  const std::string byId = dev / "serial/by-id/usb-FTDI_FT232R_A100-if00-port0";
  // The target is relative to dev/serial/by-id, so it means dev/ttyUSB1. No such node is created
  // here, so the match has to work from where the link points and not from an existing device.
  ASSERT_EQ(symlink("../../ttyUSB1", byId.c_str()), 0);
  sys.AddUsbPort("ttyUSB0", "ch341-uart", "", "");
  sys.AddUsbPort("ttyUSB1", "ftdi_sio", "FTDI", "FT232R USB UART");
  PortDirectory dir(map.path(), sys.root(), dev.path());
  ASSERT_EQ(Discovered(dir),
            (std::map<int, std::string>{{1, dev / "ttyUSB0"}, {2, dev / "ttyUSB1"}}));
  PortEntry e;
  ASSERT_TRUE(dir.Find(2, e));
  EXPECT_EQ(e.identity, "by-id/usb-FTDI_FT232R_A100-if00-port0");
  ASSERT_TRUE(dir.Find(1, e));
  // rfind with position 0 can match nowhere but at the start, so this is a test for a prefix. An
  // adapter without a by-id link is identified by its sysfs path instead.
  EXPECT_EQ(e.identity.rfind("sysfs/devices/", 0), 0u) << e.identity;

  // Both unplugged; the FTDI comes back first and is now ttyUSB0.
  sys.Remove("ttyUSB0");
  sys.Remove("ttyUSB1");
  ASSERT_EQ(unlink(byId.c_str()), 0);
  ASSERT_EQ(symlink("../../ttyUSB0", byId.c_str()), 0);
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "FTDI", "FT232R USB UART");
  // Had the node name decided, the result would be 1, which ttyUSB0 held before. The by-id link
  // now points to ttyUSB0, and its recorded number 2 wins.
  EXPECT_EQ(Discovered(dir), (std::map<int, std::string>{{2, dev / "ttyUSB0"}}));

  // The numbers are kept in the map directory.
  char text[256] = {};
  // The identity is stored as the text of a link that is read, not followed. readlink adds no
  // terminating zero, so the buffer starts zeroed and one byte is held back to keep it a valid
  // string.
  ASSERT_GT(readlink((map / "discovered-COM2").c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "by-id/usb-FTDI_FT232R_A100-if00-port0");
}

TEST(PortDirectoryRegister, ANumberGivenToADiscoveredDeviceIsNotTakenOver) {
  SysfsFixture sys;
  TempDir map, dev;
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "", "");
  PortDirectory dir(map.path(), sys.root(), dev.path());
  // This listing has to come before Register, since it is what gives COM1 to the adapter.
  ASSERT_EQ(Discovered(dir), (std::map<int, std::string>{{1, dev / "ttyUSB0"}}));
  PtyPair pty;
  SerialError err;
  EXPECT_FALSE(dir.Register(1, pty.slavePath(), &err));
  EXPECT_EQ(err.code, EEXIST);
  // A number held by another link also fails with EEXIST, so the text is checked to be sure that
  // the refusal comes from the session's numbering.
  EXPECT_NE(err.text.find("in this session"), std::string::npos) << err.text;
  // Unplugged, the adapter still owns its number.
  sys.Remove("ttyUSB0");
  EXPECT_FALSE(dir.Register(1, pty.slavePath(), &err));
  // The same pty is accepted under a free number, which shows that the refusals above were about
  // the number and not the device.
  EXPECT_TRUE(dir.Register(2, pty.slavePath(), &err)) << err.text;
}

TEST(PortDirectoryRegister, CreatesAndRemovesTheLink) {
  TempDir base;
  // Two levels are missing, and Register has to create both.
  const std::string mapDir = base / "run/serialcomm";  // not there yet
  PortDirectory dir(mapDir, base / "nosys");
  PtyPair a, b;
  SerialError err;
  ASSERT_TRUE(dir.Register(7, a.slavePath(), &err)) << err.text;
  struct stat st;
  ASSERT_EQ(stat(mapDir.c_str(), &st), 0);
  // The mode must leave group and others without write access, or the directory would be refused
  // at its next use.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  PortEntry e;
  ASSERT_TRUE(dir.Find(7, e));
  EXPECT_EQ(e.devicePath, a.slavePath());
  EXPECT_TRUE(e.explicitLink);

  EXPECT_TRUE(dir.Register(7, a.slavePath(), &err));  // the same again is fine
  // A taken number is not moved to another device, while registering the same pair again succeeds
  // without change.
  EXPECT_FALSE(dir.Register(7, b.slavePath(), &err));
  EXPECT_EQ(err.code, EEXIST);
  // Both sides of the valid range 1 to 1024 are refused.
  EXPECT_FALSE(dir.Register(0, b.slavePath(), &err));
  EXPECT_FALSE(dir.Register(1025, b.slavePath(), &err));

  EXPECT_TRUE(dir.Unregister(7));
  EXPECT_FALSE(dir.Find(7, e));
  // The second removal finds no link and reports that with false.
  EXPECT_FALSE(dir.Unregister(7));
}

// Map directories that someone else controls are not used.
struct MapDirCase {
  const char* name;
  // Makes the map directory below base (holding a link COM1 to the pty)
  // and returns its path; "" when the case cannot be set up here.
  std::function<std::string(const std::string& base, const std::string& pty)> make;
  const char* problem;  // part of MapDirProblem(), "" for a usable directory
};

void PrintTo(const MapDirCase& c, std::ostream* os) {
  *os << c.name;
}

// Makes the directory with a COM1 link in it, then sets the mode. chmod is needed because the mode
// of a newly created directory is cut by the umask, which could turn a wanted 0777 into 0755. An
// empty result means failure.
std::string DirWithLink(const std::string& dir, const std::string& pty, mode_t mode) {
  std::filesystem::create_directories(dir);
  if (symlink(pty.c_str(), (dir + "/COM1").c_str()) != 0) return {};
  if (chmod(dir.c_str(), mode) != 0) return {};
  return dir;
}

// The expected text of OtherUsersLinkToOwnDirectory spells this number out, so the two have to
// change together.
constexpr uid_t kOtherUser = 65534;

// Write access for group or others is what rules a directory out: 0755 passes, while 0770 fails,
// and so does 01777 despite its sticky bit. An empty last field marks a usable directory.
const MapDirCase kMapDirCases[] = {
    {"OwnPrivate", [](auto& b, auto& p) { return DirWithLink(b + "/map", p, 0700); }, ""},
    {"OwnReadableByOthers", [](auto& b, auto& p) { return DirWithLink(b + "/map", p, 0755); }, ""},
    {"GroupWritable", [](auto& b, auto& p) { return DirWithLink(b + "/map", p, 0770); },
     "can be written by other users (mode 0770)"},
    {"WorldWritableSticky", [](auto& b, auto& p) { return DirWithLink(b + "/map", p, 01777); },
     "can be written by other users (mode 1777)"},
    {"OtherUsersDirectory",
     [](auto& b, auto& p) -> std::string {
       // An ordinary user cannot give a directory away, so the root directory serves as one owned
       // by somebody else. It is not prepared with a COM1 link, which the test has to allow for.
       if (geteuid() != 0) return "/";  // root's, and not ours
       std::string dir = DirWithLink(b + "/map", p, 0700);
       return chown(dir.c_str(), kOtherUser, kOtherUser) == 0 ? dir : std::string();
     },
     "belongs to user"},
    {"OwnLinkToOwnDirectory",
     [](auto& b, auto& p) {
       DirWithLink(b + "/real", p, 0700);
       // The target is relative to the link's own directory, so it names the real directory beside
       // it.
       return symlink("real", (b + "/map").c_str()) == 0 ? b + "/map" : std::string();
     },
     ""},
    {"OwnLinkToWritableDirectory",
     [](auto& b, auto& p) {
       // The link itself is the user's own, so the refusal has to come from the mode of the
       // directory behind it.
       DirWithLink(b + "/real", p, 0777);
       return symlink("real", (b + "/map").c_str()) == 0 ? b + "/map" : std::string();
     },
     "can be written by other users (mode 0777)"},
    {"OtherUsersLinkToOwnDirectory",
     [](auto& b, auto& p) -> std::string {
       if (geteuid() != 0) return {};  // only root can give a link away
       DirWithLink(b + "/real", p, 0700);
       if (symlink("real", (b + "/map").c_str()) != 0) return {};
       // lchown changes the owner of the link itself. chown would follow it and give away the
       // directory, which is a different case.
       return lchown((b + "/map").c_str(), kOtherUser, kOtherUser) == 0 ? b + "/map"
                                                                        : std::string();
     },
     "is a symbolic link owned by user 65534"},
    {"NotADirectory",
     [](auto& b, auto&) {
       std::ofstream(b + "/map") << "x";
       return b + "/map";
     },
     "is not a directory"},
};

class MapDirSafety : public ::testing::TestWithParam<MapDirCase> {};

// A usable directory must list, register and unregister. For one that is refused, each operation
// must fail, give the reason where it reports an error, and leave the directory as it was.
TEST_P(MapDirSafety, OnlyTheUsersOwnPrivateDirectoryIsUsed) {
  TempDir base, noSysfs;
  PtyPair pty, other;
  const std::string mapDir = GetParam().make(base.path(), pty.slavePath());
  // An empty path means that the case could not be prepared, so it is skipped and not failed.
  if (mapDir.empty()) GTEST_SKIP() << "needs root to set up";
  PortDirectory dir(mapDir, noSysfs.path());
  const std::string problem = dir.MapDirProblem();
  const std::string want = GetParam().problem;
  SerialError err;
  if (want.empty()) {
    EXPECT_EQ(problem, "");
    ASSERT_EQ(Rows(dir).size(), 1u);
    EXPECT_EQ(Rows(dir)[0].devicePath, pty.slavePath());
    EXPECT_TRUE(dir.Register(2, other.slavePath(), &err)) << err.text;
    EXPECT_TRUE(dir.Unregister(2));
    return;
  }
  EXPECT_NE(problem.find(want), std::string::npos) << problem;
  // The message has to start with the path as it was given, so for a linked directory it names the
  // link and not the target.
  EXPECT_EQ(problem.rfind(mapDir, 0), 0u) << "names the directory: " << problem;
  EXPECT_TRUE(dir.List().empty()) << "its links are ignored";
  // A program that asks for one of them is told why it is not there.
  DirectoryPortOpener opener(dir);
  EXPECT_FALSE(opener.Open(1, &err));
  EXPECT_EQ(err.code, ENOENT);
  EXPECT_EQ(err.text, "No such port: COM1 (port map directory not used: " + problem + ")");
  EXPECT_FALSE(dir.Register(2, other.slavePath(), &err));
  EXPECT_EQ(err.code, EPERM);
  EXPECT_NE(err.text.find(problem), std::string::npos) << err.text;
  struct stat st;
  // lstat looks at the link itself, so even a link with a missing target would be noticed.
  EXPECT_NE(lstat((mapDir + "/COM2").c_str(), &st), 0) << "nothing registered";
  // Some cases have no COM1 at all, such as the root directory or the plain file. The state before
  // and after is therefore compared, instead of demanding that the link exist.
  const bool hadLink = lstat((mapDir + "/COM1").c_str(), &st) == 0;
  EXPECT_FALSE(dir.Unregister(1));
  EXPECT_EQ(lstat((mapDir + "/COM1").c_str(), &st) == 0, hadLink) << "nothing removed";
}

// googletest allows just letters, digits and underscores in these names and needs them to be
// unique, which limits what the name field of a case may hold.
INSTANTIATE_TEST_SUITE_P(Cases, MapDirSafety, ::testing::ValuesIn(kMapDirCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapDirSafety, AMissingDirectoryIsMadePrivateWhenNeeded) {
  TempDir base;
  SysfsFixture sys;
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "", "");
  PortDirectory dir(base / "run/serialcomm", sys.root(), "/devroot");
  // A directory that does not exist yet counts as usable.
  EXPECT_EQ(dir.MapDirProblem(), "");
  ASSERT_EQ(dir.List().size(), 1u);
  struct stat st;
  ASSERT_EQ(stat((base / "run/serialcomm").c_str(), &st), 0) << "made to remember the number";
  // The mask 07777 also covers the set-id and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(dir.MapDirProblem(), "");
}

// Saves an environment variable and puts it back on destruction, so a test that stops early at a
// failed assertion does not change the environment of later tests. The name is kept as a pointer
// and must outlive the guard, as string literals do.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // The value is copied because the pointer from getenv may become invalid once the variable is
    // changed.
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
  // Empty when the variable was not set, which differs from being set to an empty string and is
  // restored by unsetting it.
  std::optional<std::string> old_;
};

// A null pointer means that the variable is unset, while "" means set but empty; the two are
// separate cases.
struct EnvCase {
  const char* serialcommDir;
  const char* runtimeDir;
  std::string expected;
};

// This text also becomes the test name, for example dirEmpty_runtimeSet. A further case with the
// same combination would produce a duplicate name, which googletest rejects.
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
  // The default constructor has to agree with the static function, and a path given explicitly
  // wins over both variables.
  EXPECT_EQ(PortDirectory().mapDir(), GetParam().expected);
  EXPECT_EQ(PortDirectory("/given").mapDir(), "/given");
}

// SERIALCOMM_DIR is used as it stands, whereas XDG_RUNTIME_DIR gets /serialcomm added. An empty
// SERIALCOMM_DIR counts as unset. With neither, the user id goes into the /tmp name so that users
// do not share one directory.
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
  // An empty map path selects the default directory. The next line checks that this is the
  // temporary one, before anything is registered in it.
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

  // Numbers outside the range get the same answer as the free number 9. err is reset in each round
  // so that a result left from the round before cannot pass.
  for (int n : {0, 9, 1025}) {
    err = {};
    EXPECT_FALSE(opener.Open(n, &err));
    EXPECT_EQ(err.code, ENOENT);
    EXPECT_EQ(err.text, "No such port: COM" + std::to_string(n));
  }
}

}  // namespace
