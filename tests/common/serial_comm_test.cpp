/*
 * Tests SerialComm, which buffers what a serial line receives and reports it in bursts. Opened
 * with a watcher, a background thread reads the line, fills the buffer and calls the notify
 * callback; opened without one, the owner moves bytes by calling Pump. Most tests write to the
 * master end of a pseudo-terminal, wait on Notifications and then empty the buffer with Take. A
 * scripted line and flooding senders cover hangs, line errors and overflow. The callback is set
 * before Open, so the first burst cannot be missed.
 */
#include "serial_comm.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostile_server.h"
#include "net_serial_port.h"
#include "posix_serial_port.h"
#include "pty_pair.h"

using namespace serialcomm;
using testsupport::Bytes;
using testsupport::PtyPair;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Uses the steady clock, so a change of the system time cannot upset the limits checked with it.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// Counts notifications; shared with the watcher so it may outlive a test.
struct Notifications {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> ports;

  int count() {
    std::lock_guard<std::mutex> l(m);
    return static_cast<int>(ports.size());
  }
  // n is the total since the object was made, not since this call, so it returns at once when that
  // many have already come. False means that the time ran out.
  bool WaitFor(int n, int timeoutMs) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, milliseconds(timeoutMs), [&] { return ports.size() >= std::size_t(n); });
  }
  // The callback holds a bare pointer to this object, which must therefore live for as long as the
  // watcher can call it.
  SerialComm::Notify Callback() {
    return [this](int port) {
      {
        // The lock ends with this inner block, before the wake-up, so a woken waiter does not run
        // straight into a held mutex.
        std::lock_guard<std::mutex> l(m);
        ports.push_back(port);
      }
      cv.notify_all();
    };
  }
};

// Bytes that arrive between the two calls stay in the buffer, and the second resize trims the
// result to what Take really delivered.
Bytes TakeAll(SerialComm& comm) {
  Bytes out(comm.BufferedSize());
  out.resize(comm.Take(out.data(), out.size()));
  return out;
}

std::unique_ptr<SerialLine> OpenPort(const PtyPair& pty) {
  auto port = std::make_unique<PosixSerialPort>();
  SerialError err;
  // ASSERT cannot be used in a function that returns a value, so a failed open is recorded here
  // and the line is returned anyway.
  EXPECT_TRUE(port->Open(pty.slavePath(), &err)) << err.text;
  return port;
}

class WatchedPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    comm.SetNotify(notes.Callback());
    SerialError err;
    ASSERT_TRUE(comm.Open(7, OpenPort(pty), true, &err)) << err.text;
  }
  PtyPair pty;
  Notifications notes;
  // Declared last so that it is destroyed first, while the pty and the notes that its callback
  // points to still exist.
  SerialComm comm;
};

struct BurstCase {
  int gapMs;
  int notifications;
};

void PrintTo(const BurstCase& c, std::ostream* os) {
  *os << "gap" << c.gapMs << "ms";
}

class BurstGrouping : public WatchedPty, public ::testing::WithParamInterface<BurstCase> {};

// A gap of 50 ms keeps the two halves in one burst and 150 ms splits them. Grouping affects just
// the notifications: in both cases the buffer holds the seven bytes in one run.
TEST_P(BurstGrouping, SilenceEndsABurst) {
  ASSERT_TRUE(pty.WriteMaster({0x55, 0xAA, 0x03}));
  std::this_thread::sleep_for(milliseconds(GetParam().gapMs));
  ASSERT_TRUE(pty.WriteMaster({0x10, 0x00, 0x00, 0x13}));

  // Waits for the expected number first and then a while longer, since a surplus notification
  // could come late.
  ASSERT_TRUE(notes.WaitFor(GetParam().notifications, 2000));
  std::this_thread::sleep_for(milliseconds(300));  // no late extra notification
  EXPECT_EQ(notes.count(), GetParam().notifications);
  EXPECT_EQ(notes.ports.front(), 7);
  EXPECT_EQ(TakeAll(comm), (Bytes{0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13}));
}

