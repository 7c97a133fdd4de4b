// Finding a network port's host: numeric addresses at once, names through a
// lookup on its own thread that the caller waits for through the hook, the
// lookup's failures in words, and a lookup that outlives the deadline.
#include "net_resolve.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace serialcomm;

namespace {

using Clock = std::chrono::steady_clock;

// Added to the current time by the tests that must not run into the deadline, so a timedOut result
// there cannot come from the clock. The last test passes the bare current time instead.
const auto kFar = std::chrono::seconds(60);

// Stands in as the wait hook. It hands back poll's own result: 1 when fd is ready, 0 when
// timeoutMs runs out, -1 on failure.
int PollOnce(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, timeoutMs);
}

// Answers every name with 127.0.0.1, as a resolver would.
int Loopback(const std::string&, const std::string& service, const addrinfo& hints,
             addrinfo** out) {
  // The hints are const, so the flag goes into a copy. AI_NUMERICHOST keeps getaddrinfo from
  // asking any name service, so the tests need no network.
  addrinfo numeric = hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  return getaddrinfo("127.0.0.1", service.c_str(), &numeric, out);
}

// Reads every family other than AF_INET as IPv6, so pass only those two. The port is stored in
// network byte order: 2217 is 0x08A9 and lies in memory as 08 A9 until ntohs turns it round.
int PortOf(const addrinfo* ai) {
  if (ai->ai_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_port);
}

struct NumericCase {
  const char* host;
  int family;
};

TEST(NetResolve, NumericHostsNeedNeitherTheLookupNorAWait) {
  const NumericCase cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}, {"10.1.2.3", AF_INET}};
  for (const NumericCase& c : cases) {
    bool looked = false, waited = false;
    const Resolved r = ResolveHost(
        c.host, 2217, Clock::now() + kFar,
        [&](int, short, int) {
          waited = true;
          return 0;
        },
        [&](const std::string&, const std::string&, const addrinfo&, addrinfo**) {
          looked = true;
          return EAI_FAIL;
        });
    // An assertion that stops the test, because the checks below dereference the list.
    ASSERT_TRUE(r.list) << c.host << ": " << r.reason;
    EXPECT_EQ(r.list->ai_family, c.family) << c.host;
    EXPECT_EQ(r.list->ai_socktype, SOCK_STREAM) << c.host;
    EXPECT_EQ(PortOf(r.list.get()), 2217) << c.host;
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(looked) << c.host;
    EXPECT_FALSE(waited) << c.host;
  }
}

TEST(NetResolve, ANameIsLookedUpOnAnotherThreadWhileTheCallerWaitsThroughTheHook) {
  const auto caller = std::this_thread::get_id();
  std::promise<void> waiting;
  // The lookup captures this by value, so it waits on its own copy of the handle rather than on a
  // local of the test.
  std::shared_future<void> started = waiting.get_future().share();
  std::atomic<bool> otherThread{false};
  std::atomic<int> waits{0};
  bool released = false;

  const Resolved r = ResolveHost(
      "radio.example", 7000, Clock::now() + kFar,
      [&](int fd, short events, int timeoutMs) {
        // The lookup may answer only once the caller is in the hook.
        if (!released) {
          // The hook may run several times, but a promise can be fulfilled only once: a second
          // set_value would throw.
          released = true;
          waiting.set_value();
        }
        ++waits;
        return PollOnce(fd, events, timeoutMs);
      },
      [&, started](const std::string& host, const std::string& service, const addrinfo& hints,
                   addrinfo** out) {
        otherThread = std::this_thread::get_id() != caller;
        // Blocks until the hook has run. A ResolveHost that waited for the lookup without going
        // through the hook would never get past this point.
        started.wait();
        EXPECT_EQ(host, "radio.example");
        EXPECT_EQ(hints.ai_socktype, SOCK_STREAM);
        return Loopback(host, service, hints, out);
      });
  ASSERT_TRUE(r.list) << r.reason;
  EXPECT_EQ(PortOf(r.list.get()), 7000);
  EXPECT_TRUE(otherThread.load());
  EXPECT_GE(waits.load(), 1);
  EXPECT_FALSE(r.timedOut);
}

// The fake lookup returns rc after storing sysErrno in errno. The expected text is held as a
// string because strerror may reuse its buffer on a later call.
struct FailureCase {
  const char* name;
  int rc;
  int sysErrno;
  std::string reason;
};

TEST(NetResolve, AFailedLookupSaysWhy) {
  const FailureCase cases[] = {
      {"unknown name", EAI_NONAME, 0, gai_strerror(EAI_NONAME)},
      {"resolver busy", EAI_AGAIN, 0, gai_strerror(EAI_AGAIN)},
      // errno of the lookup's own thread, not the caller's.
      {"system error", EAI_SYSTEM, EMFILE, std::strerror(EMFILE)},
  };
  for (const FailureCase& c : cases) {
    // errno is per thread. With the caller's at 0, the EMFILE text can only come from the value
    // set inside the lookup.
    errno = 0;
    const Resolved r =
        ResolveHost("radio.example", 7000, Clock::now() + kFar, PollOnce,
                    [&c](const std::string&, const std::string&, const addrinfo&, addrinfo** out) {
                      *out = nullptr;
                      errno = c.sysErrno;
                      return c.rc;
                    });
    EXPECT_FALSE(r.list) << c.name;
    EXPECT_FALSE(r.timedOut) << c.name << ": the deadline is far";
    EXPECT_EQ(r.reason, c.reason) << c.name;
  }
}

TEST(NetResolve, ALookupStillRunningAtTheDeadlineIsLeftToFinishOnItsOwn) {
  // The promise is shared because the lookup still runs after ResolveHost has returned. Its lambda
  // captures by value only, so nothing it touches depends on the test's stack.
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> go = release->get_future().share();
  std::future<void> done = finished->get_future();

  // The deadline is already reached when the call begins, and the lookup cannot have answered,
  // since release is fulfilled only after the call returns.
  const Resolved r = ResolveHost("radio.example", 7000, Clock::now(), PollOnce,
                                 [go, finished](const std::string& host, const std::string& service,
                                                const addrinfo& hints, addrinfo** out) {
                                   go.wait();
                                   const int rc = Loopback(host, service, hints, out);
                                   // Comes after Loopback, so the addresses already exist when
                                   // done becomes ready. Being ready does not yet mean that they
                                   // have been freed.
                                   finished->set_value();
                                   return rc;
                                 });
  EXPECT_FALSE(r.list);
  EXPECT_TRUE(r.timedOut);
  // The abandoned lookup ends later and frees its addresses (the leak
  // checker of ./run check would see them otherwise).
  release->set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
