// When each time-out ends an exchange, to the millisecond, in virtual time:
// the two 10 ms exchange timers tick from the moment they are started, the
// line carries every byte in its character time, and the clock advances in
// steps of 1 ms. The figures are those of the tick-paced exchange; a radio
// that answers slowly must get exactly the same time as with it.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "orv_rig.h"
#include "param_names.h"

using namespace orvcom;

namespace {

// The fake window, with the exchange timers running on a clock.
class ClockedView final : public QmcmdView {
 public:
  explicit ClockedView(FakeView& f) : f_(f) {}

  int ItemIndex(QmCtl c) override { return f_.ItemIndex(c); }
  void SetItemIndex(QmCtl c, int index) override { f_.SetItemIndex(c, index); }
  std::string Text(QmCtl c) override { return f_.Text(c); }
  void SetText(QmCtl c, const std::string& text) override { f_.SetText(c, text); }
  void SetEnabled(QmCtl c, bool on) override { f_.SetEnabled(c, on); }
  bool IsChecked(QmCtl c) override { return f_.IsChecked(c); }
  void SetTimer(QmTimer t, bool on) override {
    if (on && !f_.Timer(t)) due[t] = now + 10;
    f_.SetTimer(t, on);
  }
  std::string PanelText(int panel) override { return f_.PanelText(panel); }
  void SetPanelText(int panel, const std::string& text) override { f_.SetPanelText(panel, text); }
  void Ended(QmOutcome o) override { f_.Ended(o); }
  void ShowInfo(const std::string& text) override { f_.ShowInfo(text); }
  void ShowPlainBox(const std::string& text, const std::string& caption) override {
    f_.ShowPlainBox(text, caption);
  }
  bool AskRetryCancel(const std::string& text, const std::string& caption) override {
    return f_.AskRetryCancel(text, caption);
  }
  void ProgressSetPhase(const std::string& caption, const std::string& label,
                        int maximum) override {
    f_.ProgressSetPhase(caption, label, maximum);
  }
  void ProgressSetPosition(int position) override { f_.ProgressSetPosition(position); }
  void ProgressShow() override { f_.ProgressShow(); }
  void ProgressClose() override { f_.ProgressClose(); }
  void RestartExchangeTimers() override {
    due[QmTimer::Timer_SdCmd] = now + 10;
    due[QmTimer::Timer_RecCmd] = now + 10;
  }

  long now = 0;  // ms
  std::map<QmTimer, long> due;

 private:
  FakeView& f_;
};

// The loop the command layer watches the port and times its sends on, on
// the same clock: one watch and one single-shot timer at a time.
class ClockedScheduler final : public serialcomm::Scheduler {
 public:
  explicit ClockedScheduler(const long& now) : now_(now) {}

  void Post(Task task) override { task(); }
  std::unique_ptr<Watch> WatchReadable(int, Task onArrival) override {
    onArrival_ = std::move(onArrival);
    return std::make_unique<ClockedWatch>(*this);
  }
  std::unique_ptr<Timer> MakeTimer(bool singleShot, Task onTimeout) override {
    EXPECT_TRUE(singleShot);
    onTimeout_ = std::move(onTimeout);
    return std::make_unique<ClockedTimer>(*this);
  }
  int WaitReady(int, short, int) override { return 1; }

  // What one millisecond brought: arrivals, then a send that fell due.
  void Step(bool arrived) {
    if (arrived && onArrival_) onArrival_();
    if (due_ && *due_ <= now_) {
      due_.reset();
      onTimeout_();
    }
  }

 private:
  struct ClockedWatch final : Watch {
    explicit ClockedWatch(ClockedScheduler& s) : s_(s) {}
    ~ClockedWatch() override { s_.onArrival_ = nullptr; }
    ClockedScheduler& s_;
  };
  struct ClockedTimer final : Timer {
    explicit ClockedTimer(ClockedScheduler& s) : s_(s) {}
    ~ClockedTimer() override { Stop(); }
    void Start(int ms) override { s_.due_ = s_.now_ + ms; }
    void Stop() override { s_.due_.reset(); }
    bool Active() const override { return s_.due_.has_value(); }
    ClockedScheduler& s_;
  };

  const long& now_;
  Task onArrival_;
  Task onTimeout_;
  std::optional<long> due_;
};

class ExchangeTiming : public OrvRig {
 protected:
  void SetUp() override {
    OrvRig::SetUp();
    SetQmcmdView(&clocked);
    SetQmcmdScheduler(&loop);
    view.onMessage = [this] {
      if (!endMs) endMs = clocked.now;
    };
  }
  void TearDown() override {
    SetQmcmdScheduler(nullptr);
    OrvRig::TearDown();
  }

