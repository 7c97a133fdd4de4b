// Network serial ports: the Telnet/RFC 2217 codec as tables, and the port
// itself against a real ser2net serving a pty (line settings reaching the
// pty, every byte value both ways, the server going away), against a test
// server that plays an RFC 2217 server byte by byte, and against addresses
// where nothing answers. Everything on 127.0.0.1.
#include "net_serial_port.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostile_server.h"
#include "loopback_listener.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "ser2net_process.h"
#include "serial_termios2.h"
#include "silent_listener.h"
#include "telnet_codec.h"
#include "temp_dir.h"

using namespace serialcomm;
using testsupport::Bytes;

namespace {

using Clock = std::chrono::steady_clock;

// ---- codec -------------------------------------------------------------------

struct DecodeCase {
  const char* name;
  bool opened;  // the client sent its opening requests first
  // Each chunk is fed in a call of its own, as one read from the socket. The three expectations
  // below cover all chunks together, because one Decoded collects the whole case.
  std::vector<Bytes> chunks;
  Bytes data;
  Bytes answer;
  std::vector<telnet::ComPortMessage> messages;
};

class TelnetDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecode, SplitsDataAnswersAndMessages) {
  const DecodeCase& c = GetParam();
  telnet::Decoder d;
  // The returned request bytes are dropped; the call matters for what the decoder remembers
  // afterwards. FF FB 00 draws no answer once the opening was sent, but draws FF FD 00 from a
  // decoder that has asked for nothing.
  if (c.opened) d.Opening();
  telnet::Decoded out;
  for (const Bytes& chunk : c.chunks) d.Feed(chunk.data(), chunk.size(), out);
  EXPECT_EQ(out.data, c.data);
  EXPECT_EQ(out.answer, c.answer);
  // The sizes must agree before the loop below indexes both vectors.
  ASSERT_EQ(out.messages.size(), c.messages.size());
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    EXPECT_EQ(out.messages[i].command, c.messages[i].command);
    EXPECT_EQ(out.messages[i].value, c.messages[i].value);
  }
}

