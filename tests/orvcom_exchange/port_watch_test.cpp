// The open port's one watch: arrivals go to whoever owns the port, a loan
// gives the port back, a close ends every ownership, and the watch runs only
// while its owner wants arrivals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orv_rig.h"

using namespace orvcom;

namespace {

// Counts the watches it holds and delivers arrivals to the newest.
class WatchCounter final : public serialcomm::Scheduler {
 public:
  void Post(Task task) override { task(); }
  std::unique_ptr<Watch> WatchReadable(int, Task onArrival) override {
    onArrival_ = std::move(onArrival);
    return std::make_unique<Held>(*this);
  }
  std::unique_ptr<Timer> MakeTimer(bool, Task) override { return std::make_unique<Idle>(); }
  int WaitReady(int, short, int) override { return 1; }

  void Arrive() {
    if (watches_ > 0 && onArrival_) onArrival_();
  }
  int Watches() const { return watches_; }

 private:
  struct Held final : Watch {
    explicit Held(WatchCounter& s) : s_(s) { ++s_.watches_; }
    ~Held() override { --s_.watches_; }
    WatchCounter& s_;
  };
  struct Idle final : Timer {
    void Start(int) override {}
    void Stop() override {}
    bool Active() const override { return false; }
  };
  int watches_ = 0;
  Task onArrival_;
};

class PortWatch : public OrvRig {
 protected:
  void SetUp() override {
    OrvRig::SetUp();
    SetQmcmdScheduler(&loop);
    Wire(1);
    ASSERT_TRUE(OpenPort(1));
  }
  void TearDown() override {
    SetQmcmdScheduler(nullptr);
    OrvRig::TearDown();
  }
  std::function<void()> Note(const char* who) {
    return [this, who] { heard.push_back(who); };
  }
  WatchCounter loop;
  std::vector<std::string> heard;
};

TEST_F(PortWatch, ArrivalsGoToTheOwnerAloneAndOnlyWhileItWantsThem) {
  const struct {
    PortActivity owner;
    const char* name;
    bool wants;
  } steps[] = {{PortActivity::Terminal, "terminal", true},
               {PortActivity::Exchange, "exchange", true},
               {PortActivity::Terminal, "terminal", false},
               {PortActivity::RegisterTest, "test", true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    heard.clear();
    EXPECT_EQ(OwnPort(s.owner, s.wants ? Note(s.name) : nullptr), s.wants);
    EXPECT_EQ(PortOwner(), s.owner);
    EXPECT_EQ(loop.Watches(), s.wants ? 1 : 0);
    loop.Arrive();
    EXPECT_EQ(heard, s.wants ? std::vector<std::string>{s.name} : std::vector<std::string>{});
  }
  // Leaving by another name changes nothing; by the owner's, nobody owns it.
  LeavePort(PortActivity::Exchange);
  EXPECT_EQ(PortOwner(), PortActivity::RegisterTest);
  LeavePort(PortActivity::RegisterTest);
  EXPECT_EQ(PortOwner(), PortActivity::None);
  EXPECT_EQ(loop.Watches(), 0);
}

TEST_F(PortWatch, ALoanGivesThePortBackToItsOwner) {
  ASSERT_TRUE(OwnPort(PortActivity::Terminal, Note("terminal")));
  {
    const PortLoan loan(PortActivity::RegisterTest);
    EXPECT_EQ(PortOwner(), PortActivity::RegisterTest);
    EXPECT_EQ(loop.Watches(), 0);  // the register test reads by itself
    loop.Arrive();
    EXPECT_TRUE(heard.empty());
  }
  EXPECT_EQ(PortOwner(), PortActivity::Terminal);
  loop.Arrive();
  EXPECT_EQ(heard, std::vector<std::string>{"terminal"});
}

TEST_F(PortWatch, ACloseEndsOwnershipAndTheWatch) {
  ASSERT_TRUE(OwnPort(PortActivity::Terminal, Note("terminal")));
  {
    const PortLoan loan(PortActivity::RegisterTest);
    ReleasePort();
  }
  // The loan does not hand a closed port back.
  EXPECT_EQ(PortOwner(), PortActivity::None);
  EXPECT_EQ(loop.Watches(), 0);
  // Nothing to watch without a port, or without a loop.
  EXPECT_FALSE(OwnPort(PortActivity::Terminal, Note("terminal")));
  ASSERT_TRUE(OpenPort(1));
  SetQmcmdScheduler(nullptr);
  EXPECT_FALSE(OwnPort(PortActivity::Terminal, Note("terminal")));
}

TEST_F(PortWatch, AnExchangeOwnsThePortWhileItRuns) {
  ASSERT_TRUE(OwnPort(PortActivity::Terminal, Note("terminal")));
  PortNumber = 1;
  BeginExchange(false);
  EXPECT_EQ(PortOwner(), PortActivity::Exchange);
  EXPECT_EQ(loop.Watches(), 1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(PortOwner(), PortActivity::None);
  EXPECT_EQ(loop.Watches(), 0);
  EXPECT_TRUE(heard.empty());
}

}  // namespace
