// A TCP socket listening on 127.0.0.1, on a port the system picks: the
// servers that tests play themselves.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

// The listening descriptor with its port in *port, or -1 (nothing left
// open). `beforeListen` sets what must be set before listen(), such as
// buffer sizes.
inline int ListenOnLoopback(int backlog, int* port,
                            const std::function<void(int fd)>& beforeListen = {}) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (beforeListen) beforeListen(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace testsupport