// The parentheses matter: braces would be read as a list of byte values, not as a count and a fill
// value.
Bytes Zeros(std::size_t n) {
  return Bytes(n, 0);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Rows give name, opened, chunks, data, answer and messages, in the order of DecodeCase. A value's
// doubled FF bytes collapse before it is reported: in the baud row 00 00 FF FF FF FF becomes 00 00
// FF FF, and the FF F0 after it ends the frame. Where a frame is dropped, decoding must pick up
// again right behind it, so those rows end in a plain byte that has to come out as data.
INSTANTIATE_TEST_SUITE_P(
    Table, TelnetDecode,
    ::testing::Values(
        DecodeCase{"PlainBytesPassUnchanged",
                   true,
                   {{0x00, 0x0D, 0x0A, 0x13, 0xFE}},
                   {0x00, 0x0D, 0x0A, 0x13, 0xFE},
                   {},
                   {}},
        DecodeCase{"DoubledFFIsOneDataByteAcrossReads",
                   true,
                   {{0x41, 0xFF}, {0xFF, 0x42}},
                   {0x41, 0xFF, 0x42},
                   {},
                   {}},
        // ser2net's greeting: only its offer to echo is refused.
        DecodeCase{"Ser2netGreetingAfterOurOpening",
                   true,
                   {{0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFE,
                     0x01, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x2C}},
                   {},
                   {0xFF, 0xFE, 0x01},
                   {}},
        DecodeCase{"UnaskedOffersAnsweredOnceAndUnknownOnesRefused",
                   false,
                   {{0xFF, 0xFB, 0x00, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x18, 0xFF, 0xFC, 0x00}},
                   {},
                   {0xFF, 0xFD, 0x00, 0xFF, 0xFC, 0x18, 0xFF, 0xFE, 0x00},
                   {}},
        DecodeCase{"RefusalOfWhatWeAskedIsNotAnswered",
                   true,
                   {{0xFF, 0xFC, 0x00, 0xFF, 0xFE, 0x2C, 0x41}},
                   {0x41},
                   {},
                   {}},
        DecodeCase{"BaudAnswerWithEscapedValue",
                   true,
                   {{0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}},
                   {},
                   {},
                   {{101, {0x00, 0x00, 0xFF, 0xFF}}}},
        DecodeCase{"LineStateSplitAcrossThreeReads",
                   true,
                   {{0x30, 0xFF, 0xFA}, {0x2C, 0x6A, 0x04, 0xFF}, {0xF0, 0x31}},
                   {0x30, 0x31},
                   {},
                   {{106, {0x04}}}},
        DecodeCase{"BrokenSubnegotiationIsDroppedAndTheCommandTaken",
                   true,
                   {{0xFF, 0xFA, 0x2C, 0x6A, 0x04, 0xFF, 0xFB, 0x01, 0x41}},
                   {0x41},
                   {0xFF, 0xFE, 0x01},
                   {}},
        DecodeCase{"OtherCommandsCarryNothing",
                   true,
                   {{0xFF, 0xF1, 0x41, 0xFF, 0xF9, 0x42, 0xFF}},
                   {0x41, 0x42},
                   {},
                   {}},
        DecodeCase{"OverlongSubnegotiationIsSkipped",
                   true,
                   {Cat({{0xFF, 0xFA, 0x2C, 0x6A}, Zeros(200), {0xFF, 0xF0, 0x43}})},
                   {0x43},
                   {},
                   {}},
        DecodeCase{"OtherOptionsSubnegotiationIgnored",
                   true,
                   {{0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0, 0x44}},
                   {0x44},
                   {},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetEncode, DataAndComPortFramesAreEscaped) {
  Bytes out;
  const std::uint8_t data[] = {0x55, 0xFF, 0x00, 0xFF};
  telnet::AppendEscaped(data, sizeof data, out);
  EXPECT_EQ(out, (Bytes{0x55, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));

  // The Append functions add to what is already there, so the buffer is emptied between the two
  // checks.
  out.clear();
  // Only the value's own FF bytes are doubled: 0x0001FFFF becomes 00 01 FF FF and goes out as 00
  // 01 FF FF FF FF. The FF F0 that closes the frame stays single, or the receiver would take it
  // for data.
  telnet::AppendComPort(telnet::kSetBaudRate, telnet::BigEndian32(0x0001FFFF), out);
  EXPECT_EQ(out, (Bytes{0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
  // The reader takes a value whose escapes are already undone: 0x0960 is 9 * 256 + 96 = 2400.
  EXPECT_EQ(telnet::ReadBigEndian32({0x00, 0x00, 0x09, 0x60}), 2400u);

  telnet::Decoder d;
  EXPECT_EQ(d.Opening(), (Bytes{0xFF, 0xFB, 0x2C, 0xFF, 0xFB, 0x00, 0xFF, 0xFB, 0x03, 0xFF, 0xFD,
                                0x00, 0xFF, 0xFD, 0x03}));
  // Sending the request is not enough; the option counts as agreed only when the server's
  // acceptance has been fed in. That acceptance replies to our own request, so it must draw no
  // further answer, or the two sides could go on acknowledging each other.
  EXPECT_FALSE(d.ComPortAgreed());
  telnet::Decoded out2;
  const std::uint8_t agree[] = {0xFF, 0xFD, 0x2C};
  d.Feed(agree, sizeof agree, out2);
  EXPECT_TRUE(d.ComPortAgreed());
  EXPECT_TRUE(out2.answer.empty());
}

// Follows one queue through a partial send, a refusal and an exact fill. Each step relies on the
// bytes the previous one left, so the order of the statements matters.
TEST(TelnetAnswerQueue, KeepsWholeAnswersInOrderWithinItsBound) {
  telnet::AnswerQueue q;
  EXPECT_TRUE(q.Push({0xFF, 0xFE, 0x01}));
  EXPECT_TRUE(q.Push({0xFF, 0xFC, 0x18, 0xFF, 0xFE, 0x05}));
  // 3 + 6 bytes. Nothing has been sent yet, so the front answer is whole and Cut is false.
  EXPECT_EQ(q.size(), 9u);
  EXPECT_FALSE(q.Cut());
  q.Sent(2);  // the socket took two bytes
  EXPECT_TRUE(q.Cut()) << "the rest of that answer must go before anything else";
  // front points at the first unsent byte, and frontSize covers only the rest of the first answer,
  // not the one queued behind it.
  EXPECT_EQ(Bytes(q.front(), q.front() + q.frontSize()), Bytes{0x01});
  q.Sent(1);
  EXPECT_FALSE(q.Cut());
  EXPECT_EQ(Bytes(q.front(), q.front() + q.frontSize()),
            (Bytes{0xFF, 0xFC, 0x18, 0xFF, 0xFE, 0x05}));

  // Past the bound nothing more is taken: the server does not read.
  EXPECT_FALSE(q.Push(Bytes(telnet::AnswerQueue::kMaxBytes, 0)));
  // A refused answer leaves no part behind: the 6 bytes from before are all there is.
  EXPECT_EQ(q.size(), 6u);
  // The bound itself is still allowed: 6 + (kMaxBytes - 6) fills the queue exactly, and the next 3
  // bytes are refused.
  EXPECT_TRUE(q.Push(Bytes(telnet::AnswerQueue::kMaxBytes - 6, 0)));
  EXPECT_FALSE(q.Push({0xFF, 0xFE, 0x01}));
  // One call may run over several answers; here it covers the 6-byte one and the long one behind
  // it.
  q.Sent(q.size());
  EXPECT_TRUE(q.empty());
}

// ---- addresses ---------------------------------------------------------------

struct AddressCase {
  // host, port and rfc2217 are compared only in rows where ok is true. In the refused rows they
  // are mere fillers.
  const char* text;
  bool ok;
  bool rfc2217;
  const char* host;
  int port;
};

TEST(NetAddress, Table) {
  // Ports run from 1 to 65535, so 0 and 65536 are both refused. An IPv6 host needs exactly one
  // pair of brackets, which is stripped from the result; without them its colons could not be told
  // from the one before the port. A single slash after the port is accepted.
  const AddressCase cases[] = {
      {"rfc2217://lab-pi:2217", true, true, "lab-pi", 2217},
      {"tcp://10.0.0.5:4001", true, false, "10.0.0.5", 4001},
      {"rfc2217://[::1]:7000", true, true, "::1", 7000},
      {"rfc2217://127.0.0.1:65535/", true, true, "127.0.0.1", 65535},
      {"rfc2217://host:0", false, false, "", 0},
      {"rfc2217://host:65536", false, false, "", 0},
      {"rfc2217://host", false, false, "", 0},
      {"rfc2217://:2217", false, false, "", 0},
      {"rfc2217://::1:2217", false, false, "", 0},
      {"tcp://host:12x", false, false, "", 0},
      {"tcp://user@host:1", false, false, "", 0},
      {"tcp://[[fd6]:4001", false, false, "", 0},
      {"tcp://[fd6]]:4001", false, false, "", 0},
      {"tcp://fd6]:4001", false, false, "", 0},
      {"telnet://host:23", false, false, "", 0},
      {"/dev/ttyUSB0", false, false, "", 0},
  };
  for (const auto& c : cases) {
    NetAddress a;
    EXPECT_EQ(ParseNetAddress(c.text, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.rfc2217, c.rfc2217) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
  // This address has no port and still passes: a true answer means the text should be treated as a
  // network address, not that ParseNetAddress will accept it.
  EXPECT_TRUE(LooksLikeNetAddress("tcp://nonsense"));
  EXPECT_FALSE(LooksLikeNetAddress("/dev/pts/3"));
}

// A network entry in the map directory is listed like a device, with its
// address as the path, and opens as a network port.
TEST(NetAddress, MapDirectoryListsNetworkEntries) {
  testsupport::TempDir map, sysfs;
  // A symlink's target need not exist, so the link can carry the address itself as its text.
  ASSERT_EQ(symlink("rfc2217://127.0.0.1:2217", (map / "COM5").c_str()), 0);
  ASSERT_EQ(symlink("tcp://127.0.0.1:4001", (map / "COM2").c_str()), 0);
  PortDirectory dir(map.path(), sysfs.path(), "/nonexistent");
  auto ports = dir.List();
  ASSERT_EQ(ports.size(), 2u);
  // The list is ordered by port number, not by creation: COM5 was linked first but comes second.
  EXPECT_EQ(ports[0].number, 2);
  EXPECT_EQ(ports[0].devicePath, "tcp://127.0.0.1:4001");
  EXPECT_EQ(ports[0].description, "Network serial port, raw TCP (tcp://127.0.0.1:4001)");
  EXPECT_EQ(ports[1].number, 5);
  EXPECT_EQ(ports[1].devicePath, "rfc2217://127.0.0.1:2217");
  EXPECT_EQ(ports[1].description, "Network serial port, RFC 2217 (rfc2217://127.0.0.1:2217)");
}

// ---- a real ser2net serving a pty --------------------------------------------

Bytes ReadPort(SerialLine& port, std::size_t n, int timeoutMs) {
  // Gathers up to n bytes and returns what it has when the time is up. A short result is the only
  // sign of a time-out, so callers compare the size or the content.
  Bytes out;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n && Clock::now() < end) {
    // A line that is gone (-1) is treated like one with nothing to read yet (0); either way only
    // the clock ends the loop.
    if (port.WaitReadable(20) != 1) continue;
    std::uint8_t buf[512];
    // Never asks for more than is still missing, so bytes beyond n stay in the port for the next
    // read.
    std::size_t got = port.Read(buf, std::min(sizeof buf, n - out.size()));
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

// The condition is tried before the clock is looked at, so it runs at least once, and one that
// becomes true during the last sleep still counts. It runs about every 5 ms and may have side
// effects, such as a Status call that takes in answers.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class ThroughSer2net : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    // The server owns the slave side of the pty and the tests hold the master, so a byte written
    // to the port travels through TCP and ser2net before it shows up at the master.
    server = std::make_unique<testsupport::Ser2netProcess>(dir.path(), pty.slavePath());
    ASSERT_TRUE(server->Ready()) << server->Log();
    // The hook is global while its lambda points into this fixture, so it must be taken out again
    // before the fixture is destroyed. The lock is there because lines may arrive while a test
    // reads them.
    SetNetTrace([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(traceMutex);
      trace.push_back(line);
    });
  }
  void TearDown() override {
    // The port is closed while the hook is still set, so that whatever closing reports lands in a
    // live fixture; only then is the hook removed.
    port.Close();
    SetNetTrace(nullptr);
  }
  // Returns a copy, so that callers can walk the lines without holding the lock that the hook
  // needs for adding more.
  std::vector<std::string> Trace() {
    std::lock_guard<std::mutex> lock(traceMutex);
    return trace;
  }
  // What the pty's device side sees of the line: the rate and whether odd
  // parity was asked for (a pty drops PARENB but keeps PARODD).
  long PtyBaud() { return detail::ReadBaud2(pty.master()); }
  // A failed tcgetattr also reads as "not odd".
  bool PtyOdd() {
    termios t{};
    return tcgetattr(pty.master(), &t) == 0 && (t.c_cflag & PARODD);
  }

  // Members are destroyed in reverse order: the server goes before its directory and the pty. The
  // trace and its mutex go before the port, which is why TearDown has to close the port and drop
  // the hook first.
  testsupport::PtyPair pty;
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::Ser2netProcess> server;
  NetSerialPort port;
  std::mutex traceMutex;
  std::vector<std::string> trace;
};

TEST_F(ThroughSer2net, EverySettingReachesThePty) {
  SerialError err;
  ASSERT_TRUE(port.Open(server->Rfc2217Url(), &err)) << err.text;
  struct Case {
    int baud;
    Parity parity;
  };
  // Only the last row uses 9600 baud. The trace checks below search for the server's confirmation
  // of exactly that rate, so another 9600 row or a different last one would change what they
  // prove.
  const Case cases[] = {{1200, Parity::None}, {1200, Parity::Odd},   {2400, Parity::Even},
                        {2400, Parity::Odd},  {19200, Parity::None}, {300, Parity::Odd},
                        {9600, Parity::None}};
  for (const Case& c : cases) {
    LineState s;
    s.baud = c.baud;
    s.parity = c.parity;
    ASSERT_TRUE(port.SetLineState(s, &err)) << err.text;
    // Read back with no wait in between: the port reports the state just set, whether or not the
    // server has answered.
    LineState back;
    ASSERT_TRUE(port.GetLineState(back, &err));
    EXPECT_EQ(back, s) << "taken as applied at once";
    // ser2net leaves PARODD as it was when parity goes off, so the flag
    // tells only odd from even.
    const bool odd = c.parity == Parity::Odd;
    const bool seen = c.parity != Parity::None;
    // The pty follows later, once the server has handled the requests, so it is polled. Rows
    // without parity compare the rate alone, because the flag may be left over from an earlier
    // row.
    EXPECT_TRUE(WaitUntil([&] { return PtyBaud() == c.baud && (!seen || PtyOdd() == odd); }, 3000))
        << c.baud << (odd ? " odd" : "") << ": pty at " << PtyBaud() << "\n"
        << server->Log();
  }
  // The trace says that nothing was waited for, and what the server said.
  bool taken = false, confirmed = false;
  for (const auto& line : Trace()) {
    taken |= line.find("taken as applied") != std::string::npos;
    confirmed |= line.find("server confirms 9600 baud") != std::string::npos;
  }
  EXPECT_TRUE(taken);
  // The confirmation may still be on its way when the loop above has ended, so the search is
  // repeated for up to 3 s.
  EXPECT_TRUE(WaitUntil(
      [&] {
        port.Status();  // takes the server's answers in
        for (const auto& line : Trace())
          if (line.find("server confirms 9600 baud") != std::string::npos) return true;
        return false;
      },
      3000));
  (void)confirmed;
}

// The parameter picks the address: true connects by RFC 2217, where 0xFF has to be escaped, and
// false by raw TCP, where nothing may be changed.
class ByteValues : public ThroughSer2net, public ::testing::WithParamInterface<bool> {};

TEST_P(ByteValues, EveryValuePassesBothWaysUnchanged) {
  const bool rfc2217 = GetParam();
  SerialError err;
  ASSERT_TRUE(port.Open(rfc2217 ? server->Rfc2217Url() : server->RawUrl(), &err)) << err.text;
  // 2 * 256 + 1 = 513 bytes. The first round's 0xFF is followed by 0x00, and the second round's by
  // the extra 0xFF, so both an escape before an ordinary byte and two data bytes of 0xFF in a row
  // are covered.
  Bytes all;
  for (int round = 0; round < 2; ++round)
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
  all.push_back(0xFF);  // a lone 0xFF at the end of a write

  ASSERT_TRUE(port.Write(all.data(), all.size(), &err)) << err.text;
  EXPECT_EQ(pty.ReadMaster(all.size(), 3000), all);

  ASSERT_TRUE(pty.WriteMaster(all));
  EXPECT_EQ(ReadPort(port, all.size(), 3000), all);
  // Checked last: the 0xFF bytes among the data must not have been taken for line error reports.
  EXPECT_EQ(port.Status().errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ser2net, ByteValues, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Rfc2217" : "RawTcp"; });

TEST_F(ThroughSer2net, RawPortKeepsTheServersSettingsAndSaysSo) {
  SerialError err;
  ASSERT_TRUE(port.Open(server->RawUrl(), &err)) << err.text;
  // The connection is up once a byte has passed.
  ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>("x"), 1, &err));
  ASSERT_EQ(pty.ReadMaster(1, 3000).size(), 1u);
  LineState s;
  s.baud = 2400;
  s.parity = Parity::Odd;
  // Succeeds although nothing goes to the server; the trace line searched for below is what tells
  // the user.
  EXPECT_TRUE(port.SetLineState(s, &err));
  // That nothing changes cannot be polled for, so a wrong change is given 100 ms to reach the pty.
  // 9600 is the rate the server itself set.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(PtyBaud(), 9600);
  bool said = false;
  for (const auto& line : Trace())
    said |= line.find("not sent: a raw TCP port keeps the server's settings") != std::string::npos;
  EXPECT_TRUE(said);
}

TEST_F(ThroughSer2net, PurgeDropsWhatIsWaiting) {
  SerialError err;
  ASSERT_TRUE(port.Open(server->Rfc2217Url(), &err)) << err.text;
  ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>("x"), 1, &err));
  ASSERT_EQ(pty.ReadMaster(1, 3000).size(), 1u);
  ASSERT_TRUE(pty.WriteMaster({1, 2, 3}));
  // All three bytes must have reached the port before the purge. One still on its way would arrive
  // afterwards and spoil both the count and the final read.
  ASSERT_TRUE(WaitUntil([&] { return port.Status().waiting == 3; }, 3000));
  port.Purge(Purge::Receive);
  EXPECT_EQ(port.Status().waiting, 0u);
  // The server purges its queue in stream order: once a later byte has
  // reached the pty, the purge is done there too.
  ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>("y"), 1, &err));
  ASSERT_EQ(pty.ReadMaster(1, 3000), Bytes{'y'});
  ASSERT_TRUE(pty.WriteMaster({4}));
  // Anything that survived the purge would come out ahead of the 4, so reading exactly that byte
  // shows that both queues were emptied.
  EXPECT_EQ(ReadPort(port, 1, 3000), Bytes{4});
}

TEST_F(ThroughSer2net, ServerStoppedIsADeviceThatWentAway) {
  SerialError err;
  ASSERT_TRUE(port.Open(server->Rfc2217Url(), &err)) << err.text;
  ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>("x"), 1, &err));
  // Proves that the whole path was up before the stop, so the hang-up below is a loss and not a
  // connection that never worked.
  ASSERT_EQ(pty.ReadMaster(1, 3000).size(), 1u);
  server->Stop();
  // -1 means the line is gone, unlike 0 for a wait that ran out. The same loss then shows as
  // kLineHangup in the status and as EIO from a write.
  EXPECT_EQ(port.WaitReadable(3000), -1);
  EXPECT_TRUE(port.Status().errors & kLineHangup);
  EXPECT_FALSE(port.Write(reinterpret_cast<const std::uint8_t*>("y"), 1, &err));
  EXPECT_EQ(err.code, EIO);
}

// ---- a test server that plays RFC 2217 byte by byte ---------------------------

class FakeServer {
 public:
  // The socket listens from here on, so a client's Open can succeed before Accept is called: the
  // kernel completes the handshake by itself.
  FakeServer() { listen_ = testsupport::ListenOnLoopback(1, &port_); }
  ~FakeServer() {
    if (conn_ >= 0) close(conn_);
    close(listen_);
  }
  std::string Url(const char* scheme = "rfc2217") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
  }
  int fd() const { return conn_; }
  // Gives up after 3 s instead of hanging the test. Until it succeeds conn_ stays -1, which is
  // what the destructor checks for.
  bool Accept() {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, 3000) != 1) return false;
    conn_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0;
  }
  // A failed ASSERT only leaves this function; the calling test runs on with the failure recorded.
  void Send(const Bytes& b) { ASSERT_EQ(send(conn_, b.data(), b.size(), 0), (ssize_t)b.size()); }
  // Everything the client sent within timeoutMs.
  Bytes Received(int timeoutMs) {
    // timeoutMs limits only the wait for the first bytes. After each piece the next has 100 ms to
    // follow, so a call returns after a short silence and may last longer than timeoutMs in total.
    Bytes out;
    pollfd p{conn_, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) == 1) {
      std::uint8_t buf[1024];
      ssize_t n = recv(conn_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
      timeoutMs = 100;
    }
    return out;
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
  int port_ = 0;
};

