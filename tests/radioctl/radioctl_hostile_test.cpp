// radioctl against radios that send values outside the windows' lists, files
// and links planted in shared folders, and map directories other users
// control. Radios are radiosim on ptys in a private port map directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "port_directory.h"
#include "pty_pair.h"
#include "radioctl_files.h"
#include "radiosim_process.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using radioctltest::BinaryPath;
using radioctltest::Ran;
using radioctltest::ReadAll;
using radioctltest::WriteAll;

// Runs the built radioctl as a separate process against simulated radios, then checks its exit
// code, its output and what is left on disk. A test names its radio with Sim, plants files or
// links under files_ and calls Ctl, which points SERIALCOMM_DIR at map_. Sim has to come before
// the first Ctl, because Ctl gives every number of COM1 to COM8 that has no link to a silent
// device.
class Hostile : public ::testing::Test {
 protected:
  void Sim(int com, const std::string& radio, std::vector<std::string> extra = {}) {
    sims_.push_back(
        std::make_unique<testsupport::RadiosimProcess>(map_.path(), radio, com, std::move(extra)));
    ASSERT_TRUE(sims_.back()->Ready());
  }
  // COM1..COM8 all taken, so that no real port can be reached.
  void TakeTheRest() {
    const serialcomm::PortDirectory dir(map_.path());
    for (int n = 1; n <= 8; ++n) {
      serialcomm::PortEntry e;
      // A number already linked keeps its device, so the radio named by Sim stays and a second Ctl
      // in the same test adds nothing. An entry found without an explicit link still gets a silent
      // device.
      if (dir.Find(n, e) && e.explicitLink) continue;
      silent_.push_back(std::make_unique<testsupport::PtyPair>());
      serialcomm::SerialError err;
      EXPECT_TRUE(dir.Register(n, silent_.back()->slavePath(), &err)) << err.text;
    }
  }
  Ran Ctl(const std::vector<std::string>& args) {
    TakeTheRest();
    return radioctltest::RunProgram(BinaryPath("radioctl/radioctl"), args,
                                    {{"SERIALCOMM_DIR", map_.path()}, {"LANG", "C.UTF-8"}});
  }
  std::string Path(const std::string& name) const { return files_ / name; }
  static bool Exists(const std::string& path) {
    struct stat st;
    // lstat looks at the name itself, so a dangling link counts as existing too.
    return lstat(path.c_str(), &st) == 0;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(files_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempMapDir map_;
  testsupport::TempDir files_;
  std::vector<std::unique_ptr<testsupport::RadiosimProcess>> sims_;
  std::vector<std::unique_ptr<testsupport::PtyPair>> silent_;
};

// ---- values outside the lists

struct Outside {
  const char* name;
  const char* radio;
  std::vector<std::string> simArgs;  // --reply-byte CC:O=VV, the sum made good
  std::string message;               // the start of the result line
};

void PrintTo(const Outside& o, std::ostream* os) {
  *os << o.name;
}

class OutsideTheLists : public Hostile, public ::testing::WithParamInterface<Outside> {};

TEST_P(OutsideTheLists, ReadEndsWithTheFieldAndTheValueAndSavesNothing) {
  const Outside& o = GetParam();
  Sim(1, o.radio, o.simArgs);
  std::vector<std::string> args = {o.radio, "read", "--port", "COM1", "-o", Path("out.yaml")};
  if (std::string(o.radio) == "uhf") args.insert(args.end(), {"--baud", "9600"});
  const Ran r = Ctl(args);
  EXPECT_EQ(r.exit, 1) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("COM1: " + o.message, 0), 0u) << r.out << r.err;
  EXPECT_FALSE(Exists(Path("out.yaml"))) << ReadAll(Path("out.yaml"));
}

// VV is hexadecimal: 24:4=C8 comes back as channel 200. One byte can carry two fields: 5D:4=F3
// gives vox 15 from its high four bits, and its low four hold the same squelch 3 as 5D:4=13, so
// that case also shows that vox is reported first. In OrvRadioIdByteAbove99 only the middle byte
// is replaced; 12 and 56 are the simulator's own.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideTheLists,
    ::testing::Values(
        Outside{"UhfPower7",
                "uhf",
                {"--reply-byte", "5F:4=07"},
                "the radio sent power 7, outside the list (0 to 3: default, high, medium, low)\n"},
        Outside{"UhfVoxByteF3",
                "uhf",
                {"--reply-byte", "5D:4=F3"},
                "the radio sent vox 15, outside the list (VOX level 0 to 2: none, 1, 2)\n"},
        Outside{"UhfSquelch3",
                "uhf",
                {"--reply-byte", "5D:4=13"},
                "the radio sent squelch 3, outside the list (squelch level 0 to 1: 1, 2)\n"},
        Outside{"UhfChannel9",
                "uhf",
                {"--reply-byte", "28:4=09"},
                "the radio sent channel 9, outside the list (1 to 8)\n"},
        // Transmit code 0: a frequency of 0 MHz, which no file may hold.
        Outside{"UhfTransmitCode0",
                "uhf",
                {"--reply-byte", "22:5=00", "--reply-byte", "22:6=00"},
                "the radio sent a value the file cannot hold: channels.1.tx: "},
        Outside{"OrvRadioIdNotBcd",
                "orv",
                {"--reply-byte", "26:4=1A", "--reply-byte", "26:5=2B", "--reply-byte", "26:6=3C"},
                "the radio sent radio ID 1A 2B 3C, not six decimal digits (two per byte)\n"},
        Outside{"OrvRadioIdByteAbove99",
                "orv",
                {"--reply-byte", "26:5=9A"},
                "the radio sent radio ID 12 9A 56, not six decimal digits (two per byte)\n"},
        Outside{"OrvChannel200",
                "orv",
                {"--reply-byte", "24:4=C8"},
                "the radio sent channel 200, outside the list (1 to 32)\n"},
        Outside{"OrvAirRate5",
                "orv",
                {"--reply-byte", "23:4=05"},
                "the radio sent air rate 5, outside the list (0 to 4: 19200, 9600, 4800, 2400, "
                "1200)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files radioctl writes

TEST_F(Hostile, OutputDoesNotWriteThroughAPlantedLink) {
  Sim(1, "uhf");
  WriteAll(Path("victim"), "precious\n");
  // The output name already exists as a link to victim; an ordinary open for writing would follow
  // it and overwrite that file.
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("out.yaml").c_str()), 0);
  const Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("out.yaml")});
  EXPECT_EQ(r.exit, 4) << r.out << r.err;
  EXPECT_EQ(r.out, "COM1: cannot save the file: " + Path("out.yaml") +
                       " is a symbolic link; not writing through it\n");
  EXPECT_EQ(ReadAll(Path("victim")), "precious\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.yaml", "victim"})) << "no file left behind";
}