INSTANTIATE_TEST_SUITE_P(Gaps, BurstGrouping,
                         ::testing::Values(BurstCase{0, 1}, BurstCase{50, 1}, BurstCase{150, 2}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(WatchedPty, WithParityCheckingEveryByteValueArrivesAsItCame) {
  SerialError err;
  ASSERT_TRUE(comm.SetLineState({2400, Parity::Even, 8, StopBits::One}, &err)) << err.text;
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(255 - i);
  // With PARMRK, termios doubles a received FF and puts FF 00 before a byte with an error. These
  // four bytes look like such marks, so a wrong decoding would lose or change some of them.
  all.insert(all.end(), {0xFF, 0xFF, 0x00, 0xFF});
  ASSERT_TRUE(pty.WriteMaster(all));
  ASSERT_TRUE(notes.WaitFor(1, 2000));
  auto start = Clock::now();
  // The first notification may come before all 260 bytes are in, so the size is polled as well.
  while (comm.BufferedSize() < all.size() && ElapsedMs(start) < 2000) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(TakeAll(comm), all);
  // The other way is untouched by the marks.
  ASSERT_TRUE(comm.Write(all.data(), all.size(), &err)) << err.text;
  EXPECT_EQ(pty.ReadMaster(all.size(), 2000), all);
}

// Bytes 40 ms apart leave no gap long enough to end a burst, so the time limit has to. In 1300 ms
// it cuts at about 500 and 1000, and the silence afterwards ends the third burst; a fourth is
// tolerated for slow scheduling.
TEST_F(WatchedPty, EndlessTrickleIsCutEvery500Ms) {
  auto start = Clock::now();
  Bytes sent;
  for (int i = 0; ElapsedMs(start) < 1300; ++i) {
    sent.push_back(static_cast<std::uint8_t>(i));
    ASSERT_TRUE(pty.WriteMaster({sent.back()}));
    std::this_thread::sleep_for(milliseconds(40));
  }
  ASSERT_TRUE(notes.WaitFor(3, 1000));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_GE(notes.count(), 3);
  EXPECT_LE(notes.count(), 4);
  EXPECT_EQ(TakeAll(comm), sent);
}

TEST_F(WatchedPty, OwnerTakesWhileABurstIsGathered) {
  // The buffer's lock is not held for the burst: Take answers at once.
  ASSERT_TRUE(pty.WriteMaster({1}));
  // Short enough after the byte that the watcher is still waiting for more.
  std::this_thread::sleep_for(milliseconds(30));
  std::uint8_t b;
  auto start = Clock::now();
  comm.Take(&b, 1);
  comm.BufferedSize();
  EXPECT_LT(ElapsedMs(start), 50);
}

TEST_F(WatchedPty, CloseDuringABurstReturnsInTimeAndNothingFollows) {
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    while (sending) {
      pty.WriteMaster({0xA5});
      std::this_thread::sleep_for(milliseconds(10));
    }
  });
  std::this_thread::sleep_for(milliseconds(150));  // inside a burst

  auto start = Clock::now();
  // The sender leaves only 10 ms between bytes, so silence does not end the burst and Close has to
  // interrupt it. Up to the join below, the checks are EXPECT: leaving early with a running
  // std::thread would terminate the program.
  comm.Close(20);
  EXPECT_LT(ElapsedMs(start), 150);
  EXPECT_FALSE(comm.IsOpen());

  const int notified = notes.count();
  const std::size_t buffered = comm.BufferedSize();
  // Longer than the 500 ms limit of a burst, so one that was still being gathered would have shown
  // itself.
  std::this_thread::sleep_for(milliseconds(600));
  sending = false;
  sender.join();
  EXPECT_EQ(notes.count(), notified);
  EXPECT_EQ(comm.BufferedSize(), buffered);
  EXPECT_EQ(comm.PortNumber(), 7);
}