// Tells only that the bytes occur somewhere in one run, not where or in which order relative to
// others.
bool Contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(NetSerialPortProtocol, ASilentServerIsNeverWaitedFor) {
  FakeServer server;
  NetSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(server.Url(), &err)) << err.text;
  ASSERT_TRUE(server.Accept());
  LineState s;
  s.baud = 2400;
  s.parity = Parity::Odd;
  s.stopBits = StopBits::Two;
  s.dataBits = 7;
  EXPECT_TRUE(port.SetLineState(s, &err)) << "no answer is awaited";
  port.Purge(Purge::Both);
  const std::uint8_t frame[] = {0x55, 0xAA, 0xFF, 0x00, 0x0D};
  EXPECT_TRUE(port.Write(frame, sizeof frame, &err));
  const Bytes got = server.Received(1000);
  // Opening: com-port option, binary and suppress-go-ahead both ways; the
  // line errors asked for.
  EXPECT_TRUE(Contains(got, {0xFF, 0xFB, 0x2C}));
  EXPECT_TRUE(Contains(got, {0xFF, 0xFA, 0x2C, 0x0A, 0x1E, 0xFF, 0xF0}));
  // The baud rate goes out highest byte first: 2400 is 0x00000960, hence 00 00 09 60. The frame
  // after it carries the 7 data bits as a single byte.
  EXPECT_TRUE(Contains(got, {0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x09, 0x60, 0xFF, 0xF0}));
  EXPECT_TRUE(Contains(got, {0xFF, 0xFA, 0x2C, 0x02, 0x07, 0xFF, 0xF0}));
  EXPECT_TRUE(Contains(got, {0xFF, 0xFA, 0x2C, 0x03, 0x02, 0xFF, 0xF0}));
  EXPECT_TRUE(Contains(got, {0xFF, 0xFA, 0x2C, 0x04, 0x02, 0xFF, 0xF0}));
  EXPECT_TRUE(Contains(got, {0xFF, 0xFA, 0x2C, 0x0C, 0x03, 0xFF, 0xF0}));
  // The frame, its 0xFF doubled and nothing else changed, after the settings.
  const Bytes escaped = {0x55, 0xAA, 0xFF, 0xFF, 0x00, 0x0D};
  ASSERT_GE(got.size(), escaped.size());
  // Compared from the back, so the frame must be the very last thing received, behind the settings
  // and the purge. The size check above keeps the backward walk inside got.
  EXPECT_TRUE(std::equal(escaped.rbegin(), escaped.rend(), got.rbegin()));
}

