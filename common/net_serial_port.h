// A serial port on another machine, reached over TCP: "rfc2217://host:port"
// speaks Telnet with the Com Port Control option (line settings, purges and
// line errors travel to and from the server), "tcp://host:port" is a raw
// byte stream whose line settings are fixed at the server. Behind the same
// SerialLine interface as a local device, so neither program knows which
// it has.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net_address.h"
#include "serial_port.h"
#include "telnet_codec.h"
#include "trace.h"

namespace serialcomm {

class TlsTunnel;

// How a connect waits for its socket. The GUI programs install one that
// keeps their event loop running, so a slow connect never freezes a
// window; the default is a plain poll(). Returns as poll() does for one
// descriptor: >0 ready, 0 timed out, <0 failed.
using ConnectWait = std::function<int(int fd, short events, int timeoutMs)>;
void SetConnectWait(ConnectWait wait);

class NetSerialPort final : public SerialLine {
 public:
  static constexpr int kConnectTimeoutMs = 5000;
  // Received line bytes held for the reader; more stay in the socket, whose
  // window then holds the server back.
  static constexpr std::size_t kMaxReceived = 64 * 1024;

  NetSerialPort();
  ~NetSerialPort() override;
  NetSerialPort(const NetSerialPort&) = delete;
  NetSerialPort& operator=(const NetSerialPort&) = delete;

  // Connects within timeoutMs. A refused port fails at once with
  // ECONNREFUSED, a silent address with ETIMEDOUT; the text names the
  // address and the reason. Nothing is waited for after the connect: the
  // server's agreement to each option and setting is never awaited.
  bool Open(const std::string& address, SerialError* err, int timeoutMs = kConnectTimeoutMs);
  // Where a TLS entry without ca=, cert= or key= finds ca.pem, client.pem
  // and client.key; set before Open (the map directory's tls/).
  void SetTlsFilesDir(std::string dir) { tlsDir_ = std::move(dir); }
  const std::string& address() const { return address_; }

  bool IsOpen() const override { return fd_ >= 0; }
  // What was last set, as applied (a server may never confirm it).
  bool GetLineState(LineState& out, SerialError* err) override;
  bool SetLineState(const LineState& state, SerialError* err) override;
  PortStatus Status() override;
  std::size_t Read(std::uint8_t* buf, std::size_t k) override;
  bool Write(const std::uint8_t* data, std::size_t n, SerialError* err) override;
  // Never waits: what the socket takes now (0 while another sender is at
  // work or the socket is full).
  long WriteSome(const std::uint8_t* data, std::size_t n, SerialError* err) override;
  // Bytes in the socket's send queue, not yet taken by the server.
  std::size_t OutputQueued() override;
  void Purge(serialcomm::Purge what) override;
  int WaitReadable(int timeoutMs) override;
  int WaitReadableOrWake(int wakeFd, int timeoutMs) override;
  void Close() override;
  // The socket: readable when the server sent anything, line data or not.
  int PollFd() const override { return fd_; }

 private:
  // Reads what the socket holds without waiting; needs mutex_. Negotiation
  // answers and trace lines are only queued here: AfterPump() sends and
  // writes them once the lock is released.
  void PumpLocked();
  void HandleMessage(const telnet::ComPortMessage& m);
  void Note(std::string text) { notes_.push_back(std::move(text)); }  // needs mutex_
  // Writes the queued trace lines, then sends queued answers as far as the
  // socket takes them now; never waits, and leaves the answers to a sender
  // that is busy.
  void AfterPump();
  // Needs sendMutex_. False when the connection failed.
  bool SendAnswersLocked();
  // Needs sendMutex_. Sends the second IAC of an escaped 0xFF that a
  // non-blocking write cut in two: 1 paid (or nothing owed), 0 the socket
  // is full, -1 the connection failed.
  int PayOwedLocked();
  // After a sender let go of sendMutex_: answers queued meanwhile, which
  // the reader left to it, go out now.
  void SendWaitingAnswers();
  bool SendRaw(const telnet::Bytes& bytes, int timeoutMs, int* errorCode);
  // Takes sendMutex_ and waits for room, up to timeoutMs.
  bool SendRawBlocking(const telnet::Bytes& bytes, int timeoutMs, int* errorCode);
  int WaitFor(int wakeFd, int timeoutMs);
  void Trace(const std::string& text) const;

  int fd_ = -1;
  int dataFd_ = -1;  // eventfd: bytes were moved into rx_ by another thread
  bool rfc2217_ = false;
  std::string address_;
  std::string tlsDir_;
  std::unique_ptr<TlsTunnel> tls_;  // TLS entries: fd_ is its plain end

  std::mutex mutex_;        // rx_, decoder_, errors_, state_, notes_
  std::mutex sendMutex_;    // the socket's sending side
  std::mutex answerMutex_;  // answers_; held only for non-blocking sends
  telnet::AnswerQueue answers_;
  bool owedIac_ = false;  // needs sendMutex_
  std::vector<std::string> notes_;
  std::deque<std::uint8_t> rx_;
  telnet::Decoder decoder_;
  unsigned errors_ = 0;
  LineState state_;
  std::atomic<bool> hungUp_{false};
};

}  // namespace serialcomm
