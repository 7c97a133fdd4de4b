// A single-threaded loop that runs the engines' ticks as the windows' timers
// do (a fixed interval, started and stopped by the engine) and delivers the
// receive notifications that the serial watcher posts from its thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "scheduler.h"

namespace radioctl {

class EventLoop final : public serialcomm::Scheduler {
 public:
  using Clock = std::chrono::steady_clock;

  EventLoop();
  ~EventLoop() override;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // A timer firing every intervalMs while enabled; enabling (re)starts the
  // interval, as starting a timer does. Returns its id.
  int AddTimer(int intervalMs, std::function<void()> onTick, bool enabled = false);
  void SetEnabled(int id, bool enabled);
  bool IsEnabled(int id) const;
  // Fires once, ms from now (a single-shot timer started again).
  void StartOnce(int id, int ms);

  // onReadable runs whenever new bytes reach fd (edge-triggered); -1 stops.
  void WatchFd(int fd, std::function<void()> onReadable);

  // Thread-safe: hands `value` to the post handler on the loop's thread.
  void Post(int value);
  void SetPostHandler(std::function<void(int)> handler) { onPost_ = std::move(handler); }

  // The scheduler on this loop. One descriptor is watched at a time (a new
  // watch replaces the last); WaitReady is a plain poll(), as nothing runs on
  // the loop before a port is open.
  void Post(Task task) override;
  std::unique_ptr<Watch> WatchReadable(int fd, Task onArrival) override;
  std::unique_ptr<Scheduler::Timer> MakeTimer(bool singleShot, Task onTimeout) override;
  int WaitReady(int fd, short events, int timeoutMs) override;

  // Runs until Quit(). Exceptions of handlers propagate to the caller.
  void Run();
  void Quit() { quit_ = true; }

 private:
  struct Timer {
    int intervalMs;
    std::function<void()> onTick;
    bool enabled;
    Clock::time_point due;
    bool once = false;
  };
  void DrainPosts();
  void Wake(int value);
  class FdWatch;
  class LoopTimer;

  std::mutex tasksMutex_;
  std::deque<Task> tasks_;
  int watchSerial_ = 0;  // which WatchReadable the watched descriptor belongs to

  std::vector<Timer> timers_;
  std::function<void(int)> onPost_;
  int epollFd_ = -1;
  int watchedFd_ = -1;
  std::function<void()> onReadable_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  bool quit_ = false;
};

}  // namespace radioctl