TEST(NetSerialPortProtocol, LineStateNotificationsFillTheErrorMask) {
  FakeServer server;
  NetSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(server.Url(), &err)) << err.text;
  ASSERT_TRUE(server.Accept());
  struct Case {
    std::uint8_t lineState;
    unsigned mask;
  };
  // Several conditions can arrive in one byte: 0x1E is 0x02 + 0x04 + 0x08 + 0x10 and must set all
  // four flags, while bits that are no error add nothing to the mask.
  const Case cases[] = {
      {0x04, kLineParity},
      {0x08, kLineFraming},
      {0x02, kLineOverrun},
      {0x10, kLineBreak},
      {0x60, 0},  // transmitter empty: not an error
      {0x1E, kLineParity | kLineFraming | kLineOverrun | kLineBreak},
  };
  for (const Case& c : cases) {
    // A data byte follows the notification in the same stream. Once it is readable, the
    // notification before it has been decoded, so the status can be checked without another wait.
    server.Send({0xFF, 0xFA, 0x2C, 0x6A, c.lineState, 0xFF, 0xF0, 0x41});
    ASSERT_TRUE(port.WaitReadable(3000) == 1);
    // Kept in a variable because the call clears the errors; asking again for the second check
    // would lose them.
    PortStatus st = port.Status();
    EXPECT_EQ(st.errors, c.mask) << int(c.lineState);
    // Just the 0x41: the notification's own bytes must not count as data.
    EXPECT_EQ(st.waiting, 1u);
    std::uint8_t b = 0;
    EXPECT_EQ(port.Read(&b, 1), 1u);
    EXPECT_EQ(b, 0x41);
    EXPECT_EQ(port.Status().errors, 0u) << "reading the status clears the errors";
  }
}

