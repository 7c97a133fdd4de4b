// TLS under a network serial port. The handshake and every check run
// before the port counts as open; then a socket pair carries the plain
// stream, so the port reads and writes its end exactly as it would a TCP
// socket, and a thread moves the bytes between that pair and the TLS
// session. A server that closes or a TLS stream that fails closes the pair:
// to the port that is a connection the server dropped.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net_address.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace serialcomm {

class TlsTunnel {
 public:
  // Waits as poll() does for one descriptor (the programs' connect hook).
  using Wait = std::function<int(int fd, short events, int timeoutMs)>;

  // Runs TLS on the connected non-blocking socket tcpFd, which it takes
  // over (closed on failure). filesDir holds ca.pem, client.pem and
  // client.key for an entry that names none; it and its files must be ours
  // and not writable by others, and the folder no link. Without a CA file
  // the system's trust store decides. Every file is checked on the
  // descriptor it is read from. On failure: nullptr, errorCode (ETIMEDOUT
  // when the deadline passed) and a reason for people.
  static std::unique_ptr<TlsTunnel> Connect(int tcpFd, const NetAddress& address,
                                            const std::string& filesDir,
                                            std::chrono::steady_clock::time_point deadline,
                                            const Wait& wait, int& errorCode, std::string& reason);
  ~TlsTunnel();
  TlsTunnel(const TlsTunnel&) = delete;
  TlsTunnel& operator=(const TlsTunnel&) = delete;

  // The plain end, non-blocking; owned by the tunnel.
  int PlainFd() const { return plainFd_; }
  // For traces: "TLS 1.3 (TLS_AES_256_GCM_SHA384), server certificate
  // checked, client certificate sent".
  const std::string& Description() const { return description_; }

 private:
  TlsTunnel() = default;
  void Pump();

  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int tcpFd_ = -1;
  int plainFd_ = -1;  // the port's end of the pair
  int innerFd_ = -1;  // the pump's end
  int stopFd_ = -1;
  bool broken_ = false;  // set by the pump before it ends
  std::string description_;
  std::thread pump_;
};

// Why a private key file must not be used, or "" when it may: like ssh, a
// key that group or others can read is refused, and so is anything but a
// regular file of ours or root's (a link to one is followed).
std::string KeyFileProblem(const std::string& path);

}  // namespace serialcomm
