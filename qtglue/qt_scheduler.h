// The scheduler on the Qt event loop of the GUI thread.
#pragma once

#include "scheduler.h"

namespace qtglue {

class QtScheduler final : public serialcomm::Scheduler {
 public:
  void Post(Task task) override;
  std::unique_ptr<Watch> WatchReadable(int fd, Task onArrival) override;
  std::unique_ptr<Timer> MakeTimer(bool singleShot, Task onTimeout) override;
  // Off the GUI thread (or without an application), a plain poll(). On it,
  // the window keeps painting and its timers keep running, while the user's
  // input waits until the descriptor is ready.
  int WaitReady(int fd, short events, int timeoutMs) override;
};

// The program's one Qt scheduler.
QtScheduler& EventLoopScheduler();

}  // namespace qtglue
