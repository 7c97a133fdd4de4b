/*
 * Carries a serial line over a TCP or TLS socket, as Telnet with Com Port Control or as raw bytes.
 * Open() resolves, connects, adds TLS if asked and, for Telnet, sends the opening negotiation.
 * Received bytes pass through PumpLocked() into rx_, from which Read() serves the caller; the
 * decoder's answers are queued and sent by AfterPump() or by a sender at work. mutex_ guards
 * receiving and sendMutex_ sending; the two are not held together, and answerMutex_ is taken last.
 * A lost connection sets hungUp_, which stays set until the next Open().
 */
#include "net_serial_port.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "line_errors.h"
#include "net_resolve.h"
#include "tls_tunnel.h"

namespace serialcomm {

namespace {

using Clock = std::chrono::steady_clock;
namespace tn = telnet;

// How connects wait. Never destroyed, as the trace's sink: a port may
// open on another thread while the program exits.
struct Hooks {
  std::mutex mutex;
  // Guarded by mutex; while it is empty, WaitOn() uses PollWait().
  ConnectWait connectWait;
};

Hooks& TheHooks() {
  static Hooks* hooks = new Hooks;
  return *hooks;
}

int PollWait(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  // Fixed before the loop, so a poll() interrupted by a signal resumes with the time left instead
  // of starting the full time-out again.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int r = poll(&p, 1, RemainingMs(deadline));
    if (r >= 0 || errno != EINTR) return r;
  }
}

int WaitOn(int fd, short events, int timeoutMs) {
  ConnectWait wait;
  {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Copied so that the hook runs unlocked: it may run an event loop for the whole wait, and a
    // SetConnectWait() call made from inside it would otherwise deadlock.
    wait = h.connectWait;
  }
  return wait ? wait(fd, events, timeoutMs) : PollWait(fd, events, timeoutMs);
}

std::string ParityName(Parity p) {
  switch (p) {
    case Parity::None:
      return "no parity";
    case Parity::Odd:
      return "odd parity";
    case Parity::Even:
      return "even parity";
    case Parity::Mark:
      return "mark parity";
    case Parity::Space:
      return "space parity";
  }
  return "parity ?";
}

std::string StopName(StopBits s) {
  switch (s) {
    case StopBits::One:
      return "1 stop bit";
    case StopBits::OneAndHalf:
      return "1.5 stop bits";
    case StopBits::Two:
      return "2 stop bits";
  }
  return "stop bits ?";
}

std::string Describe(const LineState& s) {
  return std::to_string(s.baud) + " baud, " + std::to_string(s.dataBits) + " data bits, " +
         ParityName(s.parity) + ", " + StopName(s.stopBits);
}

std::uint8_t ParityCode(Parity p) {
  switch (p) {
    case Parity::Odd:
      return tn::kParityOdd;
    case Parity::Even:
      return tn::kParityEven;
    case Parity::Mark:
      return tn::kParityMark;
    case Parity::Space:
      return tn::kParitySpace;
    case Parity::None:
      break;
  }
  return tn::kParityNone;
}

std::uint8_t StopCode(StopBits s) {
  if (s == StopBits::Two) return tn::kStopTwo;
  if (s == StopBits::OneAndHalf) return tn::kStopOneAndHalf;
  return tn::kStopOne;
}

}  // namespace

void SetConnectWait(ConnectWait wait) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.connectWait = std::move(wait);
}

void NetSerialPort::Trace(const std::string& text) const {
  TraceLine(address_ + ": " + text);
}

NetSerialPort::~NetSerialPort() {
  Close();
}

NetSerialPort::NetSerialPort() = default;

