/*
 * Turns a host and port into a list of stream socket addresses by a deadline. A numeric host is
 * answered on the caller's thread; a name goes to a detached thread that shares a mutex-guarded
 * Lookup with the caller. The thread stores its outcome, then signals an eventfd on which the
 * caller waits. A caller that gives up marks the Lookup abandoned, and the thread then frees its
 * own result.
 */
#include "net_resolve.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "line_errors.h"

namespace serialcomm {

namespace {

// Shared by the caller and the lookup's thread, which may outlive the wait.
struct Lookup {
  std::mutex mutex;
  bool abandoned = false;
  bool done = false;
  int rc = 0;
  int sysErrno = 0;  // errno of an EAI_SYSTEM, taken on the lookup's thread
  addrinfo* result = nullptr;
  int doneFd = -1;
  ~Lookup() {
    if (result) freeaddrinfo(result);
    if (doneFd >= 0) ::close(doneFd);
  }
};

Resolved Failed(int rc, int sysErrno, bool timedOut) {
  Resolved r;
  r.timedOut = timedOut;
  r.reason = rc == EAI_SYSTEM ? std::strerror(sysErrno) : gai_strerror(rc);
  return r;
}

}  // namespace

void AddrInfoFree::operator()(addrinfo* list) const {
  if (list) freeaddrinfo(list);
}

Resolved ResolveHost(const std::string& host, int port,
                     std::chrono::steady_clock::time_point deadline, const ResolveWait& wait,
                     NameLookup lookup) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  const std::string service = std::to_string(port);
  addrinfo* numeric = nullptr;
  // AI_NUMERICHOST makes this call parse the text without asking a name server, so it does not
  // hold the caller; a name fails here and falls through.
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &numeric) == 0) {
    return Resolved{AddrInfoList(numeric), false, {}};
  }

  if (!lookup) {
    lookup = [](const std::string& h, const std::string& s, const addrinfo& how, addrinfo** out) {
      return getaddrinfo(h.c_str(), s.c_str(), &how, out);
    };
  }
  auto state = std::make_shared<Lookup>();
  state->doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->doneFd < 0) return Failed(EAI_SYSTEM, errno, false);
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  try {
    std::thread([state, lookup = std::move(lookup), host, service, hints] {
      addrinfo* res = nullptr;
      errno = 0;
      const int rc = lookup(host, service, hints, &res);
      // Copied before the lock or freeaddrinfo() can change it.
      const int sysErrno = errno;
      std::lock_guard<std::mutex> lock(state->mutex);
      state->rc = rc;
      state->sysErrno = sysErrno;
      state->done = true;
      if (state->abandoned) {
        if (res) freeaddrinfo(res);
      } else {
        state->result = res;
      }
      // Written after done is set, and the eventfd stays readable, so a signal that comes before
      // the caller waits is not lost.
      std::uint64_t one = 1;
      [[maybe_unused]] auto w = ::write(state->doneFd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error& e) {
    return Failed(EAI_SYSTEM, e.code().value(), false);
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // Tested before the deadline, so a finished lookup is used even when time has just run out.
      if (state->done) {
        if (state->rc != 0 || !state->result) {
          return Failed(state->rc, state->sysErrno,
                        state->rc == EAI_AGAIN && RemainingMs(deadline) == 0);
        }
        Resolved found{AddrInfoList(state->result), false, {}};
        // The list belongs to found now; without this, ~Lookup would free it a second time.
        state->result = nullptr;
        return found;
      }
      if (RemainingMs(deadline) == 0) {
        state->abandoned = true;
        return Failed(EAI_AGAIN, 0, true);
      }
    }
    if (wait) {
      wait(state->doneFd, POLLIN, RemainingMs(deadline));
    } else {
      pollfd p{state->doneFd, POLLIN, 0};
      poll(&p, 1, RemainingMs(deadline));
    }
  }
}

}  // namespace serialcomm