TEST_F(Hostile, OutputReplacesARegularFileWholeAndKeepsItsMode) {
  Sim(1, "uhf");
  // The old content is long and made of one character, so a file overwritten in place without
  // being cut short would still show some of it.
  WriteAll(Path("out.yaml"), std::string(5000, '@'));
  ASSERT_EQ(chmod(Path("out.yaml").c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(Path("out.yaml").c_str(), &before), 0);
  const Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("out.yaml")});
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  const std::string text = ReadAll(Path("out.yaml"));
  EXPECT_EQ(text.rfind("# radioctl uhf read", 0), 0u) << text;
  EXPECT_EQ(text.find('@'), std::string::npos) << "nothing of the old file is left";
  struct stat after;
  ASSERT_EQ(stat(Path("out.yaml").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Two files that exist at once on one file system have different inode numbers, so a changed
  // number shows that the text went to a separate file which then took over the name.
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old";
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.yaml"}));
}

TEST_F(Hostile, OutputThatIsNoRegularFileIsRefused) {
  Sim(1, "uhf");
  // Nothing reads this FIFO, so a plain blocking open for writing would hang the run; its type has
  // to be found out without one.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("fifo")});
  EXPECT_EQ(r.exit, 4) << r.out << r.err;
  EXPECT_EQ(r.out, "COM1: cannot save the file: " + Path("fifo") + " is not a regular file\n");
}

TEST_F(Hostile, TraceDoesNotWriteThroughAPlantedLinkNorIntoAFifo) {
  Sim(1, "uhf");
  WriteAll(Path("victim"), "precious\n");
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("trace").c_str()), 0);
  Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "--trace", Path("trace")});
  EXPECT_EQ(r.exit, 4) << r.out << r.err;
  // This refusal goes to stderr with no port in front, unlike that of -o, which is the port's
  // result line on stdout.
  EXPECT_EQ(r.err,
            "radioctl: --trace " + Path("trace") + " is a symbolic link; not writing through it\n");
  EXPECT_EQ(ReadAll(Path("victim")), "precious\n");

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "--trace", Path("fifo")});
  EXPECT_EQ(r.exit, 4) << r.out << r.err;
  EXPECT_EQ(r.err, "radioctl: --trace " + Path("fifo") + " is not a regular file\n");
}