bool NetSerialPort::Open(const std::string& address, SerialError* err, int timeoutMs) {
  // Ends an earlier connection first, even if the new address then turns out to be invalid.
  Close();
  NetAddress a;
  if (!ParseNetAddress(address, a)) {
    SetError(err, EINVAL,
             address +
                 ": not a network port (rfc2217://host:port or tcp://host:port, or their TLS "
                 "forms rfc2217+tls:// and tcp+tls://)");
    return false;
  }
  // One deadline covers the name lookup, the connect attempts and the TLS handshake, so a host
  // with several silent addresses does not multiply the time-out.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto timedOut = [&] {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", timeoutMs / 1000.0);
    SetError(err, ETIMEDOUT,
             address + ": no answer within " + seconds + " s (" + std::strerror(ETIMEDOUT) + ")");
    return false;
  };

  const Resolved found = ResolveHost(a.host, a.port, deadline, WaitOn);
  if (found.timedOut) return timedOut();
  if (!found.list) {
    SetError(err, EHOSTUNREACH, address + ": " + found.reason);
    return false;
  }

  int fd = -1;
  int lastError = ETIMEDOUT;
  for (addrinfo* ai = found.list.get(); ai && fd < 0; ai = ai->ai_next) {
    // Non-blocking, so that connect() returns EINPROGRESS and the waiting goes through WaitOn()
    // and its hook.
    int s =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0) {
      lastError = errno;
      continue;
    }
    int r = ::connect(s, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      for (;;) {
        int left = RemainingMs(deadline);
        if (left == 0) break;
        int w = WaitOn(s, POLLOUT, left);
        if (w > 0) {
          int soErr = 0;
          socklen_t len = sizeof soErr;
          // POLLOUT only says that the attempt has ended; SO_ERROR says how. A refused connect
          // yields ECONNREFUSED here, so r becomes -1 and errno carries the reason to the code
          // below.
          getsockopt(s, SOL_SOCKET, SO_ERROR, &soErr, &len);
          r = soErr == 0 ? 0 : -1;
          errno = soErr;
          break;
        }
        if (w < 0 && errno != EINTR) break;
      }
      if (r != 0 && RemainingMs(deadline) == 0) errno = ETIMEDOUT;
    }
    if (r == 0) {
      fd = s;
    } else {
      // Saved before close(), which may change errno.
      lastError = errno;
      ::close(s);
      // The deadline is shared, so after a time-out the remaining addresses are not tried; after
      // another error the next one gets its turn.
      if (lastError == ETIMEDOUT) break;
    }
  }
  if (fd < 0) {
    if (lastError == ETIMEDOUT || lastError == EINPROGRESS) return timedOut();
    SetError(err, lastError, address + ": " + std::strerror(lastError));
    return false;
  }

  int one = 1;
  // Sends small pieces at once instead of holding them until earlier data is acknowledged; typed
  // characters and line setting commands are a few bytes each.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A server that vanishes without closing (power, network) is noticed in
  // about half a minute instead of never.
  int idle = 10, interval = 5, count = 3;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  // These values are in seconds: 10 of silence, then 3 unanswered probes 5 apart, so 10 + 3 * 5 =
  // 25 until the connection counts as dead.
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);

  std::unique_ptr<TlsTunnel> tls;
  if (a.tls) {
    // Nothing of ours is sent before the server and its certificate passed.
    int code = 0;
    std::string reason;
    tls = TlsTunnel::Connect(fd, a, tlsDir_, deadline, WaitOn, code, reason);
    if (!tls) {
      if (code == ETIMEDOUT) return timedOut();
      SetError(err, code, address + ": " + reason);
      return false;
    }
    // From here on fd is the tunnel's plain end, which the tunnel closes; that is why the error
    // path below and Close() call close() only without a tunnel.
    fd = tls->PlainFd();
  }

  int dataFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (dataFd < 0) {
    // Saved before close() below can overwrite it.
    int e = errno;
    if (!tls) ::close(fd);
    SetError(err, e, address + ": " + std::strerror(e));
    return false;
  }

  // The members change only now, when just the opening bytes can still fail. What an earlier
  // connection left is reset as well: a half-decoded Telnet sequence, a waiting answer or an owed
  // byte would corrupt the new stream.
  fd_ = fd;
  dataFd_ = dataFd;
  tls_ = std::move(tls);
  rfc2217_ = a.rfc2217;
  address_ = address;
  hungUp_ = false;
  errors_ = 0;
  rx_.clear();
  decoder_ = telnet::Decoder();
  {
    std::lock_guard<std::mutex> lock(answerMutex_);
    answers_.Clear();
  }
  owedIac_ = false;
  state_ = LineState{};

  if (rfc2217_) {
    tn::Bytes hello = decoder_.Opening();
    // Asks the server to report overruns, parity and framing errors and breaks, which
    // HandleMessage() collects in errors_. The zero mask in the next command asks for no modem
    // state messages, as HandleMessage() has no use for them.
    tn::AppendComPort(tn::kSetLineStateMask,
                      {tn::kLineStateOverrun | tn::kLineStateParity | tn::kLineStateFraming |
                       tn::kLineStateBreak},
                      hello);
    tn::AppendComPort(tn::kSetModemStateMask, {0}, hello);
    int e = 0;
    // The extra second leaves time to send even when connecting has used up the deadline.
    if (!SendRaw(hello, RemainingMs(deadline) + 1000, &e)) {
      Close();
      SetError(err, e, address + ": " + std::strerror(e));
      return false;
    }
    Trace("connected; line settings follow with each change and are taken as applied");
  } else {
    Trace("connected (raw TCP: the line settings are fixed at the server)");
  }
  if (tls_) Trace(tls_->Description());
  return true;
}

