#include "PortWatch.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "Qmcmd.h"
#include "serial_port.h"

namespace orvcom {

PortWatch::PortWatch(QObject* parent) : QObject(parent) {
  send_.setSingleShot(true);
  send_.setTimerType(Qt::PreciseTimer);
  connect(&send_, &QTimer::timeout, this, [] { OnSendDue(); });
}

PortWatch::~PortWatch() {
  Stop();
}

void PortWatch::Stop() {
  delete notifier_;
  notifier_ = nullptr;
  if (epollFd_ >= 0) ::close(epollFd_);
  epollFd_ = -1;
}

void PortWatch::Watch(serialcomm::SerialLine* line) {
  Stop();
  if (!line) {
    send_.stop();
    return;
  }
  const int fd = line->PollFd();
  if (fd < 0) return;
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLET;
  ev.data.fd = fd;
  if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    Stop();  // the ticks alone carry the exchange
    return;
  }
  notifier_ = new QSocketNotifier(epollFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Arrived(); });
}

void PortWatch::ScheduleSend(int ms) {
  send_.start(ms);
}

void PortWatch::Arrived() {
  // Take the edge first: the handler may open a message box, whose own loop
  // must not see this wake-up again.
  epoll_event ev[4];
  while (::epoll_wait(epollFd_, ev, 4, 0) > 0) {
  }
  OnPortArrival();
}

}  // namespace orvcom
