/*
 * Checks the terminal's receive tick, display, send queue, TX record, auto-send timer and
 * error-test cycle with no real port and no clock. A test makes a fresh TerminalState, passes a
 * ScriptedLine by pointer to a tick or a send, then looks at the result, the counters and the
 * bytes the line recorded. Time passes only as calls, so silence is a run of ticks with nothing
 * waiting. Receiving takes two steps: ReceiveTick hands out a chunk, and ShowChunk turns it into
 * text and adds it to RxTotal. State carries over between calls, so their order within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "Terminal.h"
#include "serial_port.h"

using namespace orvcom;

namespace {

// The port as the receive tick sees it: bytes waiting, writes recorded.
class ScriptedLine final : public serialcomm::SerialLine {
 public:
  // Appends behind what still waits, so a test can also call it from onRead to let bytes come in
  // the middle of a tick.
  void Arrive(const std::string& bytes) { in.insert(in.end(), bytes.begin(), bytes.end()); }

  bool IsOpen() const override { return true; }
  bool GetLineState(serialcomm::LineState&, serialcomm::SerialError*) override { return true; }
  bool SetLineState(const serialcomm::LineState&, serialcomm::SerialError*) override {
    return true;
  }
  // Bytes and hangup are independent here: a line can report both at once, which the hangup test
  // relies on.
  serialcomm::PortStatus Status() override {
    return {in.size(), hungUp ? unsigned{serialcomm::kLineHangup} : 0u};
  }
  std::size_t Read(std::uint8_t* buf, std::size_t k) override {
    // Asking for more than is waiting fails the test, but the read still returns what there is, so
    // the test runs on to its other checks.
    if (k > in.size()) ADD_FAILURE() << "read of " << k << " with " << in.size() << " waiting";
    std::size_t n = 0;
    for (; n < k && !in.empty(); ++n) {
      buf[n] = in.front();
      in.pop_front();
    }
    // The size is recorded before the hook runs, so the hook's count includes this read. The loop
    // is done with the queue by then, so the hook may add to it.
    reads.push_back(n);
    if (onRead) onRead(reads.size());
    return n;
  }
  bool Write(const std::uint8_t* data, std::size_t n, serialcomm::SerialError*) override {
    if (failWrites) return false;
    out.append(reinterpret_cast<const char*>(data), n);
    return true;
  }
  // A line that takes `room` more bytes now.
  long WriteSome(const std::uint8_t* data, std::size_t n, serialcomm::SerialError*) override {
    // -1 means the write failed, while 0 is a full line that may take bytes later.
    if (failWrites) return -1;
    const std::size_t k = std::min(n, room);
    out.append(reinterpret_cast<const char*>(data), k);
    // The room is used up, not renewed: with room 3, five bytes give 3 and the next call gives 0
    // until the test sets room again.
    room -= k;
    return static_cast<long>(k);
  }
  // Empties the receive side unless just the transmit side is named. The record in `out` stays, so
  // a test can still check it.
  void Purge(serialcomm::Purge what) override {
    if (what != serialcomm::Purge::Transmit) in.clear();
  }
  int WaitReadable(int) override { return in.empty() ? 0 : 1; }
  void Close() override {}

  std::deque<std::uint8_t> in;
  std::string out;
  bool failWrites = false;
  std::size_t room = SIZE_MAX;
  bool hungUp = false;
  std::vector<std::size_t> reads;           // sizes of the reads, in order
  std::function<void(std::size_t)> onRead;  // after each read, with the number of reads
};

using Rx = TerminalState::Rx;

TEST(ReceiveTick, TakesEverythingWaitingInReadsOfTheChunkSize) {
  TerminalState t;
  ScriptedLine line;
  std::string burst;
  // 5000 bytes make four reads of 1024 and one of 904. The repeating alphabet shows lost or
  // swapped bytes that a single letter would hide.
  for (int i = 0; i < 5000; ++i) burst += static_cast<char>('a' + i % 26);
  line.Arrive(burst);
  // Starts above zero so that the reset by arriving data can be seen.
  t.IdleTicks = 3;
  const auto r = t.ReceiveTick(&line, false);
  ASSERT_EQ(r.what, Rx::Data);
  EXPECT_EQ(r.chunk, burst);
  EXPECT_EQ(line.reads, (std::vector<std::size_t>{1024, 1024, 1024, 1024, 904}));
  EXPECT_TRUE(line.in.empty());
  EXPECT_EQ(t.IdleTicks, 0);
  EXPECT_EQ(t.ShowChunk(r.chunk, false), QString::fromStdString(burst));
  EXPECT_EQ(t.RxTotal, 5000);
}

TEST(ReceiveTick, BytesArrivingWhileReadingAreTakenUpToTheTicksShare) {
  TerminalState t;
  ScriptedLine line;
  line.Arrive(std::string(2048, 'a'));
  // The 2048 waiting bytes take two reads. After the second the b's arrive with a block of c's
  // behind them, and each later read brings another block, so the line never runs empty and just
  // the tick's own limit can end the loop.
  line.onRead = [&line](std::size_t reads) {
    if (reads == 2) line.Arrive(std::string(1000, 'b'));  // arrives during the tick
    if (reads >= 2) line.Arrive(std::string(TerminalState::kChunkMax, 'c'));  // a flood
  };
  const auto r = t.ReceiveTick(&line, false);
  ASSERT_EQ(r.what, Rx::Data);
  EXPECT_EQ(r.chunk.size(), TerminalState::kTickReadMax);
  EXPECT_EQ(r.chunk.substr(2048, 1000), std::string(1000, 'b'));
  // Without this the next tick would be flooded again and could not match the size left over.
  line.onRead = nullptr;
  const std::size_t left = line.in.size();
  EXPECT_GT(left, 0u);  // for the next tick, not lost
  EXPECT_EQ(t.ReceiveTick(&line, false).chunk.size(), left);
}

TEST(ReceiveTick, AHungUpLineIsReported) {
  TerminalState t;
  ScriptedLine line;
  // Bytes are waiting too, so this also fixes that the hangup is what the tick reports.
  line.Arrive("abc");
  line.hungUp = true;
  EXPECT_EQ(t.ReceiveTick(&line, false).what, Rx::HungUp);
  EXPECT_EQ(t.RxTotal, 0);
}

TEST(ReceiveTick, NoPortDoesNothing) {
  TerminalState t;
  EXPECT_EQ(t.ReceiveTick(nullptr, false).what, Rx::Closed);
  EXPECT_EQ(t.IdleTicks, 0);
}

TEST(ReceiveTick, EchoingStationWritesBackAllBytesOnTheSeventhEmptyTick) {
  TerminalState t;
  ScriptedLine line;
  t.StartTest();
  // The length is given because a plain literal would end at the zero byte and leave just "ab".
  const std::string data("ab\0cd\xD6\xD0", 7);
  line.Arrive(data);
  EXPECT_EQ(t.ReceiveTick(&line, false).what, Rx::Data);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(t.ReceiveTick(&line, false).what, Rx::Waiting) << i;
  EXPECT_TRUE(line.out.empty());
  EXPECT_EQ(t.ReceiveTick(&line, false).what, Rx::Echoed);
  EXPECT_EQ(line.out, data);  // zero byte included: the echo returns what came
  EXPECT_TRUE(t.EchoText.empty());
  EXPECT_EQ(t.IdleTicks, 0);
  // An echo goes out without adding to TX.
  EXPECT_EQ(t.TxTotal, 0);
  // Nothing collected: silence stays silence.
  for (int i = 0; i < 20; ++i) t.ReceiveTick(&line, false);
  EXPECT_EQ(line.out, data);
}

TEST(ReceiveTick, RecordingStationMakesTheNextAutoTickSend) {
  TerminalState t;
  ScriptedLine line;
  t.StartTest();
  line.Arrive("reply");
  t.ReceiveTick(&line, true);
  for (int i = 0; i < 6; ++i) t.ReceiveTick(&line, true);
  // This call is far short of the 2000 period. The true result after the trigger can therefore
  // come from the trigger alone.
  EXPECT_FALSE(t.AutoTick(2000));
  EXPECT_EQ(t.ReceiveTick(&line, true).what, Rx::Triggered);
  // Unlike the echoing station, which starts again from 0 after its echo.
  EXPECT_EQ(t.IdleTicks, 7);  // keeps counting
  EXPECT_TRUE(line.out.empty());
  EXPECT_TRUE(t.AutoTick(2000));
  EXPECT_EQ(t.AutoSendTicks, 0);
}

TEST(ReceiveTick, OutsideTheTestSilenceOnlyCounts) {
  TerminalState t;
  ScriptedLine line;
  line.Arrive("abc");
  t.ReceiveTick(&line, false);
  // Ten empty ticks go past the seventh, where a running test would have echoed or triggered.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t.ReceiveTick(&line, false).what, Rx::Waiting);
  EXPECT_EQ(t.IdleTicks, 10);
  EXPECT_TRUE(t.EchoText.empty());
  EXPECT_TRUE(line.out.empty());
}

TEST(ReceiveTick, SleptTicksCountAsEmptyTicks) {
  TerminalState t;
  t.IdleTicks = 7;
  t.AddSleptTicks(40);
  EXPECT_EQ(t.IdleTicks, 47);
  t.AddSleptTicks(-3);  // a clock that went back adds nothing
  EXPECT_EQ(t.IdleTicks, 47);
  // The low 32 bits of this value are zero, so a cut to 32 bits would leave 47. The count has to
  // stop at the largest value instead.
  t.AddSleptTicks(std::int64_t{1} << 40);
  EXPECT_EQ(t.IdleTicks, INT32_MAX);
}

TEST(ReceiveTick, StoppedDisplayStillCollectsForTheTest) {
  TerminalState t;
  ScriptedLine line;
  t.StartTest();
  t.StopDisplay = true;
  line.Arrive("hidden");
  // The tick itself collects the bytes into EchoText, so a test goes on without ShowChunk being
  // called.
  const auto r = t.ReceiveTick(&line, false);
  EXPECT_EQ(r.what, Rx::Hidden);
  EXPECT_EQ(t.RxTotal, 0);
  EXPECT_EQ(t.EchoText, "hidden");
}

TEST(ShowChunk, HexShowsEveryByteWithTrailingBlank) {
  TerminalState t;
  EXPECT_EQ(t.ShowChunk(std::string("\x00\x0F\xF0", 3), true), "00 0F F0 ");
  EXPECT_EQ(t.RxTotal, 3);
}

TEST(ShowChunk, TextShowsWhatFollowsAZeroByteAndCountsAll) {
  TerminalState t;
  EXPECT_EQ(t.ShowChunk(std::string("ab\0cd", 5), false), "abcd");
  EXPECT_EQ(t.RxTotal, 5);
}

TEST(ShowChunk, ChineseSplitAcrossTwoTicksIsShownWhole) {
  TerminalState t;
  ScriptedLine line;
  const std::string gbk = termtext::ToLine(QString::fromUtf8("收到数据\n"));
  QString shown;
  // Three bytes are one whole character and the first half of the second. That half has to wait
  // inside the TerminalState until the next chunk brings the rest.
  line.Arrive(gbk.substr(0, 3));
  shown += t.ShowChunk(t.ReceiveTick(&line, false).chunk, false);
  line.Arrive(gbk.substr(3));
  shown += t.ShowChunk(t.ReceiveTick(&line, false).chunk, false);
  EXPECT_EQ(shown, QString::fromUtf8("收到数据\n"));
  EXPECT_EQ(t.RxTotal, static_cast<int>(gbk.size()));
}

TEST(ShowChunk, ACharacterSplitBetweenTwoPiecesOfOneTickIsShownOnce) {
  TerminalState t;
  ScriptedLine line;
  const std::string zhong = termtext::ToLine(QString::fromUtf8("中"));
  ASSERT_EQ(zhong.size(), 2u);
  // 1023 + 2 + 1 = 1026 bytes, so the reads are 1024 and 2 and the border falls inside the
  // character.
  const std::string bytes = std::string(1023, 'x') + zhong + "y";  // 中 spans bytes 1023..1024
  line.Arrive(bytes);
  const auto r = t.ReceiveTick(&line, false);
  EXPECT_EQ(line.reads, (std::vector<std::size_t>{1024, 2}));
  EXPECT_EQ(t.ShowChunk(r.chunk, false), QString(1023, 'x') + QString::fromUtf8("中y"));
  EXPECT_EQ(t.RxTotal, 1026);
}

TEST(ShowChunk, AZeroByteCutsNothingOfItsPieceOrTheNext) {
  TerminalState t;
  // 1000 + 3 + 21 = 1024 fills the first piece, with the zero byte inside it, and the 30 c's make
  // up the second: 1054 bytes in all. The zero byte is counted but not shown.
  const std::string bytes = std::string(1000, 'a') + std::string("\0zz", 3) + std::string(21, 'b') +
                            std::string(30, 'c');  // second piece: c
  EXPECT_EQ(t.ShowChunk(bytes, false),
            QString(1000, 'a') + "zz" + QString(21, 'b') + QString(30, 'c'));
  EXPECT_EQ(t.RxTotal, 1054);
  // Hex takes two digits and a blank for a byte, and here the zero byte is shown as well.
  EXPECT_EQ(t.ShowChunk(bytes, true).size(), 1054 * 3);
}

TEST(Send, CountsOnlyWhatTheLineTookAndKeepsTheRestInOrder) {
  TerminalState t;
  ScriptedLine line;
  line.failWrites = true;
  // Send returns true although the write failed, because the bytes are now in the queue. The
  // result tells whether they were accepted, not whether they left.
  EXPECT_TRUE(t.Send(&line, "12345"));
  EXPECT_EQ(t.TxTotal, 0);  // nothing went out
  line.failWrites = false;
  line.room = 3;
  EXPECT_TRUE(t.PumpOut(&line));
  EXPECT_EQ(t.TxTotal, 3);
  EXPECT_EQ(t.OutWaiting(), 2u);
  // The room of 3 is used up, so "67" lines up behind the waiting "45".
  EXPECT_TRUE(t.Send(&line, "67"));
  EXPECT_EQ(t.OutWaiting(), 4u);
  line.room = SIZE_MAX;
  t.PumpOut(&line);
  EXPECT_EQ(line.out, "1234567");
  EXPECT_EQ(t.TxTotal, 7);
  EXPECT_EQ(t.TxText(), "TX : 7");
  t.Send(&line, "");
  EXPECT_EQ(t.TxTotal, 7);
  t.ResetCounters();
  EXPECT_EQ(t.TxText(), "TX : 0");
  EXPECT_EQ(t.RxText(), "RX : 0");
}

TEST(SendBytes, TextIsGbkWithCrLfAndHexIsCut) {
  EXPECT_EQ(TerminalState::SendBytes(QString::fromUtf8("一\n二"), false, 1000),
            termtext::ToLine(QString::fromUtf8("一")) + "\r\n" +
                termtext::ToLine(QString::fromUtf8("二")));
  EXPECT_EQ(TerminalState::SendBytes("55 aa", true, 1000), "\x55\xAA");
  // 3000 digits would be 1500 bytes. Input that is too long is cut to 1000, not refused.
  EXPECT_EQ(
      TerminalState::SendBytes(QString(3000, 'f'), true, TerminalState::kManualHexMax)->size(),
      1000u);
  termtext::HexParse bad;
  // Hex that cannot be read gives no value at all. The report names the first bad piece, although
  // "1G" is bad too.
  EXPECT_FALSE(TerminalState::SendBytes("ZZ 1G 5", true, 1000, &bad));
  EXPECT_EQ(bad.bad, "ZZ");
}

// What a close takes: the queued bytes in order and, with the bytes the line
// already took, which of them TX counted. An error test's echo is not
// counted, so losing it on a close takes nothing off TX.
TEST(TakeOut, HandsOverTheQueueWithWhatTxCounted) {
  TerminalState t;
  ScriptedLine line;
  // Four bytes of room take "ab" and "EC" exactly, so the later two sends stay in the queue.
  line.room = 4;
  t.Send(&line, "ab");         // taken, counted
  t.Send(&line, "EC", false);  // taken, an echo
  t.Send(&line, "cdef");       // waits
  t.Send(&line, "XY", false);  // waits, an echo
  ASSERT_EQ(t.TxTotal, 2);
  // With true the waiting bytes pass to the caller. The four of "cdef" now join the two already
  // counted, and the echo "XY" does not.
  const UnsentOutput u = t.TakeOut(true);
  EXPECT_EQ(u.bytes, "cdefXY");
  EXPECT_EQ(t.TxTotal, 6) << "handed-over counted bytes count now";
  EXPECT_EQ(t.OutWaiting(), 0u);
  struct Case {
    std::size_t lost;
    std::size_t counted;
  };
  // The record reads ab, EC, cdef, XY, and losses are taken from its end. The last 6 bytes are
  // cdefXY with 4 counted, the last 8 add the uncounted EC, and the last 10 add ab for 6. A loss
  // longer than the record gives the same 6.
  for (const Case c : {Case{0, 0}, {2, 0}, {6, 4}, {8, 4}, {10, 6}, {50, 6}})
    EXPECT_EQ(CountedInLast(u.runs, c.lost), c.counted) << "last " << c.lost << " lost";
  EXPECT_TRUE(t.TakeOut(true).runs.empty()) << "the next port starts a new record";
}

TEST(TakeOut, ThrowingAwayCountsNothingAndKeepsTheWrittenRecord) {
  TerminalState t;
  ScriptedLine line;
  line.room = 3;
  t.Send(&line, "12345");
  // The line took "123". With false, the waiting "45" is dropped and never reaches TX or the
  // record.
  const UnsentOutput u = t.TakeOut(false);
  EXPECT_TRUE(u.bytes.empty());
  EXPECT_EQ(t.TxTotal, 3);
  EXPECT_EQ(CountedInLast(u.runs, 5), 3u) << "only what the line took is in the record";
}

// Lost bytes come off TX only in the counters they were counted in, and TX
// never goes below zero.
TEST(TakeOut, UncountStaysInItsEpochAndAboveZero) {
  TerminalState t;
  ScriptedLine line;
  t.Send(&line, "12345");
  // Whoever may report a loss later has to keep the epoch from the time of the send, since
  // ResetCounters begins a new one.
  const std::uint64_t before = t.CountEpoch();
  t.Uncount(2, before);
  EXPECT_EQ(t.TxTotal, 3);
  // Just 3 are left on the counter, so taking off 10 stops at 0.
  t.Uncount(10, before);
  EXPECT_EQ(t.TxTotal, 0);
  t.Send(&line, "678");
  t.ResetCounters();
  t.Send(&line, "9");
  // TX stands at 1 from the "9". Without the epoch this old loss would bring it to 0.
  t.Uncount(3, before);
  EXPECT_EQ(t.TxText(), "TX : 1") << "a loss from before the reset";
}

// A long session writes far more than any driver holds: the record stays
// bounded and still tells the last bytes right.
TEST(TakeOut, TheRecordOfWrittenBytesStaysBounded) {
  TerminalState t;
  ScriptedLine line;
  for (int i = 0; i < 20000; ++i) {
    // Counted sends and echoes alternate, so neighbouring runs differ and cannot be joined. An
    // unbounded record would hold 20000 of them.
    t.Send(&line, std::string(1000, 'x'), i % 2 == 0);
    line.out.clear();
  }
  const UnsentOutput u = t.TakeOut(true);
  EXPECT_LE(u.runs.size(), 4096u);
  // The last three sends are echo, counted, echo, so 1000 of the last 3000 bytes count.
  EXPECT_EQ(CountedInLast(u.runs, 3000), 1000u);  // the last send was an echo
}

// A line that takes nothing in: the queue holds at most kSendQueueMax, a
// send that does not fit is refused whole, and automatic sends wait.
TEST(Send, AStalledLineNeverGrowsTheQueuePastItsBound) {
  TerminalState t;
  ScriptedLine line;
  line.room = 0;
  const std::string block(10000, 'x');
  int refused = 0;
  for (int i = 0; i < 20; ++i) refused += !t.Send(&line, block);
  // Just whole blocks go in. The space left after the last one that fits stays unused, since no
  // part of a block is taken.
  EXPECT_EQ(refused, 20 - static_cast<int>(TerminalState::kSendQueueMax / block.size()));
  EXPECT_LE(t.OutWaiting(), TerminalState::kSendQueueMax);
  EXPECT_EQ(t.TxTotal, 0);
  int due = 0;
  // A period of 0 is due on each call when the queue is empty, so the waiting bytes alone hold
  // these back.
  for (int i = 0; i < 1000; ++i) due += t.AutoTick(0);
  EXPECT_EQ(due, 0);
  line.room = SIZE_MAX;
  t.PumpOut(&line);
  EXPECT_EQ(t.TxTotal, static_cast<int>(line.out.size()));
  EXPECT_TRUE(t.AutoTick(0));
}

TEST(AutoTick, PeriodRule) {
  TerminalState t;
  int sends = 0;
  // 670 calls hold ten periods of 67 calls. Periods of 68 calls would give nine sends.
  for (int i = 0; i < 670; ++i) sends += t.AutoTick(1000);
  EXPECT_EQ(sends, 10);
  // Very short, zero and negative periods are due on each call.
  for (int p : {14, 0, -5}) {
    TerminalState u;
    EXPECT_TRUE(u.AutoTick(p));
    EXPECT_TRUE(u.AutoTick(p));
  }
}

TEST(TestCycle, JudgesTheReplyToThePreviousSend) {
  TerminalState t;
  t.StartTest();
  // First cycle: nothing to judge yet.
  t.CloseCycle("PING", true);
  EXPECT_EQ(t.SuccessCount, 0);
  EXPECT_EQ(t.RecErrCount, 0);
  EXPECT_EQ(t.SentCount, 1);
  t.EchoText = "PING";
  // The rate is successes over judged sends, and the newest send is not judged yet. It runs 1 of
  // 1, then 1 of 2, then 1 of 3, while SentCount reaches 4.
  EXPECT_TRUE(t.CloseCycle("PING", true).success);
  EXPECT_EQ(t.RateText(), "100.0000");
  t.EchoText = "PIN";  // corrupted
  EXPECT_FALSE(t.CloseCycle("PING", true).success);
  EXPECT_EQ(t.RecErrCount, 1);
  EXPECT_EQ(t.RateText(), "50.0000");
  // No reply at all: neither success nor error, but the rate falls.
  t.CloseCycle("PING", true);
  EXPECT_EQ(t.RecErrCount, 1);
  EXPECT_EQ(t.RateText(), "33.3333");
  EXPECT_TRUE(t.EchoText.empty());
  EXPECT_EQ(t.SentCount, 4);
}

TEST(TestCycle, RateIsKeptWhenNotRecording) {
  TerminalState t;
  t.StartTest();
  t.CloseCycle("A", true);
  t.EchoText = "A";
  t.CloseCycle("A", true);
  t.EchoText = "B";
  // The reply is wrong, but with false the rate shown stays at its last value. StartTest is what
  // sets it back.
  t.CloseCycle("A", false);
  EXPECT_EQ(t.RateText(), "100.0000");
  t.StartTest();
  EXPECT_EQ(t.RateText(), "0.0000");
}

}  // namespace
