// A network serial server on 127.0.0.1 that misbehaves on purpose, on a
// thread of its own, one connection after another:
// - Flood: sends line bytes as fast as the client takes them, reads and
//   throws away whatever the client sends;
// - EndlessNegotiation: sends IAC WILL ECHO again and again and never reads,
//   so the client's answers pile up.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace testsupport {

class HostileServer {
 public:
  enum class Mode { Flood, EndlessNegotiation };

  explicit HostileServer(Mode mode) : mode_(mode) {
    // Small socket buffers: a server that does not read is full soon.
    listen_ = ListenOnLoopback(4, &port_, [](int fd) {
      int small = 4096;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    });
    if (listen_ < 0) return;
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostileServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  // 0 when it could not be set up.
  int port() const { return port_; }
  // "tcp://127.0.0.1:port" or "rfc2217://..."
  std::string Url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  std::uint64_t sent() const { return sent_; }
  int connections() const { return connections_; }

 private:
  void Serve() {
    std::vector<std::uint8_t> chunk(16384);
    if (mode_ == Mode::Flood) {
      // Line bytes, never 0xFF, so that a Telnet client sees data only.
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i % 255);
    } else {
      for (std::size_t i = 0; i + 3 <= chunk.size(); i += 3) {
        chunk[i] = 0xFF;
        chunk[i + 1] = 0xFB;
        chunk[i + 2] = 0x01;
      }
      chunk.resize(chunk.size() / 3 * 3);
    }
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const int conn = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (conn < 0) continue;
      ++connections_;
      std::size_t offset = 0;
      while (!stop_) {
        pollfd c{conn, static_cast<short>(POLLOUT | (mode_ == Mode::Flood ? POLLIN : 0)), 0};
        if (poll(&c, 1, 50) <= 0) continue;
        if (c.revents & POLLIN) {
          std::uint8_t sink[4096];
          const ssize_t r = recv(conn, sink, sizeof sink, 0);
          if (r == 0) break;
        }
        if (c.revents & (POLLERR | POLLHUP)) break;
        if (!(c.revents & POLLOUT)) continue;
        const ssize_t w = send(conn, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
        if (w < 0 && errno != EAGAIN && errno != EINTR) break;
        if (w > 0) {
          sent_ += static_cast<std::uint64_t>(w);
          offset = (offset + static_cast<std::size_t>(w)) % chunk.size();
        }
      }
      close(conn);
    }
  }

  Mode mode_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace testsupport