TEST_F(WatchedPty, DeviceGoneEndsTheWatcherWithOneNotification) {
  // Closing the master hangs up the slave side, much as unplugging an adapter would.
  pty.CloseMaster();
  ASSERT_TRUE(notes.WaitFor(1, 1000));
  EXPECT_TRUE(comm.LineFailed());
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(notes.count(), 1);

  SerialError err;
  const std::uint8_t frame[] = {0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13};
  EXPECT_FALSE(comm.Write(frame, sizeof frame, &err));
  EXPECT_NE(err.code, 0);

  auto start = Clock::now();
  comm.Close(500);
  // The watcher has already ended, so Close must not use up its 500 ms.
  EXPECT_LT(ElapsedMs(start), 100);
}

TEST_F(WatchedPty, WritesReachTheDeviceWhileWatching) {
  const std::uint8_t frame[] = {0x55, 0xAA, 0x03, 0x10, 0x00, 0x00, 0x13};
  SerialError err;
  ASSERT_TRUE(comm.Write(frame, sizeof frame, &err)) << err.text;
  EXPECT_EQ(pty.ReadMaster(sizeof frame, 1000), Bytes(frame, frame + sizeof frame));
}

TEST(SerialCommLifecycle, OpenCloseOpenAgainOnTheSameDevice) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Notifications notes;
  SerialComm comm;
  comm.SetNotify(notes.Callback());
  SerialError err;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(comm.Open(3, OpenPort(pty), true, &err)) << err.text;
    ASSERT_TRUE(pty.WriteMaster({static_cast<std::uint8_t>(round)}));
    // The notes are not reset between rounds, so the awaited total grows by one each time.
    ASSERT_TRUE(notes.WaitFor(round + 1, 2000));
    comm.Close(500);
  }
  EXPECT_EQ(TakeAll(comm), (Bytes{0, 1, 2}));  // the buffer outlives Close
}

// Never opened, so each operation has to fail by itself instead of reaching for a line that is not
// there.
TEST(SerialCommLifecycle, ClosedPortRefusesWrites) {
  SerialComm comm;
  SerialError err;
  std::uint8_t b = 0;
  EXPECT_FALSE(comm.Write(&b, 1, &err));
  EXPECT_EQ(err.code, EBADF);
  LineState s;
  EXPECT_FALSE(comm.GetLineState(s, &err));
  EXPECT_FALSE(comm.SetLineState(s, &err));
}

TEST(SerialCommPump, MovesWaitingBytesWithoutAThread) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Notifications notes;
  SerialComm comm;
  comm.SetNotify(notes.Callback());
  SerialError err;
  ASSERT_TRUE(comm.Open(12, OpenPort(pty), false, &err)) << err.text;

  // Carriage return and the XON and XOFF codes are bytes that a terminal may translate or swallow,
  // so their arrival shows that the line is in raw mode.
  ASSERT_TRUE(pty.WriteMaster({0x00, 0x0D, 0x11, 0x13}));
  ASSERT_EQ(comm.line()->WaitReadable(1000), 1);
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(comm.Pump(), 4u);
  EXPECT_EQ(comm.Pump(), 0u);
  // Pump stays silent even though a callback is set; its return value tells the owner how much
  // came.
  EXPECT_EQ(notes.count(), 0);

  std::uint8_t two[2];
  ASSERT_EQ(comm.Take(two, 2), 2u);
  EXPECT_EQ(Bytes(two, two + 2), (Bytes{0x00, 0x0D}));
  EXPECT_EQ(comm.BufferedSize(), 2u);
  EXPECT_EQ(TakeAll(comm), (Bytes{0x11, 0x13}));

  pty.CloseMaster();
  // Without a watcher, the loss of the device is noticed at the next Pump.
  comm.Pump();
  EXPECT_TRUE(comm.LineFailed());
}

// A line that records what is done to it; one that can be made to hang
// in Read to stand for a watcher that cannot be stopped in time.
struct LineLog {
  std::mutex m;
  std::vector<std::string> calls;
  unsigned pendingErrors = 0;
  // Zero means that Read returns nothing at once; another value makes the first Read sleep that
  // long and then deliver one byte.
  int stallMs = 0;
  std::atomic<bool> closed{false};
  void Add(std::string s) {
    std::lock_guard<std::mutex> l(m);
    calls.push_back(std::move(s));
  }
};

