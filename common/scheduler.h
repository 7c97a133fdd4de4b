// What a program's event loop offers code that must not know which loop it
// runs on (the windows' Qt loop, radioctl's own): a task for later, a
// descriptor watched for new bytes, timers, and a wait for one descriptor
// that keeps the loop serving. All of it runs on the loop's thread; only Post
// may be called from another.
#pragma once

#include <functional>
#include <memory>

namespace serialcomm {

class Scheduler {
 public:
  using Task = std::function<void()>;

  // Watching stops when it is destroyed.
  class Watch {
   public:
    virtual ~Watch() = default;
  };

  class Timer {
   public:
    virtual ~Timer() = default;
    // Starts afresh: the first call comes ms from now (then every ms,
    // unless single-shot).
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
  };

  virtual ~Scheduler() = default;

  // Runs task on the loop's thread once it is free.
  virtual void Post(Task task) = 0;
  // Calls onArrival whenever new bytes reach fd; bytes left waiting do not
  // call it again until more arrive. nullptr when fd cannot be watched.
  virtual std::unique_ptr<Watch> WatchReadable(int fd, Task onArrival) = 0;
  virtual std::unique_ptr<Timer> MakeTimer(bool singleShot, Task onTimeout) = 0;
  // As poll() on one descriptor (events: POLLIN, POLLOUT), while the loop
  // keeps running its timers and watches.
  virtual int WaitReady(int fd, short events, int timeoutMs) = 0;
};

}  // namespace serialcomm