  // One millisecond: the line and what arrived on it, then the timers due
  // (the sender first).
  void Step() {
    clocked.now += 1;
    bool arrived = false;
    for (auto& [n, w] : wires) {
      const long long before = w->Delivered();
      w->Advance(1);
      arrived = arrived || w->Delivered() != before;
    }
    loop.Step(arrived);
    for (QmTimer t : {QmTimer::Timer_SdCmd, QmTimer::Timer_RecCmd}) {
      if (!view.Timer(t) || clocked.due[t] > clocked.now) continue;
      clocked.due[t] += 10;
      if (t == QmTimer::Timer_SdCmd) {
        OnSendTick();
      } else {
        OnRecvTick();
      }
    }
  }
  // Until the first message (the exchange's outcome); its time in ms.
  long RunToOutcome(long maxMs = 60000) {
    while (!endMs && clocked.now < maxMs) Step();
    return endMs.value_or(-1);
  }

  static radiosim::OrvSettings Radio(int baudIndex, int parityIndex) {
    radiosim::OrvSettings s;
    s.baudIndex = baudIndex;
    s.parityIndex = parityIndex;
    return s;
  }
  static int Identifies(radiosim::OrvWire& w) {
    int n = 0;
    for (const auto& wr : w.Writes())
      if (!wr.heard || wr.bytes[3] == 0x27) ++n;
    return n;
  }

  ClockedView clocked{view};
  ClockedScheduler loop{clocked.now};
  std::optional<long> endMs;
};

// A radio that never answers: nineteen probes, each after the wait of the
// settings it went out under, then the connect-failed message.
TEST_F(ExchangeTiming, ConnectScanOfASilentRadio) {
  radiosim::OrvReplyOptions o;
  o.dropEvery = 1;
  auto& w = Wire(1, Radio(1, 0), o);
  BeginExchange(false);
  EXPECT_EQ(RunToOutcome(), 16330);
  EXPECT_EQ(view.LastText(), "Connect error!");
  const long probes[kConnectTries] = {10,    830,   1650,  2470,  3330, 4190,  5050,
                                      5920,  6790,  7660,  8540,  9420, 10300, 11190,
                                      12080, 12970, 13810, 14650, 15490};
  const auto writes = w.Writes();
  ASSERT_EQ(writes.size(), static_cast<std::size_t>(kConnectTries));
  for (int i = 0; i < kConnectTries; ++i) EXPECT_EQ(writes[i].atMs, probes[i]) << "probe " << i;
}

struct StepTimeout {
  bool write;
  int dropEvery;  // which reply the radio keeps back (1 = the connect's)
  int baudIndex, parityIndex;
  std::size_t requests;  // requests sent, the unanswered one last
  long afterLastMs;      // from the unanswered request to the failure message
};

void PrintTo(const StepTimeout& c, std::ostream* os) {
  *os << (c.write ? "write" : "read") << " drop " << c.dropEvery << " baud " << c.baudIndex;
}

class StepTimeoutAt : public ExchangeTiming, public ::testing::WithParamInterface<StepTimeout> {};

// A request of the read or write sequence left unanswered fails the sequence
// TimeoutBase + 70 ticks after it went out.
TEST_P(StepTimeoutAt, TheSameMillisecond) {
  const StepTimeout& c = GetParam();
  radiosim::OrvReplyOptions o;
  o.dropEvery = c.dropEvery;
  auto& w = Wire(1, Radio(c.baudIndex, c.parityIndex), o);
  BeginExchange(c.write);
  const long end = RunToOutcome();
  EXPECT_EQ(view.LastText(), c.write ? "Write error!" : "Read error!");
  const auto writes = w.Writes();
  // Probes the radio did not hear are left out.
  std::vector<long long> heard;
  for (const auto& wr : writes)
    if (wr.heard) heard.push_back(wr.atMs);
  ASSERT_EQ(heard.size(), c.requests);
  EXPECT_EQ(end - heard.back(), c.afterLastMs);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAndWrite, StepTimeoutAt,
    ::testing::Values(StepTimeout{false, 2, 1, 0, 2, 760}, StepTimeout{false, 3, 1, 0, 3, 760},
                      StepTimeout{false, 4, 1, 0, 4, 760}, StepTimeout{false, 5, 1, 0, 5, 760},
                      StepTimeout{true, 2, 1, 0, 2, 760}, StepTimeout{true, 5, 1, 0, 5, 760},
                      StepTimeout{false, 3, 2, 1, 3, 800}, StepTimeout{true, 4, 2, 1, 4, 800},
                      StepTimeout{false, 5, 5, 2, 5, 830}, StepTimeout{true, 3, 5, 2, 3, 830}),
    testsupport::ParamName([](const StepTimeout& c) {
      return std::string(c.write ? "Write" : "Read") + "Drop" + std::to_string(c.dropEvery) + "At" +
             std::to_string(radiosim::OrvBaudRate(c.baudIndex));
    }));

struct SlowRadio {
  int baudIndex, parityIndex;
  int delayMs;  // from the end of each request to the first byte of its reply
  int probes;   // identify probes of the connect phase
  const char* outcome;
};

void PrintTo(const SlowRadio& c, std::ostream* os) {
  *os << "baud " << c.baudIndex << " delay " << c.delayMs;
}

class SlowRadioGets : public ExchangeTiming, public ::testing::WithParamInterface<SlowRadio> {};

// The longest delay each kind of request tolerates, and one millisecond more.
TEST_P(SlowRadioGets, ExactlyTheTimeOfTheTickPacedExchange) {
  const SlowRadio& c = GetParam();
  radiosim::OrvReplyOptions o;
  o.delayMs = c.delayMs;
  auto& w = Wire(1, Radio(c.baudIndex, c.parityIndex), o);
  BeginExchange(false);
  RunToOutcome();
  EXPECT_EQ(view.LastText(), c.outcome);
  EXPECT_EQ(Identifies(w), c.probes);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SlowRadioGets,
    ::testing::Values(
        // 9600 N: a read step's reply must be complete 750 ms after its request.
        SlowRadio{1, 0, 733, 2, "Read correct!"}, SlowRadio{1, 0, 734, 2, "Read error!"},
        // The connect try waits 810 ms for the identify reply.
        SlowRadio{1, 0, 794, 2, "Read error!"}, SlowRadio{1, 0, 795, 20, "Read error!"},
        // 300 E: 36.7 ms a character; 820 ms for a read step.
        SlowRadio{5, 2, 233, 16, "Read correct!"}, SlowRadio{5, 2, 234, 16, "Read error!"}),
    testsupport::ParamName([](const SlowRadio& c) {
      return std::to_string(radiosim::OrvBaudRate(c.baudIndex)) + "Baud" +
             std::to_string(c.delayMs) + "ms";
    }));

}  // namespace