bool NetSerialPort::GetLineState(LineState& out, SerialError* err) {
  if (fd_ < 0) {
    SetError(err, EBADF);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  out = state_;
  return true;
}

bool NetSerialPort::SetLineState(const LineState& state, SerialError* err) {
  if (!AcceptLineState(fd_ >= 0, state, err)) return false;
  if (!rfc2217_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = state;
    }
    Trace(Describe(state) + " not sent: a raw TCP port keeps the server's settings");
    return true;
  }
  // The four commands share one buffer, so one SendRaw() call carries them and no negotiation
  // answer gets in between. The baud rate travels as four bytes, high byte first: 9600 is 00 00 25
  // 80.
  tn::Bytes out;
  tn::AppendComPort(tn::kSetBaudRate, tn::BigEndian32(static_cast<std::uint32_t>(state.baud)), out);
  tn::AppendComPort(tn::kSetDataSize, {static_cast<std::uint8_t>(state.dataBits)}, out);
  tn::AppendComPort(tn::kSetParity, {ParityCode(state.parity)}, out);
  tn::AppendComPort(tn::kSetStopSize, {StopCode(state.stopBits)}, out);
  int e = 0;
  if (!SendRaw(out, 10000, &e)) {
    SetError(err, e);
    return false;
  }
  {
    // Stored only after the send succeeded, so after a failure GetLineState() still returns the
    // previous settings.
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
  }
  Trace("sent " + Describe(state) + "; taken as applied (the server's answer is not waited for)");
  return true;
}

void NetSerialPort::HandleMessage(const tn::ComPortMessage& m) {
  if (m.command < tn::kServerReply) return;  // a client's command: not for us
  const std::uint8_t what = static_cast<std::uint8_t>(m.command - tn::kServerReply);
  // The first value byte, or -1 for a message without a value, which the cases below then ignore.
  const int v = m.value.empty() ? -1 : m.value[0];
  switch (what) {
    case tn::kNotifyLineState:
      if (v < 0) break;
      // Flags gather here until Status() hands them over, so two errors of the same kind between
      // two calls show up as one.
      if (v & tn::kLineStateOverrun) errors_ |= kLineOverrun;
      if (v & tn::kLineStateParity) errors_ |= kLineParity;
      if (v & tn::kLineStateFraming) errors_ |= kLineFraming;
      if (v & tn::kLineStateBreak) errors_ |= kLineBreak;
      break;
    case tn::kSetBaudRate:
      if (m.value.size() == 4) {
        Note("server confirms " + std::to_string(tn::ReadBigEndian32(m.value)) + " baud");
      }
      break;
    case tn::kSetDataSize:
      if (v >= 0) Note("server confirms " + std::to_string(v) + " data bits");
      break;
    case tn::kSetParity:
      if (v >= 0) Note("server confirms parity code " + std::to_string(v));
      break;
    case tn::kSetStopSize:
      if (v >= 0) Note("server confirms stop-size code " + std::to_string(v));
      break;
    default:
      break;
  }
}

