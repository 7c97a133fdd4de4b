#include "serial_comm.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

#include "line_errors.h"
#include "net_serial_port.h"
#include "trace.h"

namespace serialcomm {

using Clock = std::chrono::steady_clock;

struct SerialComm::Buffer {
  std::mutex mutex;
  std::deque<std::uint8_t> bytes;
  std::atomic<bool> lineFailed{false};
  std::atomic<std::uint64_t> dropped{0};

  // Needs mutex. Appends what fits; returns how much did not.
  std::size_t AppendLocked(const std::uint8_t* data, std::size_t n) {
    const std::size_t room = kMaxBuffered - std::min(bytes.size(), kMaxBuffered);
    const std::size_t keep = std::min(n, room);
    bytes.insert(bytes.end(), data, data + keep);
    return n - keep;
  }
};

struct SerialComm::Session {
  // Guarded by Buffer::mutex: the watcher appends only while it is set, so
  // once Close has cleared it the buffer is never touched again.
  bool running = true;
  int wakeFd = -1;
  // Set with the wake: a read going on in a flood stops at the next chunk.
  std::atomic<bool> stopping{false};

  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  bool closeLineOnExit = false;  // Close gave up waiting

  std::mutex notifyMutex;
  Notify notify;

  ~Session() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

SerialComm::SerialComm() : SerialComm(Timing{}) {}

SerialComm::SerialComm(Timing timing) : timing_(timing), buf_(std::make_shared<Buffer>()) {}

SerialComm::~SerialComm() {
  Close(500);
}

void SerialComm::SetNotify(Notify notify) {
  notify_ = std::move(notify);
}

bool SerialComm::Open(int portNumber, std::unique_ptr<SerialLine> line, bool watch,
                      SerialError* err) {
  if (line_) Close(500);
  if (!line || !line->IsOpen()) {
    SetError(err, EBADF);
    return false;
  }
  port_ = portNumber;
  line_ = std::shared_ptr<SerialLine>(std::move(line));
  line_->Purge(Purge::Both);
  buf_->lineFailed = false;
  buf_->dropped = 0;
  if (!watch) return true;

  auto session = std::make_shared<Session>();
  session->notify = notify_;
  session->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int failure = session->wakeFd < 0 ? errno : 0;
  if (!failure) {
    try {
      watcher_ = std::thread(WatchLoop, timing_, port_, line_, buf_, session);
    } catch (const std::system_error& e) {
      failure = e.code().value() ? e.code().value() : EAGAIN;
    }
  }
  if (failure) {
    line_->Close();
    line_.reset();
    SetError(err, failure);
    return false;
  }
  session_ = std::move(session);
  return true;
}

void SerialComm::Close(int waitMs) {
  if (!line_) return;
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  bool ended = true;
  if (session_) {
    {
      std::lock_guard<std::mutex> lock(buf_->mutex);
      session_->running = false;
    }
    session_->stopping = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(session_->wakeFd, &one, sizeof one);
    {
      std::unique_lock<std::mutex> lock(session_->doneMutex);
      ended = session_->doneCv.wait_until(lock, deadline, [&] { return session_->done; });
      if (!ended) session_->closeLineOnExit = true;
    }
    if (ended) {
      watcher_.join();
    } else {
      // Still inside the callback: cut it off before the owner can go away.
      // A callback only posts, so this is short; past the wait it is waited
      // for all the same, as the owner may go away right after Close.
      auto giveUp = deadline + std::chrono::milliseconds(20);
      while (!session_->notifyMutex.try_lock()) {
        if (Clock::now() >= giveUp) {
          session_->notifyMutex.lock();
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      session_->notify = nullptr;
      session_->notifyMutex.unlock();
      watcher_.detach();
    }
    session_.reset();
  }
  if (ended) {
    line_->Purge(Purge::Both);
    line_->Close();
  }
  line_.reset();
}

bool SerialComm::IsOpen() const {
  return line_ && line_->IsOpen();
}

bool SerialComm::GetLineState(LineState& out, SerialError* err) {
  if (!IsOpen()) {
    SetError(err, EBADF);
    return false;
  }
  return line_->GetLineState(out, err);
}

bool SerialComm::SetLineState(const LineState& state, SerialError* err) {
  if (!IsOpen()) {
    SetError(err, EBADF);
    return false;
  }
  return line_->SetLineState(state, err);
}

bool SerialComm::Write(const std::uint8_t* data, std::size_t n, SerialError* err) {
  if (!IsOpen()) {
    SetError(err, EBADF);
    return false;
  }
  // Errors only: the received bytes belong to the watcher.
  if (line_->TakeLineErrors() & ~static_cast<unsigned>(kLineHangup)) {
    line_->Purge(Purge::Transmit);
  }
  return line_->Write(data, n, err);
}

std::size_t SerialComm::Take(std::uint8_t* dst, std::size_t max) {
  std::lock_guard<std::mutex> lock(buf_->mutex);
  std::size_t n = std::min(max, buf_->bytes.size());
  std::copy_n(buf_->bytes.begin(), n, dst);
  buf_->bytes.erase(buf_->bytes.begin(), buf_->bytes.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::size_t SerialComm::BufferedSize() const {
  std::lock_guard<std::mutex> lock(buf_->mutex);
  return buf_->bytes.size();
}

std::size_t SerialComm::Pump() {
  if (!IsOpen() || session_) return 0;
  std::uint8_t chunk[4096];
  std::size_t moved = 0;
  for (;;) {
    // What does not fit stays on the line.
    std::size_t room;
    {
      std::lock_guard<std::mutex> lock(buf_->mutex);
      room = kMaxBuffered - std::min(buf_->bytes.size(), kMaxBuffered);
    }
    if (room == 0) break;
    std::size_t n = line_->Read(chunk, std::min(room, sizeof chunk));
    if (n == 0) break;
    std::lock_guard<std::mutex> lock(buf_->mutex);
    buf_->bytes.insert(buf_->bytes.end(), chunk, chunk + n);
    moved += n;
  }
  if (line_->WaitReadable(0) < 0) buf_->lineFailed = true;
  return moved;
}

bool SerialComm::LineFailed() const {
  return buf_->lineFailed.load();
}

std::uint64_t SerialComm::DroppedBytes() const {
  return buf_->dropped.load();
}

void SerialComm::WatchLoop(Timing timing, int port, std::shared_ptr<SerialLine> line,
                           std::shared_ptr<Buffer> buf, std::shared_ptr<Session> session) {
  std::vector<std::uint8_t> burst;
  burst.reserve(kMaxBurst);
  std::size_t dropped = 0;
  std::uint8_t chunk[4096];
  Clock::time_point end;
  // Reads what is waiting until the burst's time is up: a line that never
  // falls silent must not keep one burst going. Bytes past the burst's
  // bound are read all the same, so the line stays current, and dropped.
  // False when nothing was there.
  auto readWaiting = [&] {
    bool any = false;
    do {
      const std::size_t n = line->Read(chunk, sizeof chunk);
      if (n == 0) break;
      const std::size_t keep = std::min(n, kMaxBurst - burst.size());
      burst.insert(burst.end(), chunk, chunk + keep);
      dropped += n - keep;
      any = true;
    } while (Clock::now() < end && !session->stopping);
    return any;
  };

  bool stop = false;
  bool failed = false;
  while (!stop && !failed) {
    int r = line->WaitReadableOrWake(session->wakeFd, -1);
    if (r == 2) break;
    if (r < 0) {
      failed = true;
    } else if (r == 1) {
      // The burst is gathered here, without the buffer's lock, so the owner
      // never waits for it.
      end = Clock::now() + std::chrono::milliseconds(timing.burstMs);
      if (!readWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (;;) {
        const int left = RemainingMs(end);
        if (left <= 0) break;
        r = line->WaitReadableOrWake(session->wakeFd, std::min(timing.silenceMs, left));
        if (r == 0) break;
        if (r == 2) {
          stop = true;
          break;
        }
        if (r < 0) {
          failed = true;
          break;
        }
        readWaiting();
      }
    }
    if (stop || (burst.empty() && !failed)) continue;

    bool post;
    {
      std::lock_guard<std::mutex> lock(buf->mutex);
      post = session->running;
      if (post) {
        dropped += buf->AppendLocked(burst.data(), burst.size());
        if (failed) buf->lineFailed = true;
      }
    }
    if (post && dropped > 0) {
      buf->dropped += dropped;
      TraceLine("COM" + std::to_string(port) + ": " + std::to_string(dropped) +
                " received bytes dropped (a burst keeps " + std::to_string(kMaxBurst) +
                ", the receive buffer " + std::to_string(kMaxBuffered) + "; " +
                std::to_string(buf->dropped.load()) + " since the port was opened)");
    }
    dropped = 0;
    burst.clear();
    if (post) {
      std::lock_guard<std::mutex> lock(session->notifyMutex);
      if (session->notify) session->notify(port);
    }
  }

  bool closeLine;
  {
    std::lock_guard<std::mutex> lock(session->doneMutex);
    session->done = true;
    closeLine = session->closeLineOnExit;
  }
  session->doneCv.notify_all();
  if (closeLine) {
    line->Purge(Purge::Both);
    line->Close();
  }
}

}  // namespace serialcomm
