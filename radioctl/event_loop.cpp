/*
 * Runs timer ticks, descriptor notifications and posted work on the thread that calls Run. Each
 * round finds the earliest enabled timer, sleeps in poll() until it is due or a descriptor is
 * ready, and serves descriptors before timers. Plain values posted from other threads travel
 * through a pipe; a task waits in a locked queue while a marker goes through the pipe. The watch
 * and timer handles refer back to the loop, so they must be destroyed before it.
 */
#include "event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

namespace radioctl {

namespace {

// Written to the wake pipe for a posted task rather than a post value.
constexpr int kTaskWake = INT_MIN;

}  // namespace

EventLoop::EventLoop() {
  int fds[2];
  // Non-blocking at both ends: DrainPosts can stop at an empty pipe, and a poster cannot hang on a
  // full one.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
}

EventLoop::~EventLoop() {
  if (epollFd_ >= 0) close(epollFd_);
  close(wakeRead_);
  close(wakeWrite_);
}

int EventLoop::AddTimer(int intervalMs, std::function<void()> onTick, bool enabled) {
  timers_.push_back({intervalMs, std::move(onTick), false, {}});
  const int id = static_cast<int>(timers_.size()) - 1;
  SetEnabled(id, enabled);
  return id;
}

void EventLoop::SetEnabled(int id, bool enabled) {
  Timer& t = timers_.at(static_cast<std::size_t>(id));
  if (enabled) t.due = Clock::now() + std::chrono::milliseconds(t.intervalMs);
  t.enabled = enabled;
}

void EventLoop::StartOnce(int id, int ms) {
  Timer& t = timers_.at(static_cast<std::size_t>(id));
  t.once = true;
  t.enabled = true;
  t.due = Clock::now() + std::chrono::milliseconds(ms);
}

// The serial goes up on every call, a plain stop included, so handles of earlier watches no longer
// match. If epoll refuses the descriptor, watchedFd_ stays -1, which WatchReadable turns into a
// null handle.
void EventLoop::WatchFd(int fd, std::function<void()> onReadable) {
  if (epollFd_ < 0) epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (watchedFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, watchedFd_, nullptr);
  watchedFd_ = -1;
  onReadable_ = nullptr;
  ++watchSerial_;
  if (fd < 0 || epollFd_ < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLET;
  ev.data.fd = fd;
  // Without the watch the ticks alone carry the work.
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) return;
  watchedFd_ = fd;
  onReadable_ = std::move(onReadable);
}

bool EventLoop::IsEnabled(int id) const {
  return timers_.at(static_cast<std::size_t>(id)).enabled;
}

void EventLoop::Post(int value) {
  Wake(value);
}

void EventLoop::Wake(int value) {
  // A full pipe only delays: the reader drains everything it finds.
  ssize_t r;
  do {
    // A pipe write this small is atomic, so ints from several threads never mix and DrainPosts
    // reads whole ones.
    r = write(wakeWrite_, &value, sizeof value);
  } while (r < 0 && errno == EINTR);
}

// Within one batch, values go out before tasks: if a task, 5 and 7 are read together, the handler
// gets 5 and 7, then the task runs.
void EventLoop::DrainPosts() {
  int values[64];
  for (;;) {
    const ssize_t r = read(wakeRead_, values, sizeof values);
    if (r <= 0) return;
    bool tasks = false;
    for (ssize_t i = 0; i < r / static_cast<ssize_t>(sizeof(int)); ++i) {
      if (values[i] == kTaskWake)
        tasks = true;
      else if (onPost_)
        onPost_(values[i]);
    }
    while (tasks) {
      Task task;
      {
        std::lock_guard lock(tasksMutex_);
        // One marker empties the whole queue, so the markers of tasks already run stop here. The
        // lock is released before the task runs, so a task may post again.
        if (tasks_.empty()) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
}

void EventLoop::Post(Task task) {
  {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
  }
  // The task must be queued before its marker is sent, or the loop could take the marker, find
  // nothing and go back to sleep.
  Wake(kTaskWake);
}

class EventLoop::FdWatch final : public Watch {
 public:
  FdWatch(EventLoop& loop, int serial) : loop_(loop), serial_(serial) {}
  ~FdWatch() override {
    if (loop_.watchSerial_ == serial_) loop_.WatchFd(-1, nullptr);
  }
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

 private:
  EventLoop& loop_;
  int serial_;
};

std::unique_ptr<serialcomm::Scheduler::Watch> EventLoop::WatchReadable(int fd, Task onArrival) {
  WatchFd(fd, std::move(onArrival));
  if (watchedFd_ < 0) return nullptr;
  return std::make_unique<FdWatch>(*this, watchSerial_);
}

// The interval of 1 given to AddTimer is a placeholder: the timer begins disabled, and Start
// supplies the real time before enabling it.
class EventLoop::LoopTimer final : public serialcomm::Scheduler::Timer {
 public:
  LoopTimer(EventLoop& loop, bool singleShot, Task onTimeout)
      : loop_(loop), singleShot_(singleShot), id_(loop.AddTimer(1, std::move(onTimeout))) {}
  // The loop keeps its timers by index: a timer let go is only switched off.
  ~LoopTimer() override {
    Stop();
    loop_.timers_.at(static_cast<std::size_t>(id_)).onTick = [] {};
  }
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  void Start(int ms) override {
    if (singleShot_) {
      loop_.StartOnce(id_, ms);
      return;
    }
    loop_.timers_.at(static_cast<std::size_t>(id_)).intervalMs = ms;
    loop_.SetEnabled(id_, true);
  }
  void Stop() override { loop_.SetEnabled(id_, false); }
  bool Active() const override { return loop_.IsEnabled(id_); }

 private:
  EventLoop& loop_;
  bool singleShot_;
  int id_;
};

std::unique_ptr<serialcomm::Scheduler::Timer> EventLoop::MakeTimer(bool singleShot,
                                                                   Task onTimeout) {
  return std::make_unique<LoopTimer>(*this, singleShot, std::move(onTimeout));
}

int EventLoop::WaitReady(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, timeoutMs);
}

void EventLoop::Run() {
  quit_ = false;
  while (!quit_) {
    // The earliest enabled timer; ties go to the one added first.
    const auto now = Clock::now();
    int next = -1;
    for (std::size_t i = 0; i < timers_.size(); ++i) {
      if (timers_[i].enabled && (next < 0 || timers_[i].due < timers_[next].due))
        next = static_cast<int>(i);
    }
    int waitMs = 1000;
    if (next >= 0) {
      // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and spin until the
      // timer is due.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(timers_[next].due - now).count();
      waitMs = left < 0 ? 0 : static_cast<int>(left);
    }
    pollfd pfd[2] = {{wakeRead_, POLLIN, 0}, {epollFd_, POLLIN, 0}};
    const int ready = poll(pfd, watchedFd_ >= 0 ? 2 : 1, waitMs);
    if (ready > 0) {
      if (pfd[0].revents) DrainPosts();
      if (watchedFd_ >= 0 && pfd[1].revents) {
        // Take the edge first, then tell.
        epoll_event ev[4];
        while (epoll_wait(epollFd_, ev, 4, 0) > 0) {
        }
        if (onReadable_) {
          const std::function<void()> arrived = onReadable_;  // may stop the watch
          arrived();
        }
      }
      continue;
    }
    if (next < 0) continue;
    Timer& t = timers_[static_cast<std::size_t>(next)];
    if (!t.enabled || Clock::now() < t.due) continue;
    // A copy: the handler may make or let go of timers.
    const std::function<void()> tick = t.onTick;
    if (t.once) {
      // The fields are settled before the tick, because the handler may restart this timer, or add
      // one and so move the vector and leave t dangling.
      t.enabled = false;
      t.once = false;
      tick();
      continue;
    }
    // Missed intervals are not made up: one tick, then on from now.
    t.due += std::chrono::milliseconds(t.intervalMs);
    // With an interval of 100 and due at 1000, a tick at 1030 puts the next at 1100; a tick at
    // 1250 finds 1100 past and moves it to 1350.
    if (t.due <= Clock::now()) t.due = Clock::now() + std::chrono::milliseconds(t.intervalMs);
    tick();
  }
}

}  // namespace radioctl