// ---- files radioctl reads

TEST_F(Hostile, ConfigurationFilesAreRegularAndBounded) {
  // /dev/null is a character device that reads as empty, so without a type check it would pass for
  // an empty file.
  Ran r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", "/dev/null"});
  EXPECT_EQ(r.exit, 4);
  EXPECT_EQ(r.err, "radioctl: /dev/null is not a regular file; nothing was sent\n");
  // Over 1 MiB: a comment line long enough, then a valid file.
  WriteAll(Path("big.yaml"), "#" + std::string(1024 * 1024, 'x') + "\n" + radioctltest::kUhfFile);
  r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", Path("big.yaml")});
  EXPECT_EQ(r.exit, 4);
  EXPECT_EQ(r.err, "radioctl: " + Path("big.yaml") +
                       " is larger than 1 MiB; a configuration file is a few hundred bytes; "
                       "nothing was sent\n");
}

TEST_F(Hostile, FileTextInMessagesCannotSteerTheTerminal) {
  // The key is replaced by bytes that would clear the screen and set the window title if a
  // terminal received them; 1B is ESC and 07 is BEL.
  WriteAll(Path("esc.yaml"), radioctltest::With(radioctltest::kUhfFile, "  power: high\n",
                                                "  \x1b[2J\x1b]0;owned\x07: high\n"));
  const Ran r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", Path("esc.yaml")});
  EXPECT_EQ(r.exit, 4);
  // The message still quotes the key, but the single byte 1B has to come out as the four printable
  // characters \x1B.
  EXPECT_NE(r.err.find("parameters.\\x1B[2J\\x1B]0;owned\\x07: unknown key"), std::string::npos)
      << r.err;
  // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative; the cast keeps them
  // above 0x20. Newline is the one character below 0x20 let through.
  for (char c : r.err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << r.err;
}

// ---- a map directory others control

TEST_F(Hostile, APortInAMapDirectoryOthersCanWriteSaysWhyItIsNotUsed) {
  Sim(1, "uhf");
  // The links are made before the chmod and the program is then run directly, because Ctl would go
  // through the directory again once others can write to it.
  TakeTheRest();
  ASSERT_EQ(chmod(map_.path().c_str(), 0777), 0);
  const Ran r = radioctltest::RunProgram(BinaryPath("radioctl/radioctl"),
                                         {"uhf", "read", "--port", "COM1", "--baud", "9600"},
                                         {{"SERIALCOMM_DIR", map_.path()}, {"LANG", "C.UTF-8"}});
  // Put back before the checks, so the directory is private again however they turn out.
  chmod(map_.path().c_str(), 0700);
  EXPECT_EQ(r.exit, 3) << r.err;
  // The COM1 link does exist, so "No such port" alone would mislead; the message has to add the
  // directory and the mode found.
  EXPECT_NE(r.err.find("No such port: COM1 (port map directory not used: " + map_.path() +
                       " can be written by other users (mode 0777))"),
            std::string::npos)
      << r.err;
}

}  // namespace