class RecordingLine : public SerialLine {
 public:
  explicit RecordingLine(std::shared_ptr<LineLog> log) : log_(std::move(log)) {}
  bool IsOpen() const override { return !log_->closed; }
  bool GetLineState(LineState&, SerialError*) override { return true; }
  bool SetLineState(const LineState&, SerialError*) override { return true; }
  // Reading the status clears the errors, so each is reported once. The write test depends on this
  // for its second write.
  PortStatus Status() override {
    PortStatus st;
    st.errors = log_->pendingErrors;
    log_->pendingErrors = 0;
    log_->Add("status");
    return st;
  }
  std::size_t Read(std::uint8_t* buf, std::size_t k) override {
    if (log_->stallMs == 0 || k == 0 || delivered_) return 0;
    std::this_thread::sleep_for(milliseconds(log_->stallMs));
    delivered_ = true;
    buf[0] = 0x42;
    return 1;
  }
  bool Write(const std::uint8_t*, std::size_t n, SerialError*) override {
    log_->Add("write " + std::to_string(n));
    return true;
  }
  // The parameter type is qualified because the method's own name hides the enum here. In the body
  // Purge::Transmit still works, since a name before :: is not looked up as a function.
  void Purge(serialcomm::Purge what) override {
    log_->Add(what == Purge::Transmit  ? "purge tx"
              : what == Purge::Receive ? "purge rx"
                                       : "purge both");
  }
  // Claims data at once when a stall is set, which draws the watcher into Read. Otherwise it
  // sleeps for 5 ms at most, so a watcher soon gets to see a request to stop.
  int WaitReadable(int timeoutMs) override {
    if (log_->stallMs && !delivered_) return 1;
    std::this_thread::sleep_for(milliseconds(std::min(timeoutMs, 5)));
    return 0;
  }
  void Close() override {
    log_->Add("close");
    log_->closed = true;
  }

 private:
  std::shared_ptr<LineLog> log_;
  bool delivered_ = false;
};

TEST(SerialCommWrite, PendingLineErrorsAbortTransmissionFirst) {
  auto log = std::make_shared<LineLog>();
  SerialComm comm;
  SerialError err;
  // Opened without a watcher, so no other thread can add calls to the log.
  ASSERT_TRUE(comm.Open(1, std::make_unique<RecordingLine>(log), false, &err));
  const std::uint8_t frame[7] = {};
  log->pendingErrors = kLineParity;
  ASSERT_TRUE(comm.Write(frame, sizeof frame, &err));
  ASSERT_TRUE(comm.Write(frame, sizeof frame, &err));
  // Opening purges both directions. The first write finds the parity error and purges the transmit
  // side before sending; the second finds a clean status and sends directly.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"purge both", "status", "purge tx", "write 7",
                                                  "status", "write 7"}));
}

TEST(SerialCommClose, WatcherStuckInAReadIsLeftBehindSafely) {
  auto log = std::make_shared<LineLog>();
  log->stallMs = 400;
  auto notes = std::make_shared<Notifications>();
  {
    SerialComm comm;
    comm.SetNotify(notes->Callback());
    SerialError err;
    ASSERT_TRUE(comm.Open(5, std::make_unique<RecordingLine>(log), true, &err));
    std::this_thread::sleep_for(milliseconds(50));  // the watcher is inside Read

    auto start = Clock::now();
    // The read still has about 350 ms to go, so Close gives up after 20 ms and leaves the watcher
    // to finish alone.
    comm.Close(20);
    EXPECT_LT(ElapsedMs(start), 100);
    EXPECT_FALSE(comm.IsOpen());
    std::this_thread::sleep_for(milliseconds(600));  // the read ends meanwhile
    // The byte that the late read delivers must reach neither the buffer nor the callback, as the
    // port was closed before it came.
    EXPECT_EQ(comm.BufferedSize(), 0u);
    EXPECT_EQ(notes->count(), 0);
  }
  // The late watcher closed the line it held as it ended.
  EXPECT_TRUE(log->closed);
}

// ---- a line that never falls silent ----------------------------------------