void NetSerialPort::PumpLocked() {
  if (fd_ < 0 || hungUp_) return;
  std::uint8_t buf[4096];
  bool moved = false;
  // Bounded, so a flood cannot keep the caller here for ever.
  for (int round = 0; round < 64; ++round) {
    // Decoding never makes more line bytes than it reads, so rx_ stays
    // within its bound.
    const std::size_t room = kMaxReceived - std::min(rx_.size(), kMaxReceived);
    if (room == 0) break;
    // With 65000 bytes held, room is 65536 - 65000 = 536, so at most 536 are read although buf has
    // space for 4096.
    ssize_t r = ::recv(fd_, buf, std::min(room, sizeof buf), MSG_DONTWAIT);
    if (r > 0) {
      const auto n = static_cast<std::size_t>(r);
      if (!rfc2217_) {
        rx_.insert(rx_.end(), buf, buf + n);
        moved = true;
        continue;
      }
      tn::Decoded d;
      decoder_.Feed(buf, n, d);
      // Empty when the bytes read were all Telnet commands; then no reader is woken.
      if (!d.data.empty()) {
        rx_.insert(rx_.end(), d.data.begin(), d.data.end());
        moved = true;
      }
      for (const auto& m : d.messages) HandleMessage(m);
      if (d.answer.empty()) continue;
      bool queued;
      {
        std::lock_guard<std::mutex> lock(answerMutex_);
        // The queue has its own mutex because a sender may be taking answers from it at this
        // moment, holding sendMutex_ but not mutex_.
        queued = answers_.Push(d.answer);
      }
      if (!queued) {
        // It keeps asking and never reads what we answer: as good as gone.
        hungUp_ = true;
        Note("the server does not read our answers to its negotiation (" +
             std::to_string(tn::AnswerQueue::kMaxBytes) + " bytes waiting); taken as gone");
      }
      // The answers go out before more is read, once the lock is released.
      break;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream or a reset: the server or its device went away.
    hungUp_ = true;
    Note(r == 0 ? "the server closed the connection"
                : std::string("connection failed: ") + std::strerror(errno));
    break;
  }
  if (moved && dataFd_ >= 0) {
    // Wakes a WaitFor() on another thread: the bytes have left the socket, so polling fd_ alone
    // would sleep through them.
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(dataFd_, &one, sizeof one);
  }
}

// Call this without mutex_, which it takes itself. The notes are swapped out first and written
// unlocked, so a slow trace does not hold up other readers.
void NetSerialPort::AfterPump() {
  std::vector<std::string> notes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notes.swap(notes_);
  }
  for (const auto& text : notes) Trace(text);
  std::unique_lock<std::mutex> lock(sendMutex_, std::try_to_lock);
  // A sender at work sends them itself, in one piece with its own bytes.
  if (!lock.owns_lock()) return;
  if (!SendAnswersLocked()) Trace("connection failed while answering the server");
}

