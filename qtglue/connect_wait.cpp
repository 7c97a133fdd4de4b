#include "connect_wait.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "net_serial_port.h"

namespace qtglue {

int ConnectWaitInEventLoop(int fd, short events, int timeoutMs) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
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
  pollfd p{fd, events, 0};
  return poll(&p, 1, 0);
}

void UseEventLoopForConnects() {
  serialcomm::SetConnectWait(ConnectWaitInEventLoop);
}

}  // namespace qtglue