// What the serial layer traces, kept for the test.
struct TraceLog {
  std::mutex m;
  std::vector<std::string> lines;
  TraceLog() {
    // The trace hook is global and points to this object, so the destructor has to remove it.
    SetNetTrace([this](const std::string& line) {
      std::lock_guard<std::mutex> l(m);
      lines.push_back(line);
    });
  }
  ~TraceLog() { SetNetTrace(nullptr); }
  // The sum of the counts in the lines that tell of dropped bytes.
  unsigned long long Dropped(const std::string& prefix) {
    std::lock_guard<std::mutex> l(m);
    unsigned long long sum = 0;
    for (const auto& line : lines) {
      if (line.rfind(prefix, 0) != 0 || line.find(" received bytes dropped") == std::string::npos)
        continue;
      // The count stands directly after the prefix and stoull stops at the first non-digit, so
      // "COM9: 120 received bytes dropped" adds 120.
      sum += std::stoull(line.substr(prefix.size()));
    }
    return sum;
  }
};

// Writes to a pty's master as fast as the slave side takes it.
class PtyFlood {
 public:
  explicit PtyFlood(int master) : master_(master) {
    thread_ = std::thread([this] {
      std::uint8_t chunk[4096];
      for (std::size_t i = 0; i < sizeof chunk; ++i) chunk[i] = static_cast<std::uint8_t>(i);
      while (!stop_) {
        // The 20 ms limit lets the loop look at the stop flag even when the slave side takes
        // nothing.
        pollfd p{master_, POLLOUT, 0};
        if (poll(&p, 1, 20) == 1 && (p.revents & POLLOUT)) {
          [[maybe_unused]] auto w = write(master_, chunk, sizeof chunk);
        }
      }
    });
  }
  ~PtyFlood() {
    stop_ = true;
    // The thread uses the descriptor until it has ended, so the pty must outlive this object.
    thread_.join();
  }

 private:
  int master_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Flooded : public ::testing::TestWithParam<std::string> {};

// The owner takes nothing: bursts still end, the buffer keeps a bounded
// amount, and the rest is dropped, counted and traced.
TEST_P(Flooded, BurstsEndAndTheBufferStaysBounded) {
  constexpr std::size_t kBound = 64 * 1024;
  TraceLog trace;
  PtyPair pty;
  testsupport::HostileServer server(testsupport::HostileServer::Mode::Flood);
  std::unique_ptr<PtyFlood> ptyFlood;
  std::unique_ptr<SerialLine> line;
  if (GetParam() == "pty") {
    ASSERT_TRUE(pty.ok());
    line = OpenPort(pty);
    ptyFlood = std::make_unique<PtyFlood>(pty.master());
  } else {
    ASSERT_NE(server.port(), 0);
    auto net = std::make_unique<NetSerialPort>();
    SerialError err;
    ASSERT_TRUE(net->Open(server.Url(GetParam()), &err)) << err.text;
    line = std::move(net);
  }

  SerialComm comm;
  std::atomic<std::size_t> most{0};
  auto notes = std::make_shared<Notifications>();
  // Runs on the watcher's thread and samples the buffer at each burst, when it is likely to be
  // fullest.
  comm.SetNotify([&, inner = notes->Callback()](int port) {
    most = std::max(most.load(), comm.BufferedSize());
    inner(port);
  });
  SerialError err;
  ASSERT_TRUE(comm.Open(9, std::move(line), true, &err)) << err.text;

  ASSERT_TRUE(notes->WaitFor(4, 10000)) << "a flood is cut into bursts";
  EXPECT_LE(most.load(), kBound);
  EXPECT_LE(comm.BufferedSize(), kBound);
  // Closing first stops the watcher, so the drop counter and the traced lines no longer change
  // while they are compared.
  comm.Close(500);
  EXPECT_GT(comm.DroppedBytes(), 0u);
  EXPECT_EQ(trace.Dropped("COM9: "), comm.DroppedBytes()) << "every drop is traced";
}

// The two network values are also passed to the server's Url, which makes the address to open from
// them.
INSTANTIATE_TEST_SUITE_P(Lines, Flooded, ::testing::Values("pty", "tcp", "rfc2217"),
                         [](const auto& info) { return info.param; });

}  // namespace
