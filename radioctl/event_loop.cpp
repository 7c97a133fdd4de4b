#include "event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace radioctl {

EventLoop::EventLoop() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
}

EventLoop::~EventLoop() {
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

bool EventLoop::IsEnabled(int id) const {
  return timers_.at(static_cast<std::size_t>(id)).enabled;
}

void EventLoop::Post(int value) {
  // A full pipe only delays: the reader drains everything it finds.
  ssize_t r;
  do {
    r = write(wakeWrite_, &value, sizeof value);
  } while (r < 0 && errno == EINTR);
}

void EventLoop::DrainPosts() {
  int values[64];
  for (;;) {
    const ssize_t r = read(wakeRead_, values, sizeof values);
    if (r <= 0) return;
    for (ssize_t i = 0; i < r / static_cast<ssize_t>(sizeof(int)); ++i)
      if (onPost_) onPost_(values[i]);
  }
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
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(timers_[next].due - now).count();
      waitMs = left < 0 ? 0 : static_cast<int>(left);
    }
    pollfd pfd{wakeRead_, POLLIN, 0};
    const int ready = poll(&pfd, 1, waitMs);
    if (ready > 0) {
      DrainPosts();
      continue;
    }
    if (next < 0) continue;
    Timer& t = timers_[static_cast<std::size_t>(next)];
    if (!t.enabled || Clock::now() < t.due) continue;
    // Missed intervals are not made up: one tick, then on from now.
    t.due += std::chrono::milliseconds(t.intervalMs);
    if (t.due <= Clock::now()) t.due = Clock::now() + std::chrono::milliseconds(t.intervalMs);
    t.onTick();
  }
}

}  // namespace radioctl