// WriteSome() may have sent only the first half of an escaped FF FF. The server would then take
// whatever byte comes next as a Telnet command, so each sending path calls this before it sends
// anything else.
int NetSerialPort::PayOwedLocked() {
  while (owedIac_ && fd_ >= 0) {
    const std::uint8_t iac = tn::kIAC;
    ssize_t w = ::send(fd_, &iac, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w == 1) {
      owedIac_ = false;
      break;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    hungUp_ = true;
    return -1;
  }
  return 1;
}

bool NetSerialPort::SendAnswersLocked() {
  const int paid = PayOwedLocked();
  if (paid <= 0) return paid == 0;  // answers wait behind the data byte
  std::lock_guard<std::mutex> lock(answerMutex_);
  // Runs until the queue is empty or the socket is full. Sent() is told how much of the front
  // answer went out, so a later call continues with the rest of it. A full socket counts as
  // success, since the answers just stay queued.
  while (!answers_.empty() && fd_ >= 0) {
    ssize_t w = ::send(fd_, answers_.front(), answers_.frontSize(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      answers_.Sent(static_cast<std::size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    hungUp_ = true;
    return false;
  }
  return true;
}

void NetSerialPort::SendWaitingAnswers() {
  {
    std::lock_guard<std::mutex> lock(answerMutex_);
    if (answers_.empty()) return;
  }
  // A sender that holds the lock now checks again when it lets go.
  std::unique_lock<std::mutex> lock(sendMutex_, std::try_to_lock);
  if (lock.owns_lock() && !SendAnswersLocked())
    Trace("connection failed while answering the server");
}

bool NetSerialPort::SendRaw(const tn::Bytes& bytes, int timeoutMs, int* errorCode) {
  const bool sent = SendRawBlocking(bytes, timeoutMs, errorCode);
  // SendRawBlocking() has released sendMutex_ by now, which SendWaitingAnswers() has to lock for
  // itself.
  SendWaitingAnswers();
  return sent;
}

bool NetSerialPort::SendRawBlocking(const tn::Bytes& bytes, int timeoutMs, int* errorCode) {
  // Held for the whole send, waits included, so that bytes of two writers do not mix. Meanwhile
  // WriteSome() returns 0, AfterPump() leaves its answers in the queue and OutputQueued() blocks.
  std::lock_guard<std::mutex> lock(sendMutex_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  for (;;) {
    if (fd_ < 0) {
      *errorCode = EBADF;
      return false;
    }
    // Queued answers go first; one that went out in part is finished
    // before any of our bytes, and ours are whole before the next answer.
    // A data byte owed by a cut write goes before either.
    bool answerCut = false;
    const int paid = PayOwedLocked();
    if (paid < 0) {
      *errorCode = EIO;
      return false;
    }
    if (paid == 0) {
      answerCut = true;  // wait for room, as for a cut answer
    } else if (done == 0 || done == bytes.size()) {
      if (!SendAnswersLocked()) {
        *errorCode = EIO;
        return false;
      }
      std::lock_guard<std::mutex> answerLock(answerMutex_);
      // Only an answer already begun holds our bytes back; one not yet started may stay queued
      // while they go. Once all of ours are out, the loop still goes on until a cut answer is
      // complete.
      answerCut = answers_.Cut();
    }
    if (!answerCut) {
      if (done == bytes.size()) return true;
      ssize_t w =
          ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        // Reset or broken pipe: as a local device that was pulled out.
        hungUp_ = true;
        *errorCode = EIO;
        return false;
      }
    }
    // The reader may find meanwhile that the server is gone.
    if (hungUp_) {
      *errorCode = EIO;
      return false;
    }
    int left = RemainingMs(deadline);
    if (left == 0) {
      *errorCode = ETIMEDOUT;
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    // Sleeps at most 100 ms at a time, so that a hungUp_ set by a reader is noticed soon, not only
    // at the deadline.
    int r = poll(&p, 1, std::min(left, 100));
    if (r > 0 && (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT)) {
      hungUp_ = true;
      *errorCode = EIO;
      return false;
    }
  }
}

PortStatus NetSerialPort::Status() {
  PortStatus st;
  if (fd_ < 0) return st;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    PumpLocked();
    st.waiting = rx_.size();
    st.errors = errors_;
    // Each error is reported once: the call that returns the flags also clears them.
    errors_ = 0;
  }
  AfterPump();
  // Read after AfterPump(), so a connection that failed while answering is included. A hangup can
  // come together with waiting bytes, which Read() still delivers.
  if (hungUp_) st.errors |= kLineHangup;
  return st;
}

std::size_t NetSerialPort::Read(std::uint8_t* buf, std::size_t k) {
  if (fd_ < 0) return 0;
  std::size_t n;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reads the socket only when rx_ cannot fill the request. Nothing waits here, so the result
    // may be shorter than k or zero; bytes already held are handed out even after a hangup.
    if (rx_.size() < k) PumpLocked();
    n = std::min(k, rx_.size());
    std::copy_n(rx_.begin(), n, buf);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  AfterPump();
  return n;
}

bool NetSerialPort::Write(const std::uint8_t* data, std::size_t n, SerialError* err) {
  if (fd_ < 0) {
    SetError(err, EBADF);
    return false;
  }
  if (hungUp_) {
    SetError(err, EIO);
    return false;
  }
  int e = 0;
  bool ok;
  if (rfc2217_) {
    tn::Bytes out;
    // Leaves space for some doubled 0xFF bytes: n = 1600 reserves 1701, enough for 101 of them
    // before the buffer has to grow.
    out.reserve(n + n / 16 + 1);
    tn::AppendEscaped(data, n, out);
    // The time allowed grows by 1 ms per byte on top of 10 s, so 5000 bytes may take up to 15 s.
    ok = SendRaw(out, 10000 + static_cast<int>(n), &e);
  } else {
    ok = SendRaw(tn::Bytes(data, data + n), 10000 + static_cast<int>(n), &e);
  }
  if (!ok) SetError(err, e);
  return ok;
}

long NetSerialPort::WriteSome(const std::uint8_t* data, std::size_t n, SerialError* err) {
  if (fd_ < 0 || hungUp_) {
    const int e = fd_ < 0 ? EBADF : EIO;
    SetError(err, e);
    return -1;
  }
  long took = 0;
  {
    std::unique_lock<std::mutex> lock(sendMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return 0;  // another sender: room later
    bool clear = SendAnswersLocked();
    if (clear) {
      std::lock_guard<std::mutex> answerLock(answerMutex_);
      // New line bytes may start only when no answer and no owed byte is waiting, as they would
      // otherwise land in the middle of a Telnet sequence. If something waits, the call returns 0.
      clear = answers_.empty() && !owedIac_;
    } else {
      SetError(err, EIO);
      return -1;
    }
    if (clear && n > 0) {
      // Escaped a piece at a time, so that what went out maps back to the
      // caller's bytes; a doubled 0xFF cut in two owes its second half.
      const std::size_t m = rfc2217_ ? std::min<std::size_t>(n, 4096) : n;
      tn::Bytes escaped;
      const std::uint8_t* out = data;
      std::size_t outSize = m;
      if (rfc2217_) {
        escaped.reserve(m + m / 16 + 1);
        tn::AppendEscaped(data, m, escaped);
        out = escaped.data();
        outSize = escaped.size();
      }
      ssize_t w;
      do {
        w = ::send(fd_, out, outSize, MSG_NOSIGNAL | MSG_DONTWAIT);
      } while (w < 0 && errno == EINTR);
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        hungUp_ = true;
        SetError(err, EIO);
        return -1;
      }
      if (w > 0 && !rfc2217_) took = w;
      if (w > 0 && rfc2217_) {
        // Counts the caller's bytes that the w escaped ones stand for. For 41 FF 42, sent as 41 FF
        // FF 42, w = 2 moves at to 1 and then 3, so took is 2 and, as 3 > 2, one FF is owed. With
        // w = 3, took is also 2 but nothing is owed.
        std::size_t at = 0;
        for (std::size_t i = 0; i < m && at < static_cast<std::size_t>(w); ++i) {
          at += data[i] == tn::kIAC ? 2 : 1;
          ++took;
        }
        owedIac_ = at > static_cast<std::size_t>(w);
      }
    }
  }
  // Outside the block above, because SendWaitingAnswers() locks sendMutex_ itself.
  SendWaitingAnswers();
  return took;
}

std::size_t NetSerialPort::OutputQueued() {
  if (fd_ < 0) return 0;
  int queued = 0;
  // If the query fails, the queue counts as empty.
  if (::ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  std::lock_guard<std::mutex> lock(sendMutex_);
  // The owed byte counts as queued because WriteSome() has already reported its 0xFF as taken.
  return static_cast<std::size_t>(queued) + (owedIac_ ? 1 : 0);
}

void NetSerialPort::Purge(serialcomm::Purge what) {
  if (fd_ < 0) return;
  if (what != serialcomm::Purge::Transmit) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Moves what the socket already holds into rx_ first, so that clear() drops it too; line
      // errors and negotiation found on the way are still handled.
      PumpLocked();
      rx_.clear();
    }
    AfterPump();
  }
  // A raw connection has no command for this, so only the bytes received here were dropped.
  if (!rfc2217_ || hungUp_) return;
  const std::uint8_t code = what == serialcomm::Purge::Receive    ? tn::kPurgeReceive
                            : what == serialcomm::Purge::Transmit ? tn::kPurgeTransmit
                                                                  : tn::kPurgeBoth;
  tn::Bytes out;
  tn::AppendComPort(tn::kPurgeData, {code}, out);
  int e = 0;
  // The result is ignored, as Purge() has no way to report it; the call waits a second at most for
  // room.
  SendRaw(out, 1000, &e);
}

// Returns 1 when line bytes are ready, 0 at the time-out, 2 when wakeFd became readable and -1 on
// a closed or failed connection. A negative timeoutMs waits without limit, and deadline then has
// no effect.
int NetSerialPort::WaitFor(int wakeFd, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (fd_ < 0) return -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!rx_.empty()) return 1;
      if (hungUp_) return -1;
    }
    pollfd p[3] = {{fd_, POLLIN, 0}, {dataFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    nfds_t count = wakeFd >= 0 ? 3 : 2;
    int r = poll(p, count, timeoutMs < 0 ? -1 : RemainingMs(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A wake-up goes before input that arrived in the same poll(), but bytes found in rx_ at the
    // top of the loop go before both. wakeFd is not read here, so until the caller drains it the
    // next wait ends at once too.
    if (count == 3 && (p[2].revents & POLLIN)) return 2;
    if (p[1].revents & POLLIN) {
      std::uint64_t v;
      // Resets the counter. The signal may be an old one, even from this thread's own pump, whose
      // bytes were read long ago; so it proves nothing, and the loop looks at rx_ again.
      [[maybe_unused]] auto rd = ::read(dataFd_, &v, sizeof v);
    }
    if (p[0].revents) {
      int result = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        PumpLocked();
        // Stays 0 when only Telnet traffic came in; the wait then goes on with the time that is
        // left.
        result = !rx_.empty() ? 1 : hungUp_ ? -1 : 0;
      }
      AfterPump();
      if (result != 0) return result;
    }
    if (r == 0 || (timeoutMs >= 0 && RemainingMs(deadline) == 0)) {
      // A last look under the lock finds bytes that another thread moved into rx_ just as the time
      // ran out.
      std::lock_guard<std::mutex> lock(mutex_);
      return rx_.empty() ? 0 : 1;
    }
  }
}

int NetSerialPort::WaitReadable(int timeoutMs) {
  return WaitFor(-1, timeoutMs);
}

int NetSerialPort::WaitReadableOrWake(int wakeFd, int timeoutMs) {
  return WaitFor(wakeFd, timeoutMs);
}

// Calling this again does nothing, since both descriptors are -1 by then; Open() and the
// destructor rely on that. What is left in rx_ stays until the next Open(), but Read() returns 0
// while fd_ is negative.
void NetSerialPort::Close() {
  if (fd_ >= 0) {
    if (!tls_) ::close(fd_);
    fd_ = -1;
    tls_.reset();  // ends the TLS session and closes its sockets
    Trace("closed");
  }
  if (dataFd_ >= 0) {
    ::close(dataFd_);
    dataFd_ = -1;
  }
}

}  // namespace serialcomm
