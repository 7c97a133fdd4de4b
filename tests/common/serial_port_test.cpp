/*
 * Runs PosixSerialPort against pseudo-terminals: the port opens the slave side, while the test
 * plays the device on the master side, feeding bytes in and collecting what the port wrote.
 * Settings are read back from the master as well, which shows what reached the driver and not just
 * what the port says. The PortOnPty fixture hands over a port already open; tests that take a
 * parameter or need their own order of opening and closing build the pair and the port themselves.
 * Time limits run on the steady clock, so a change of the system time does not disturb them.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "param_names.h"
#include "posix_serial_port.h"
#include "pty_pair.h"
#include "serial_termios2.h"
#include "temp_dir.h"

using namespace serialcomm;
using testsupport::Bytes;
using testsupport::PtyPair;

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Counts the entries of /proc/self/fd, leaving out "." and "..". The descriptor opendir uses is
// counted too, so a result is only good for comparing with another one from this function.
int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Everything the port delivers within timeoutMs, up to n bytes.
Bytes ReadPort(PosixSerialPort& port, std::size_t n, int timeoutMs) {
  Bytes out;
  auto start = Clock::now();
  while (out.size() < n && ElapsedMs(start) < timeoutMs) {
    // Short waits of 20 ms keep the overall deadline in force. A time-out (0) and an error (-1)
    // both go back to the deadline check, so a lost port yields the bytes that came before.
    if (port.WaitReadable(20) != 1) continue;
    std::uint8_t buf[512];
    // Asks for no more than is still missing: with n = 256 and 250 bytes in hand, 6 are requested
    // and later ones stay in the port for the next reader.
    std::size_t got = port.Read(buf, std::min(sizeof buf, n - out.size()));
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

// Line settings as a test parameter with a readable name.
struct Line {
  LineState state;
};

// The enum value is the index, so the names must stay in the order of Parity and the value must
// lie in 0 to 4.
const char* ParityName(Parity p) {
  static const char* names[] = {"None", "Odd", "Even", "Mark", "Space"};
  return names[static_cast<int>(p)];
}

// GoogleTest finds this by its signature when it prints a Line. LineName turns the same text into
// a test name, so it may hold only letters, digits and underscores.
void PrintTo(const Line& l, std::ostream* os) {
  *os << l.state.baud << "_" << ParityName(l.state.parity) << "_" << l.state.dataBits << "_"
      << static_cast<int>(l.state.stopBits);
}

std::string LineName(const ::testing::TestParamInfo<Line>& info) {
  return ::testing::PrintToString(info.param);
}

// The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
Bytes AllByteValues() {
  Bytes b(256);
  for (int i = 0; i < 256; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// pty is declared before port, so the port is destroyed first, while the master side still exists.
// A failed ASSERT in SetUp keeps the test body from running.
class PortOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    SerialError err;
    ASSERT_TRUE(port.Open(pty.slavePath(), &err)) << err.text;
  }
  PtyPair pty;
  PosixSerialPort port;
};

// Every byte value, the control characters of flow control and line
// editing included, must pass unchanged whatever the line settings.
class RawLine : public ::testing::TestWithParam<Line> {};

TEST_P(RawLine, EveryByteValuePassesBothWays) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(pty.slavePath(), &err)) << err.text;
  ASSERT_TRUE(port.SetLineState(GetParam().state, &err)) << err.text;

  // Among these, 0x03 would raise a signal under ISIG, 0x13 would stop output under IXON and 0x0D
  // would turn into 0x0A under ICRNL.
  const Bytes all = AllByteValues();
  ASSERT_TRUE(port.Write(all.data(), all.size(), &err)) << err.text;
  EXPECT_EQ(pty.ReadMaster(all.size(), 2000), all);

  ASSERT_TRUE(pty.WriteMaster(all));
  EXPECT_EQ(ReadPort(port, all.size(), 2000), all);
  // The port's own output was read in full above, so bytes found here could only be the master's
  // data coming back.
  EXPECT_TRUE(pty.DrainMaster(50).empty());  // nothing echoed
}

TEST_F(PortOnPty, OpenLeavesNoFlowControlOrLineDiscipline) {
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master(), &t), 0);  // the slave's settings
  EXPECT_EQ(t.c_iflag &
                (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT | PARMRK),
            0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  // Compared with both bits, since a test for nonzero would pass with only one set. CREAD enables
  // the receiver; CLOCAL makes the line ignore modem control signals.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
}

// The rates include 250000, which is not among the standard B rates, and the last row has 7 data
// bits. Values above 0x7F still pass there because a pty does not cut characters down to 7 bits.
INSTANTIATE_TEST_SUITE_P(Settings, RawLine,
                         ::testing::Values(Line{{9600, Parity::None, 8, StopBits::One}},
                                           Line{{115200, Parity::Even, 8, StopBits::One}},
                                           Line{{250000, Parity::Odd, 8, StopBits::Two}},
                                           Line{{4800, Parity::Even, 7, StopBits::One}}),
                         LineName);

// With parity checking the driver marks error bytes and doubles every data
// 0xFF (PARMRK); the port decodes that, so a caller sees neither, and the
// count of bytes waiting is the count it will read.
TEST_F(PortOnPty, ParityCheckingCountsAndReadsEveryByteAsItCame) {
  SerialError err;
  ASSERT_TRUE(port.SetLineState({9600, Parity::Even, 8, StopBits::One}, &err)) << err.text;
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
  // IGNPAR is in the mask to show that it is off: with it set the driver would drop bytes with
  // parity errors instead of marking them.
  EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | IGNPAR), static_cast<tcflag_t>(INPCK | PARMRK));

  // Eight 0xFF and then all 256 values make 264 bytes, nine of them 0xFF. With those doubled the
  // driver holds 273, yet the port must report 264.
  Bytes sent(8, 0xFF);
  const Bytes all = AllByteValues();
  sent.insert(sent.end(), all.begin(), all.end());
  ASSERT_TRUE(pty.WriteMaster(sent));
  auto start = Clock::now();
  PortStatus st;
  // st is assigned in the condition, so after the loop it still holds the last status, whether the
  // full count or the time limit ended it.
  while ((st = port.Status()).waiting < sent.size() && ElapsedMs(start) < 2000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(st.waiting, sent.size());
  EXPECT_EQ(st.errors, 0u);
  // One byte per read: every doubled 0xFF is cut between two reads.
  Bytes got;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    std::uint8_t b = 0;
    // Half of a doubled 0xFF yields no data byte, so getting exactly 1 each time means the port
    // takes the whole pair before it returns.
    ASSERT_EQ(port.Read(&b, 1), 1u) << "byte " << i;
    got.push_back(b);
  }
  EXPECT_EQ(got, sent);
  // Zero here also rules out a second half of a pair left behind and counted.
  EXPECT_EQ(port.Status().waiting, 0u);

  // Back to no parity: no marks, and 0xFF passes single.
  ASSERT_TRUE(port.SetLineState({9600, Parity::None, 8, StopBits::One}, &err)) << err.text;
  ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
  EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), 0u);
  ASSERT_TRUE(pty.WriteMaster({0xFF, 0x00, 0xFF}));
  // Four bytes are asked for though three were sent, so a doubled 0xFF would show up as an extra
  // one. The price is waiting out the full 300 ms.
  EXPECT_EQ(ReadPort(port, 4, 300), (Bytes{0xFF, 0x00, 0xFF}));
}

TEST_F(PortOnPty, PurgeForgetsDecodedBytes) {
  SerialError err;
  ASSERT_TRUE(port.SetLineState({9600, Parity::Odd, 8, StopBits::One}, &err)) << err.text;
  ASSERT_TRUE(pty.WriteMaster({0x41, 0xFF, 0x42}));
  auto start = Clock::now();
  while (port.Status().waiting < 3 && ElapsedMs(start) < 2000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Flushing only the driver's queue would not be enough: bytes the port has already taken out and
  // decoded must go as well.
  port.Purge(Purge::Receive);
  EXPECT_EQ(port.Status().waiting, 0u);
  EXPECT_EQ(port.WaitReadable(50), 0);
  // Beginning with 0xFF shows that no half-finished pair from before the purge affects what
  // follows. Asking for 3 of 2 bytes would reveal a leftover.
  ASSERT_TRUE(pty.WriteMaster({0xFF, 0x43}));
  EXPECT_EQ(ReadPort(port, 3, 500), (Bytes{0xFF, 0x43}));
}

// ms is bytes times bits per character, divided by the baud rate and rounded up. A character has a
// start bit, the data bits, a parity bit if there is one, and the stop bits.
struct LineTimeCase {
  std::size_t bytes;
  LineState state;
  long ms;
};

class LineTime : public ::testing::TestWithParam<LineTimeCase> {};

TEST_P(LineTime, CountsStartDataParityAndStopBits) {
  EXPECT_EQ(LineTimeMs(GetParam().bytes, GetParam().state), GetParam().ms);
}

// 200 bytes at 300 baud 8N1 are 2000 bits, 6666.7 ms, so 6667; parity makes it 2200 bits and 7334.
// Seven bytes of 12 bits at 9600 take 8.75 ms, so 9. The 4096-byte row comes out exact and must
// not be rounded up further.
INSTANTIATE_TEST_SUITE_P(
    Table, LineTime,
    ::testing::Values(LineTimeCase{200, {300, Parity::None, 8, StopBits::One}, 6667},
                      LineTimeCase{200, {300, Parity::Even, 8, StopBits::One}, 7334},
                      LineTimeCase{7, {9600, Parity::Odd, 8, StopBits::Two}, 9},
                      LineTimeCase{1, {115200, Parity::None, 8, StopBits::One}, 1},
                      LineTimeCase{4096, {1200, Parity::None, 7, StopBits::One}, 30720},
                      LineTimeCase{0, {300, Parity::None, 8, StopBits::One}, 0}),
    testsupport::ParamName([](const LineTimeCase& c) {
      // The first row becomes 200Bytes300N81. Any parity other than odd or even gives N, which is
      // enough to keep the names of this table distinct.
      const char parity = c.state.parity == Parity::Odd    ? 'O'
                          : c.state.parity == Parity::Even ? 'E'
                                                           : 'N';
      return std::to_string(c.bytes) + "Bytes" + std::to_string(c.state.baud) + parity +
             std::to_string(c.state.dataBits) + (c.state.stopBits == StopBits::One ? "1" : "2");
    }));

TEST_F(PortOnPty, DrainAfterAWriteReturnsAtOnceWhenNothingIsQueued) {
  SerialError err;
  // At this rate 200 bytes would take 7334 ms on a real line, but a pty passes them on at once. A
  // drain that slept for the computed line time would run into its 500 ms limit and miss the 400
  // ms bound.
  ASSERT_TRUE(port.SetLineState({300, Parity::Even, 8, StopBits::One}, &err)) << err.text;
  const Bytes data(200, 0x5A);
  ASSERT_TRUE(port.Write(data.data(), data.size(), &err)) << err.text;
  auto start = Clock::now();
  EXPECT_TRUE(port.DrainOutput(500));
  EXPECT_LT(ElapsedMs(start), 400);
  // Closing before the master has read anything checks that Close does not throw away written
  // data.
  port.Close();
  EXPECT_EQ(pty.ReadMaster(data.size(), 2000), data) << "all of it reaches the other end";
}

TEST(PosixSerialPortDrain, AGoneDeviceNeverMakesItWait) {
  PtyPair pty(false);
  ASSERT_TRUE(pty.ok());
  PosixSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(pty.slavePath(), &err)) << err.text;
  ASSERT_TRUE(port.SetLineState({300, Parity::None, 8, StopBits::One}, &err)) << err.text;
  pty.CloseMaster();
  auto start = Clock::now();
  // Only the time is checked, not the result: a drain that used up its 500 ms would exceed the
  // bound of 400.
  port.DrainOutput(500);
  EXPECT_LT(ElapsedMs(start), 400);
}

TEST_F(PortOnPty, LargeWriteArrivesWholeAndInOrder) {
  // More than a pty buffers: the writer must wait for room, not drop bytes.
  Bytes big(256 * 1024);
  // The i / 256 term shifts the pattern by one in each block: byte 0 is 0, byte 256 is 1. Without
  // it all blocks would be equal and two neighbours could change places unnoticed.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  Bytes got;
  // The reader has to run before the write starts, because the write cannot finish until someone
  // empties the pty. got belongs to this thread until join.
  std::thread reader([&] { got = pty.ReadMaster(big.size(), 10000); });
  SerialError err;
  // EXPECT and not ASSERT: returning before join would destroy a joinable thread, which terminates
  // the program.
  EXPECT_TRUE(port.Write(big.data(), big.size(), &err)) << err.text;
  reader.join();
  EXPECT_EQ(got, big);
}

TEST_F(PortOnPty, SecondOpenOfTheSameDeviceFailsUntilTheFirstCloses) {
  PosixSerialPort second;
  SerialError err;
  EXPECT_FALSE(second.Open(pty.slavePath(), &err));
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(err.code, EBUSY);
  EXPECT_NE(err.text.find(pty.slavePath()), std::string::npos) << err.text;

  port.Close();
  // Reusing the object whose open failed shows that the failure left it able to open again.
  EXPECT_TRUE(second.Open(pty.slavePath(), &err)) << err.text;
}

TEST(PosixSerialPortOpen, DestructionReleasesTheLine) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  SerialError err;
  {
    PosixSerialPort first;
    ASSERT_TRUE(first.Open(pty.slavePath(), &err)) << err.text;
  }
  PosixSerialPort second;
  EXPECT_TRUE(second.Open(pty.slavePath(), &err)) << err.text;
}

TEST(PosixSerialPortOpen, PortLockedByAnotherProgramFailsToOpen) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  // An flock lock belongs to the open file description, so this separate open conflicts with the
  // port's even within one process and can play the other program.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  PosixSerialPort port;
  SerialError err;
  EXPECT_FALSE(port.Open(pty.slavePath(), &err));
  EXPECT_EQ(err.code, EBUSY);
  ::close(other);
  EXPECT_TRUE(port.Open(pty.slavePath(), &err)) << err.text;
}

TEST(PosixSerialPortOpen, FailedOpenLeavesNothingOpen) {
  testsupport::TempDir dir;
  std::ofstream(dir / "plain") << "not a tty";
  // The temporary ofstream above closed its file at the end of its statement, so it is not in this
  // count.
  const int before = OpenDescriptors();
  struct Case {
    std::string path;
    // The three paths fail at different points: nothing to open, a file that opens but is no
    // terminal, and a directory, which cannot be opened for writing.
    int code;
  } cases[] = {{dir / "missing", ENOENT}, {dir / "plain", ENOTTY}, {dir.path(), EISDIR}};
  for (const auto& c : cases) {
    PosixSerialPort port;
    SerialError err;
    EXPECT_FALSE(port.Open(c.path, &err)) << c.path;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(err.code, c.code) << c.path;
    EXPECT_NE(err.text.find(std::strerror(c.code)), std::string::npos) << err.text;
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// The rate must reach the driver, standard or not.
class BaudRate : public ::testing::TestWithParam<int> {};

TEST_P(BaudRate, ReachesTheDevice) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(pty.slavePath(), &err)) << err.text;
  ASSERT_TRUE(port.SetLineState({GetParam(), Parity::Even, 8, StopBits::One}, &err)) << err.text;

  // The master reports the slave's settings.
  EXPECT_EQ(detail::ReadBaud2(pty.master()), GetParam());
  LineState now;
  ASSERT_TRUE(port.GetLineState(now, &err));
  EXPECT_EQ(now.baud, GetParam());
}

// 31250 and 250000 are not among the standard B rates, so a plain cfsetospeed with a B constant
// could not express them.
INSTANTIATE_TEST_SUITE_P(Rates, BaudRate, ::testing::Values(1200, 9600, 115200, 250000, 31250),
                         testsupport::ParamName([](int baud) { return std::to_string(baud); }));

TEST_F(PortOnPty, StandardRateShowsInTermios) {
  SerialError err;
  ASSERT_TRUE(port.SetLineState({19200, Parity::None, 8, StopBits::One}, &err)) << err.text;
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
}

// A pty cannot hold parity or a character size below 8; setting them must
// still succeed and be reported back as set, so the programs run on ptys.
class ParityOnPty : public ::testing::TestWithParam<Line> {};

TEST_P(ParityOnPty, IsAcceptedAndReportedBack) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(pty.slavePath(), &err)) << err.text;
  const LineState want = GetParam().state;
  ASSERT_TRUE(port.SetLineState(want, &err)) << err.text;
  LineState now;
  ASSERT_TRUE(port.GetLineState(now, &err));
  // Since the pty drops some of these settings, an answer taken from the driver's flags alone
  // would not equal what was set.
  EXPECT_EQ(now, want);
}

INSTANTIATE_TEST_SUITE_P(All, ParityOnPty,
                         ::testing::Values(Line{{57600, Parity::None, 8, StopBits::One}},
                                           Line{{57600, Parity::Odd, 8, StopBits::One}},
                                           Line{{57600, Parity::Even, 8, StopBits::One}},
                                           Line{{57600, Parity::Mark, 8, StopBits::Two}},
                                           Line{{250000, Parity::Space, 8, StopBits::One}},
                                           Line{{4800, Parity::Even, 7, StopBits::One}},
                                           Line{{4800, Parity::None, 5, StopBits::Two}}),
                         LineName);

TEST_F(PortOnPty, RefusedLineStateLeavesTheLineAsItWas) {
  SerialError err;
  const LineState good{38400, Parity::None, 8, StopBits::One};
  ASSERT_TRUE(port.SetLineState(good, &err)) << err.text;
  // Baud rates of zero and below, data bits one step outside 5 to 8, and enum values with no
  // enumerator. The baud rates all differ from the good state's 38400, so a partly applied state
  // would show.
  const LineState bad[] = {{0, Parity::None, 8, StopBits::One},
                           {-9600, Parity::None, 8, StopBits::One},
                           {9600, Parity::None, 9, StopBits::One},
                           {9600, Parity::None, 4, StopBits::One},
                           {9600, static_cast<Parity>(7), 8, StopBits::One},
                           {9600, Parity::None, 8, static_cast<StopBits>(3)}};
  for (const auto& s : bad) {
    // Cleared each time so that EINVAL from the previous round cannot satisfy the check.
    err = {};
    EXPECT_FALSE(port.SetLineState(s, &err)) << s.baud;
    EXPECT_EQ(err.code, EINVAL);
    LineState now;
    ASSERT_TRUE(port.GetLineState(now, &err));
    EXPECT_EQ(now, good);
  }
}

TEST_F(PortOnPty, StatusCountsWaitingBytesAndPurgeDiscardsThem) {
  ASSERT_TRUE(pty.WriteMaster({1, 2, 3, 4, 5}));
  ASSERT_EQ(port.WaitReadable(1000), 1);
  // WaitReadable may return on the first byte; the pause lets the others arrive before they are
  // counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PortStatus st = port.Status();
  EXPECT_EQ(st.waiting, 5u);
  EXPECT_EQ(st.errors, 0u);  // a pty has no error counters

  port.Purge(Purge::Receive);
  EXPECT_EQ(port.Status().waiting, 0u);
  EXPECT_EQ(port.WaitReadable(50), 0);
}

TEST_F(PortOnPty, ReadNeverBlocksAndTakesAtMostK) {
  std::uint8_t buf[8];
  auto start = Clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
  EXPECT_LT(ElapsedMs(start), 50);

  ASSERT_TRUE(pty.WriteMaster({9, 8, 7}));
  ASSERT_EQ(port.WaitReadable(1000), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port.Read(buf, 2), 2u);
  // Room for 6 but only one byte left: a short count is a normal result, not an error.
  EXPECT_EQ(port.Read(buf + 2, 6), 1u);
  EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{9, 8, 7}));
}

TEST_F(PortOnPty, DeviceGoneIsAnErrorNotAHang) {
  pty.CloseMaster();
  auto start = Clock::now();
  // The hangup must end the wait at once with -1; the 500 ms bound tells that apart from running
  // out the 2000 ms.
  EXPECT_EQ(port.WaitReadable(2000), -1);
  EXPECT_LT(ElapsedMs(start), 500);
  EXPECT_NE(port.Status().errors & kLineHangup, 0u);

  const Bytes frame{0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13};
  SerialError err;
  start = Clock::now();
  EXPECT_FALSE(port.Write(frame.data(), frame.size(), &err));
  EXPECT_NE(err.code, 0);
  EXPECT_FALSE(err.text.empty());
  EXPECT_LT(ElapsedMs(start), 500);

  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PortOnPty, WakeDescriptorEndsTheWait) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // The byte is in the pipe before the wait begins, so the wake descriptor is ready from the
  // start. A result of 2 means woken, as distinct from 1 for data.
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  auto start = Clock::now();
  EXPECT_EQ(port.WaitReadableOrWake(pipeFds[0], 5000), 2);
  EXPECT_LT(ElapsedMs(start), 100);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(PortOnPty, ClosedPortRefusesWork) {
  port.Close();
  SerialError err;
  std::uint8_t b = 0;
  EXPECT_FALSE(port.Write(&b, 1, &err));
  EXPECT_EQ(err.code, EBADF);
  LineState s;
  EXPECT_FALSE(port.GetLineState(s, &err));
  EXPECT_EQ(port.WaitReadable(10), -1);
  // Read has no error result: a closed port gives 0, just like an empty one. WaitReadable, with
  // its -1, is what tells them apart.
  EXPECT_EQ(port.Read(&b, 1), 0u);
}

}  // namespace
