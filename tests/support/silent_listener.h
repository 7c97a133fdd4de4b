// A TCP listener on 127.0.0.1 whose accept queue is full: it drops further
// connection requests, so a client hears nothing, as from an unreachable host.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "loopback_listener.h"

namespace testsupport {

class SilentListener {
 public:
  SilentListener() {
    int port = 0;
    listener_ = ListenOnLoopback(0, &port);
    if (listener_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler_ >= 0 && connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      port_ = port;
    }
  }
  ~SilentListener() {
    if (filler_ >= 0) close(filler_);
    if (listener_ >= 0) close(listener_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // 0 when it could not be set up.
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
