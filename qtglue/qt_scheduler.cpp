/*
 * Runs deferred tasks, descriptor watches, timers and waits for readiness on the Qt event loop. A
 * watch puts the descriptor in a private epoll set and lets a socket notifier observe that set,
 * while a timer wraps QTimer; both are handed out as owning pointers. Waiting depends on the
 * thread: the GUI thread runs a nested loop, other threads simply poll.
 */
#include "qt_scheduler.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

namespace qtglue {

namespace {

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Edge-triggered through an epoll set of its own, so that bytes left waiting
// (an incomplete reply) do not wake the loop again until more arrive.
class EdgeWatch final : public serialcomm::Scheduler::Watch {
 public:
  EdgeWatch(int epollFd, serialcomm::Scheduler::Task onArrival)
      : epollFd_(epollFd), notifier_(epollFd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                     [this, onArrival = std::move(onArrival)] {
                       // The edge is taken first: the handler may open a
                       // message box, whose own loop must not see it again.
                       epoll_event ev[4];
                       // A zero timeout makes this a drain that cannot block. It repeats until no
                       // event is left, which also makes the epoll descriptor unreadable and
                       // quiets the notifier.
                       while (::epoll_wait(epollFd_, ev, 4, 0) > 0) {
                       }
                       onArrival();
                     });
  }
  ~EdgeWatch() override {
    // The notifier must stop before its descriptor is closed; the number could otherwise be reused
    // while Qt still watches it.
    notifier_.setEnabled(false);
    ::close(epollFd_);
  }
  EdgeWatch(const EdgeWatch&) = delete;
  EdgeWatch& operator=(const EdgeWatch&) = delete;

 private:
  int epollFd_;
  QSocketNotifier notifier_;
};

class QtTimer final : public serialcomm::Scheduler::Timer {
 public:
  QtTimer(bool singleShot, serialcomm::Scheduler::Task onTimeout) {
    timer_.setSingleShot(singleShot);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTimeout));
  }
  void Start(int ms) override { timer_.start(ms); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

void QtScheduler::Post(Task task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    // Without an application there is no loop to queue on, so the task runs before Post() returns.
    // With one it runs later, even when posted from the GUI thread.
    task();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

std::unique_ptr<serialcomm::Scheduler::Watch> QtScheduler::WatchReadable(int fd, Task onArrival) {
  if (fd < 0) return nullptr;
  const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  if (epollFd < 0) return nullptr;
  epoll_event ev{};
  // Data already waiting when the descriptor is added counts as an edge, so it is reported too.
  ev.events = EPOLLIN | EPOLLET;
  ev.data.fd = fd;
  if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
    ::close(epollFd);
    return nullptr;
  }
  return std::make_unique<EdgeWatch>(epollFd, std::move(onArrival));
}

std::unique_ptr<serialcomm::Scheduler::Timer> QtScheduler::MakeTimer(bool singleShot,
                                                                     Task onTimeout) {
  return std::make_unique<QtTimer>(singleShot, std::move(onTimeout));
}

int QtScheduler::WaitReady(int fd, short events, int timeoutMs) {
  if (!OnGuiThread()) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeoutMs);
  }
  QEventLoop loop;
  QSocketNotifier notifier(static_cast<qintptr>(fd),
                           (events & POLLOUT) ? QSocketNotifier::Write : QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(timeoutMs);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop ends on readiness or on the time limit without saying which. This poll with no wait
  // decides, so a timeout returns 0, as a plain poll() would.
  pollfd p{fd, events, 0};
  return poll(&p, 1, 0);
}

QtScheduler& EventLoopScheduler() {
  static QtScheduler scheduler;
  return scheduler;
}

}  // namespace qtglue
