/*
 * Forwards a connect's wait to the shared scheduler, once UseEventLoopForConnects() has registered
 * the forwarder with the serial layer.
 */
#include "connect_wait.h"

#include "net_serial_port.h"
#include "qt_scheduler.h"

namespace qtglue {

int ConnectWaitInEventLoop(int fd, short events, int timeoutMs) {
  return EventLoopScheduler().WaitReady(fd, events, timeoutMs);
}

void UseEventLoopForConnects() {
  serialcomm::SetConnectWait(ConnectWaitInEventLoop);
}

}  // namespace qtglue
