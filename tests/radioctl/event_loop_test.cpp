// radioctl's event loop as the scheduler the command layer sees: posted
// tasks, a watched descriptor and timers.
#include "event_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using radioctl::EventLoop;
using serialcomm::Scheduler;

// Ends a loop that would otherwise hang the test.
std::unique_ptr<Scheduler::Timer> Deadline(EventLoop& loop, bool& expired) {
  // A one-shot timer that holds references to the loop and the flag; callers keep it in a local
  // declared after both, so it goes first.
  auto t = loop.MakeTimer(true, [&loop, &expired] {
    expired = true;
    loop.Quit();
  });
  t->Start(2000);
  return t;
}

// The thread may post before Run begins, so early tasks must be kept. Only the loop's thread
// touches ran, which therefore needs no lock.
TEST(LoopScheduler, PostedTasksRunOnTheLoopInTheirOrder) {
  EventLoop loop;
  Scheduler& s = loop;
  bool expired = false;
  auto deadline = Deadline(loop, expired);
  std::vector<int> ran;
  const auto loopThread = std::this_thread::get_id();
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i)
      s.Post([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), loopThread);
        ran.push_back(i);
        if (i == 2) loop.Quit();
      });
  });
  loop.Run();
  poster.join();
  EXPECT_FALSE(expired);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// Nothing reads the pipe, so a watch that fired for as long as bytes were waiting would keep
// restarting the quiet timer until the deadline expired.
TEST(LoopScheduler, AWatchCallsOncePerArrivalUntilLetGo) {
  EventLoop loop;
  Scheduler& s = loop;
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  bool expired = false;
  auto deadline = Deadline(loop, expired);
  int arrivals = 0;
  std::unique_ptr<Scheduler::Watch> watch;
  // Each step writes, then a quiet timer ends the round: bytes left unread
  // must not call again.
  auto quiet = s.MakeTimer(true, [&] { loop.Quit(); });
  watch = s.WatchReadable(fds[0], [&] {
    ++arrivals;
    quiet->Start(30);
  });
  ASSERT_NE(watch, nullptr);
  // Two bytes in one write count as one arrival, and "c" adds a second although "ab" is still
  // unread. The watch is dropped before "d", so the count stays at 2.
  const struct {
    const char* bytes;
    bool keepWatch;
    int arrivalsAfter;
  } steps[] = {{"ab", true, 1}, {"c", true, 2}, {"d", false, 2}};
  for (const auto& step : steps) {
    if (!step.keepWatch) watch.reset();
    ASSERT_GT(write(fds[1], step.bytes, std::strlen(step.bytes)), 0);
    quiet->Start(30);
    loop.Run();
    EXPECT_EQ(arrivals, step.arrivalsAfter) << step.bytes;
  }
  EXPECT_FALSE(expired);
  close(fds[0]);
  close(fds[1]);
}

TEST(LoopScheduler, TimersFireAsStartedAndStopWhenStopped) {
  EventLoop loop;
  Scheduler& s = loop;
  bool expired = false;
  auto deadline = Deadline(loop, expired);
  int once = 0;
  int repeats = 0;
  auto single = s.MakeTimer(true, [&] { ++once; });
  // Declared before it is assigned because its own callback captures it in order to stop it.
  std::unique_ptr<Scheduler::Timer> repeating;
  repeating = s.MakeTimer(false, [&] {
    if (++repeats == 5) {
      repeating->Stop();
      loop.Quit();
    }
  });
  single->Start(1);
  repeating->Start(3);
  EXPECT_TRUE(single->Active());
  EXPECT_TRUE(repeating->Active());
  loop.Run();
  EXPECT_FALSE(expired);
  // The single timer started first and with the shorter time; by the fifth repeat it has fired,
  // and only once.
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(single->Active());
  EXPECT_EQ(repeats, 5);
  EXPECT_FALSE(repeating->Active());
}

}  // namespace
