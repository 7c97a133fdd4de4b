/*
 * Checks how radioctl's YAML settings are read, written and refused. Valid texts go through
 * ParseConfig into a RadioConfig and back out through EmitConfig. The refused ones are mostly a
 * valid text with one piece swapped by With, so their expected line numbers depend on the layout
 * of kUhfFile and kOrvFile and must change with it. The remaining tests cover what comes before
 * and after parsing: which paths ReadConfigFile and OpenTraceFile accept, and how control
 * characters appear in messages.
 */
#include "config_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_access.h"
#include "radioctl_files.h"
#include "run_program.h"

namespace {

using radioctl::ConfigError;
using radioctl::ParseConfig;
using radioctl::RadioConfig;
using radioctltest::kOrvFile;
using radioctltest::kUhfFile;
using radioctltest::With;

TEST(ConfigFile, ReadsEveryFieldInTheWindowsUnits) {
  RadioConfig c;
  ConfigError err;
  ASSERT_TRUE(ParseConfig(kUhfFile, c, err)) << err.Text("f");
  // Both parts are optional and are dereferenced below, so the test must stop here if either is
  // absent.
  ASSERT_TRUE(c.uhfParams && c.uhfChannels);
  EXPECT_EQ(c.uhfParams->channel, 4);
  // The file has no address line, and that reads as no address rather than as zero.
  EXPECT_FALSE(c.uhfParams->address);
  EXPECT_EQ(c.uhfParams->airRate, 1200);
  // The file says "power: high"; words are turned into the window's list index.
  EXPECT_EQ(c.uhfParams->power, 1);
  EXPECT_EQ(c.uhfParams->vox, 2);
  EXPECT_EQ(c.uhfParams->squelch, 1);
  EXPECT_EQ(c.uhfParams->holdTime, 7);
  // The codes the window sends for these texts.
  EXPECT_EQ((*c.uhfChannels)[0].txCode, 36010u);
  EXPECT_EQ((*c.uhfChannels)[0].rxCode, 37778u);
  // In 12.5 kHz steps 451.0125 MHz is 36081, yet the code is 37793: a receive code is not the
  // plain step count.
  EXPECT_EQ((*c.uhfChannels)[1].rxCode, 37793u);  // 451.0125: one step above 451

  ASSERT_TRUE(ParseConfig(kOrvFile, c, err)) << err.Text("f");
  ASSERT_TRUE(c.orvParams);
  EXPECT_EQ(c.orvParams->channel, 12);
  EXPECT_EQ(c.orvParams->airRateIndex, 2);
  EXPECT_EQ(c.orvParams->serialBaudIndex, 1);
  // The ID is text, since as a number it would lose its leading zero.
  EXPECT_EQ(c.orvParams->radioId, "012345");
}

// Compares both the values and a second emission, so writing must lose nothing and also give the
// same text each time. The middle text adds the optional address, which kUhfFile lacks.
TEST(ConfigFile, WhatIsWrittenReadsBackTheSame) {
  for (const std::string& text :
       {kUhfFile, With(kUhfFile, "  channel: 4\n", "  channel: 4\n  address: 70000\n"), kOrvFile}) {
    RadioConfig a, b;
    ConfigError err;
    ASSERT_TRUE(ParseConfig(text, a, err)) << err.Text("f");
    // The line break in the comment matters: if only its first line were marked as a comment, the
    // second would be read as YAML and the emitted text would not parse.
    const std::string emitted = radioctl::EmitConfig(a, "a comment\nover two lines");
    ASSERT_TRUE(ParseConfig(emitted, b, err)) << err.Text("emitted") << "\n" << emitted;
    EXPECT_EQ(a.uhfParams, b.uhfParams);
    EXPECT_EQ(a.uhfChannels, b.uhfChannels);
    EXPECT_EQ(a.orvParams, b.orvParams);
    EXPECT_EQ(radioctl::EmitConfig(b, "a comment\nover two lines"), emitted);
  }
}

TEST(ConfigFile, TheDocumentedExamplesAreValid) {
  for (const char* name : {"uhf-example.yaml", "orv-example.yaml"}) {
    const std::string text =
        radioctltest::ReadAll(std::string(TEST_SOURCE_DIR) + "/../docs/radioctl/" + name);
    // ParseConfig refuses an empty text as well; stopping here keeps an unread file apart from a
    // bad example.
    ASSERT_FALSE(text.empty()) << name;
    RadioConfig c;
    ConfigError err;
    EXPECT_TRUE(ParseConfig(text, c, err)) << name << ": " << err.Text(name);
  }
}

// One refused text and the error expected for it. Lines count from 1, field is the dotted path of
// the key, and it is empty when the error belongs to no single key, as with a syntax error or an
// empty file.
struct BadFile {
  const char* name;
  std::string text;
  int line;
  std::string field;
  std::string message;  // part of it
};

std::vector<BadFile> BadFiles() {
  return {
      {"SyntaxError", With(kUhfFile, "  5: {tx: 454, rx: 454}", "  5: {tx: 454, rx: 454"), 17, "",
       "syntax error"},
      {"UnknownKey", With(kUhfFile, "  vox: 2\n", "  vox: 2\n  volume: 3\n"), 7,
       "parameters.volume", "unknown key"},
      {"UnknownTopKey", kUhfFile + "comment: hello\n", 20, "comment", "unknown key"},
      {"FrequencyOutOfRange", With(kUhfFile, "{tx: 456,", "{tx: 900,"), 18, "channels.7.tx",
       "900 MHz is out of range"},
      {"FrequencyOffTheRaster", With(kUhfFile, "{tx: 456,", "{tx: 456.01,"), 18, "channels.7.tx",
       "not on the 12.5 kHz channel raster (nearest: 456 or 456.013)"},
      // Only the step below fits in 16 bits; the window names the same one.
      {"FrequencyOffTheRasterAtTheTop", With(kUhfFile, "{tx: 456,", "{tx: 819.19,"), 18,
       "channels.7.tx", "not on the 12.5 kHz channel raster (nearest: 819.188)"},
      {"FrequencyNotANumber", With(kUhfFile, "rx: 453}", "rx: high}"), 15, "channels.4.rx",
       "wrong type"},
      {"ChannelNotANumber", With(kUhfFile, "channel: 4", "channel: four"), 3, "parameters.channel",
       "wrong type"},
      {"ChannelAList", With(kUhfFile, "channel: 4", "channel: [4, 5]"), 3, "parameters.channel",
       "wrong type: expected a whole number from 1 to 8, found a list"},
      {"QuotedNumber", With(kUhfFile, "hold_time: 7", "hold_time: \"7\""), 8,
       "parameters.hold_time", "wrong type"},
      {"ChannelOutOfRange", With(kUhfFile, "channel: 4", "channel: 9"), 3, "parameters.channel",
       "9 is out of range"},
      {"AirRateNotInTheList", With(kUhfFile, "air_rate: 1200", "air_rate: 4800"), 4,
       "parameters.air_rate", "out of range (one of 1200, 2400)"},
      {"MissingField", With(kUhfFile, "  power: high\n", ""), 3, "parameters.power", "missing"},
      {"MissingChannel", With(kUhfFile, "  8: {tx: 457.9875, rx: 457.9875}\n", ""), 12,
       "channels.8", "missing"},
      {"DuplicateKey", With(kUhfFile, "  squelch: 1\n", "  squelch: 1\n  squelch: 2\n"), 8,
       "parameters.squelch", "given twice"},
      {"NoRadio", With(kUhfFile, "radio: uhf\n", ""), 1, "radio", "missing"},
      {"Empty", "", 1, "", "holds no settings"},
      {"OrvIdNotSixDigits", With(kOrvFile, "\"012345\"", "\"12345\""), 7, "parameters.radio_id",
       "not six digits"},
  };
}

// googletest finds this by argument type, so it must stay in BadFile's namespace; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const BadFile& b, std::ostream* os) {
  *os << b.name;
}

class BadConfigFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadConfigFile, NamesTheLineAndTheField) {
  const BadFile& b = GetParam();
  RadioConfig c;
  ConfigError err;
  // The error is examined only after a refusal, so an accepted text ends the test here.
  ASSERT_FALSE(ParseConfig(b.text, c, err));
  EXPECT_EQ(err.line, b.line) << err.Text("f");
  EXPECT_EQ(err.field, b.field) << err.Text("f");
  EXPECT_NE(err.message.find(b.message), std::string::npos) << err.Text("f");
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadConfigFile, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// EmitConfig has no word for an index outside a list and writes the bare number. Reading it back
// must then fail instead of quietly giving another setting; of the two bad values, power is the
// one reported.
TEST(ConfigFile, ValuesOutsideTheListsAreWrittenSoThatTheReaderRefusesThem) {
  radioctl::RadioConfig c;
  radioctl::UhfParams p;
  p.power = 7;
  p.vox = -1;
  c.uhfParams = p;
  std::string text = radioctl::EmitConfig(c, "");
  EXPECT_NE(text.find("  power: 7 "), std::string::npos) << text;
  radioctl::RadioConfig back;
  radioctl::ConfigError err;
  EXPECT_FALSE(radioctl::ParseConfig(text, back, err));
  EXPECT_EQ(err.field, "parameters.power");

  radioctl::RadioConfig o;
  o.radio = radioctl::Radio::Orv;
  radioctl::OrvParams op;
  op.airRateIndex = 9;
  op.serialParity = -1;
  o.orvParams = op;
  text = radioctl::EmitConfig(o, "");
  EXPECT_NE(text.find("  air_rate: 9 "), std::string::npos) << text;
  EXPECT_FALSE(radioctl::ParseConfig(text, back, err));
}

TEST(ConfigFile, OnlyRegularFilesUpToOneMebibyteAreRead) {
  testsupport::TempDir dir;
  std::string text, why;
  // This device never reaches an end, so the type check has to come before any reading to the end
  // of the file.
  EXPECT_FALSE(radioctl::ReadConfigFile("/dev/zero", text, why));
  EXPECT_EQ(why, "/dev/zero is not a regular file");
  EXPECT_FALSE(radioctl::ReadConfigFile(dir.path(), text, why));
  EXPECT_EQ(why, dir.path() + " is not a regular file");
  const std::string exact = dir / "exact.yaml";
  // Exactly the limit is accepted and one byte more is refused. ReadConfigFile does not parse, so
  // any filler will do.
  radioctltest::WriteAll(exact, std::string(radioctl::kMaxConfigBytes, '#'));
  EXPECT_TRUE(radioctl::ReadConfigFile(exact, text, why)) << why;
  EXPECT_EQ(text.size(), radioctl::kMaxConfigBytes);
  radioctltest::WriteAll(exact, std::string(radioctl::kMaxConfigBytes + 1, '#'));
  EXPECT_FALSE(radioctl::ReadConfigFile(exact, text, why));
  EXPECT_NE(why.find("larger than 1 MiB"), std::string::npos) << why;
}

// A trace path naming a device or a FIFO is refused without being opened:
// opening a tty raises DTR, opening a FIFO wakes its reader.
TEST(TraceFile, ANonRegularFileIsRefusedWithoutBeingOpened) {
  testsupport::TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A non-blocking open for reading returns at once without a writer. With a reader present, an
  // open for writing would succeed too, so a wrong open shows up as an event instead of an error
  // or a hang.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  // The slave side cannot be opened until it is unlocked; without this a wrong open of the tty
  // would fail by itself.
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string tty = ::ptsname(master);
  for (const std::string& path : {fifo, tty}) {
    // A new watch for each path, added after the test's own opens, so an event can come only from
    // OpenTraceFile. Being non-blocking, the read below returns -1 when there is none.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0) << path;
    std::string why;
    const int fd = radioctl::OpenTraceFile(path, why);
    if (fd >= 0) ::close(fd);
    EXPECT_LT(fd, 0) << path;
    EXPECT_EQ(why, path + " is not a regular file");
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << path << " was opened";
    ::close(watch);
  }
  ::close(master);
  ::close(reader);

  // A regular file is written from its start; a new name is created.
  const std::string plain = dir / "trace";
  radioctltest::WriteAll(plain, "old contents");
  // The first round meets the old contents and must cut them to nothing; the unlink at its end
  // makes the second round create the file.
  for (int round = 0; round < 2; ++round) {
    std::string why;
    const int fd = radioctl::OpenTraceFile(plain, why);
    ASSERT_GE(fd, 0) << why;
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ::close(fd);
    ::unlink(plain.c_str());
  }
}

TEST(ConfigFile, ControlCharactersAreEscapedInMessages) {
  EXPECT_EQ(radioctl::EscapeControls("a\x1b[2Jb\tc\x7f"), "a\\x1B[2Jb\\x09c\\x7F");
  // The bytes C2 9B are U+009B in UTF-8, a control character that terminals may take as the start
  // of an escape sequence, while the Chinese text passes unchanged. The literal is split because
  // "\x9b31" would be read as one longer hex escape.
  EXPECT_EQ(radioctl::EscapeControls("\xc2\x9b"
                                     "31m 频率"),
            "\\u009B31m 频率");
  radioctl::ConfigError err;
  err.line = 3;
  err.column = 1;
  // Keys come from the file, so an unknown one can carry control characters into the message.
  err.field = "parameters.\x1b[2J";
  err.message = "unknown key";
  EXPECT_EQ(err.Text("f.yaml"), "f.yaml:3:1: parameters.\\x1B[2J: unknown key");
}