// Writes that must not wait (the terminal's): against a server that reads
// nothing they take what the socket holds and then nothing, never waiting;
// once the server reads, every byte arrives once and in order, 0xFF pairs
// whole even where a write ended between the two, and a blocking write
// after them arrives behind them.
class WriteSomeToASlowServer : public ::testing::TestWithParam<const char*> {};

TEST_P(WriteSomeToASlowServer, NeverWaitsAndLosesNothing) {
  const bool rfc2217 = std::string(GetParam()) == "rfc2217";
  FakeServer server;
  NetSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(server.Url(GetParam()), &err)) << err.text;
  ASSERT_TRUE(server.Accept());
  // All 0xFF now and then, so that writes end inside escaped pairs.
  Bytes data(24 * 1024 * 1024);
  // Blocks of 4096 bytes alternate between a count from 0 to 250 and solid 0xFF. Byte 4095 is 4095
  // % 251 = 79, and bytes 4096 to 8191 are 0xFF. As 251 does not divide the block size, each
  // counting block starts at a different value than the one before it, which makes a lost or
  // repeated stretch visible.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = (i / 4096) % 2 ? 0xFF : static_cast<std::uint8_t>(i % 251);
  std::size_t taken = 0;
  while (taken < data.size()) {
    const long k = port.WriteSome(data.data() + taken, data.size() - taken, &err);
    ASSERT_GE(k, 0) << err.text;
    // 0 is no error: the socket takes nothing more for now. A negative result is a failure.
    if (k == 0) break;
    taken += static_cast<std::size_t>(k);
  }
  ASSERT_LT(taken, data.size()) << "the socket never filled";
  EXPECT_GT(port.OutputQueued(), 0u);

  // Written only by the reader thread and looked at only after join, so it needs no lock.
  Bytes got;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::uint8_t buf[65536];
    while (!stop) {
      pollfd p{server.fd(), POLLIN, 0};
      // The short time-out lets the thread notice stop even when nothing arrives.
      if (poll(&p, 1, 50) != 1) continue;
      const ssize_t n = recv(server.fd(), buf, sizeof buf, 0);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
  });
  const auto until = Clock::now() + std::chrono::seconds(30);
  // Carries on from the first byte not yet taken, so a byte counted twice or dropped at the point
  // where the socket filled would show in the final comparison.
  while (taken < data.size() && Clock::now() < until) {
    const long k = port.WriteSome(data.data() + taken, data.size() - taken, &err);
    ASSERT_GE(k, 0) << err.text;
    taken += static_cast<std::size_t>(k);
    if (k == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(taken, data.size());
  // The data ends in a block of 0xFF and this starts with another, so a blocking write that cut
  // into a half-sent pair would shift everything behind it.
  const std::uint8_t tail[] = {0xFF, 0x55, 0xAA};
  ASSERT_TRUE(port.Write(tail, sizeof tail, &err)) << err.text;
  EXPECT_TRUE(WaitUntil([&] { return port.OutputQueued() == 0; }, 10000));
  // An empty output queue says that nothing is left on the sending side; the reader may still have
  // to fetch the last bytes from its own socket before it is told to stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop = true;
  reader.join();

  Bytes line = got;
  // What arrived by RFC 2217 also holds the opening requests and doubled 0xFF bytes. The decoder
  // removes both, so the same comparison serves either scheme.
  if (rfc2217) {
    serialcomm::telnet::Decoder decoder;
    serialcomm::telnet::Decoded d;
    decoder.Feed(got.data(), got.size(), d);
    line = d.data;
  }
  data.insert(data.end(), tail, tail + sizeof tail);
  ASSERT_EQ(line.size(), data.size());
  EXPECT_TRUE(line == data) << "bytes changed or out of order";
}

INSTANTIATE_TEST_SUITE_P(Schemes, WriteSomeToASlowServer, ::testing::Values("tcp", "rfc2217"));

// ---- nothing there ------------------------------------------------------------

TEST(NetSerialPortOpen, RefusedPortFailsAtOnceWithItsReason) {
  const int free = testsupport::FreeLocalPort();
  for (const std::string& url :
       {"rfc2217://127.0.0.1:" + std::to_string(free), "tcp://127.0.0.1:" + std::to_string(free)}) {
    NetSerialPort port;
    SerialError err;
    // The time-out is far away: only the refusal can end this.
    EXPECT_FALSE(port.Open(url, &err, 60000));
    EXPECT_EQ(err.code, ECONNREFUSED);
    // The text names the address as the caller gave it, followed by the system's words for the
    // error.
    EXPECT_EQ(err.text, url + ": Connection refused");
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST(NetSerialPortOpen, SilentAddressTimesOutThroughTheWaitHook) {
  testsupport::SilentListener silent;
  ASSERT_NE(silent.port(), 0);

  std::atomic<int> waits{0};
  // Does the same poll as a plain wait would and counts the calls, which shows that the connect
  // goes through the hook.
  SetConnectWait([&](int fd, short events, int timeoutMs) {
    ++waits;
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeoutMs);
  });
  NetSerialPort port;
  SerialError err;
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(silent.port());
  EXPECT_FALSE(port.Open(url, &err, 400));
  // The hook refers to a local counter and is global, so it must be gone before this test returns.
  SetConnectWait(nullptr);
  EXPECT_EQ(err.code, ETIMEDOUT);
  // The 400 ms passed to Open appear in seconds.
  EXPECT_EQ(err.text, url + ": no answer within 0.4 s (Connection timed out)");
  EXPECT_GE(waits.load(), 1) << "the connect waited through the program's hook";
  EXPECT_EQ(NetSerialPort::kConnectTimeoutMs, 5000);
}

// ---- hostile servers ---------------------------------------------------------

// Nobody reads the port: what it holds for the reader stays bounded, and the
// rest waits in the socket, holding the server back.
TEST(NetSerialPortHostile, AFloodIsHeldBackWhenNobodyReads) {
  constexpr std::size_t kBound = 64 * 1024;
  testsupport::HostileServer server(testsupport::HostileServer::Mode::Flood);
  ASSERT_NE(server.port(), 0);
  for (const char* scheme : {"tcp", "rfc2217"}) {
    NetSerialPort port;
    SerialError err;
    ASSERT_TRUE(port.Open(server.Url(scheme), &err)) << err.text;
    // Keeps the highest fill seen. It must end at exactly kBound: a smaller value would mean that
    // the port stopped early or that the flood never filled it, and then the limit would not have
    // been tested.
    std::size_t most = 0;
    for (int i = 0; i < 40; ++i) {
      // Nothing is read in this loop, so the port stays readable throughout. The 40 looks with 5
      // ms between them give the flood at least 200 ms to push past the bound.
      ASSERT_EQ(port.WaitReadable(1000), 1) << scheme;
      const PortStatus st = port.Status();
      EXPECT_EQ(st.errors, 0u) << scheme;
      most = std::max(most, st.waiting);
      ASSERT_LE(st.waiting, kBound) << scheme << " after " << i << " looks";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(most, kBound) << scheme;
    // What is held is the start of the stream, in order.
    std::uint8_t b[300];
    ASSERT_EQ(port.Read(b, sizeof b), sizeof b);
    // The stream counts from 0 to 254 and starts again, so byte 255 is 0. It never holds 0xFF, so
    // the expected bytes are the same with and without escaping; 300 bytes take in one wrap.
    for (std::size_t i = 0; i < sizeof b; ++i) ASSERT_EQ(b[i], i % 255) << scheme << " " << i;
  }
}

// The server offers to echo without end and never reads our refusals: a
// reader and a writer on the port both keep answering at once, and the port
// soon calls the server gone instead of waiting on it.
TEST(NetSerialPortHostile, EndlessNegotiationFromAServerThatDoesNotReadIsAHangUp) {
  testsupport::HostileServer server(testsupport::HostileServer::Mode::EndlessNegotiation);
  ASSERT_NE(server.port(), 0);
  std::vector<std::string> trace;
  std::mutex traceMutex;
  SetNetTrace([&](const std::string& line) {
    std::lock_guard<std::mutex> l(traceMutex);
    trace.push_back(line);
  });
  NetSerialPort port;
  SerialError err;
  ASSERT_TRUE(port.Open(server.Url("rfc2217"), &err)) << err.text;

  // The watcher's part: wait for line bytes, as SerialComm does.
  std::atomic<bool> stop{false};
  // Stays 0 unless the wait reports a lost line, so the check for -1 below also fails if the
  // reader merely ended because of stop.
  std::atomic<int> waitResult{0};
  std::thread reader([&] {
    while (!stop) {
      const int r = port.WaitReadable(100);
      if (r < 0) {
        waitResult = r;
        break;
      }
    }
  });

  // The owner's part: status and writes, each of which must return soon.
  const std::uint8_t frame[] = {0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13};
  const auto start = Clock::now();
  long slowest = 0;
  bool hungUp = false;
  // Ends at the first hang-up. The 20 s only keep the test from running for ever if the port never
  // gives up on the server.
  while (!hungUp && Clock::now() - start < std::chrono::seconds(20)) {
    auto t = Clock::now();
    hungUp = port.Status().errors & kLineHangup;
    // The result is ignored: whether a write still succeeds depends on how far the port has got,
    // and here only the time it takes counts.
    port.Write(frame, sizeof frame, &err);
    // Times the status and the write of a round together and keeps the worst round, so a single
    // long stall is enough to fail the limit below.
    slowest = std::max<long>(
        slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  reader.join();
  // With the hook removed, the lines can be read below without the lock.
  SetNetTrace(nullptr);

  EXPECT_TRUE(hungUp);
  EXPECT_LT(slowest, 1000) << "a status or a write waited on the server";
  EXPECT_EQ(waitResult.load(), -1) << "the waiting reader was told the line is gone";
  // The hang-up lasts: a later write is refused with EIO, just as after a server that was stopped.
  EXPECT_FALSE(port.Write(frame, sizeof frame, &err));
  EXPECT_EQ(err.code, EIO);
  bool said = false;
  for (const auto& line : trace) said |= line.find("taken as gone") != std::string::npos;
  EXPECT_TRUE(said);
}

}  // namespace
