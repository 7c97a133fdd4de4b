// How a window's program waits for a network port's connect.
#pragma once

namespace qtglue {

// Waits as poll() does for one descriptor, running the event loop: the
// window keeps painting and its timers keep running, while the user's input
// waits until the open is done. Off the GUI thread, a plain poll().
int ConnectWaitInEventLoop(int fd, short events, int timeoutMs);

// Installs it as the serial layer's connect wait.
void UseEventLoopForConnects();

}  // namespace qtglue