namespace {

struct Shaped {
  const char* name;
  radiosim::OrvReplyOptions options;
  const char* outcome;
  std::vector<long long> requestsAtMs;  // every request the radio heard
  long endMs;
};

void PrintTo(const Shaped& c, std::ostream* os) {
  *os << c.name;
}

class ReplyTakenOnArrival : public ExchangeTiming, public ::testing::WithParamInterface<Shaped> {};

// Each request follows the last byte of the previous reply once the line has
// been quiet for one and a half characters (2 ms at 9600), whatever the reply's shape;
// a reply with a wrong sum ends the read as soon as it is complete.
TEST_P(ReplyTakenOnArrival, NextRequestFollowsAtOnce) {
  const Shaped& c = GetParam();
  auto& w = Wire(1, Radio(1, 0), c.options);
  BeginExchange(false);
  EXPECT_EQ(RunToOutcome(), c.endMs);
  EXPECT_EQ(view.LastText(), c.outcome);
  std::vector<long long> at;
  for (const auto& wr : w.Writes()) at.push_back(wr.atMs);
  EXPECT_EQ(at, c.requestsAtMs);
}

radiosim::OrvReplyOptions Options(int delay, int pieces, int gap, radiosim::OrvBytes extra,
                                  int corruptEvery) {
  radiosim::OrvReplyOptions o;
  o.delayMs = delay;
  o.pieces = pieces;
  o.pieceGapMs = gap;
  o.extra = std::move(extra);
  o.corruptEvery = corruptEvery;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReplyTakenOnArrival,
    ::testing::Values(
        Shaped{"whole", Options(20, 1, 0, {}, 0), "Read correct!", {10, 48, 86, 123, 160}, 197},
        Shaped{"pieces", Options(20, 3, 40, {}, 0), "Read correct!", {10, 128, 246, 363, 480}, 597},
        Shaped{"extra",
               Options(20, 1, 0, {0x00, 0xFF}, 0),
               "Read correct!",
               {10, 50, 90, 129, 168},
               205},
        Shaped{"pieces_and_extra",
               Options(5, 2, 15, {0x55}, 0),
               "Read correct!",
               {10, 49, 88, 126, 164},
               201},
        Shaped{"wrong_sum", Options(20, 1, 0, {}, 3), "Read error!", {10, 48, 86}, 121}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
