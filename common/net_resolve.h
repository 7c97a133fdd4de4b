// The socket addresses of a network port's host. A numeric address is taken
// as it is; a name is looked up on a thread of its own, so that a slow
// resolver counts against the connect time-out instead of holding the caller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct addrinfo;

namespace serialcomm {

struct AddrInfoFree {
  void operator()(addrinfo* list) const;
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

struct Resolved {
  AddrInfoList list;      // stream addresses in the resolver's order; empty on failure
  bool timedOut = false;  // the deadline passed before the name was found
  std::string reason;     // why there is no list, for people
};

// Waits as poll() does for one descriptor (the programs' connect hook);
// empty, a plain poll().
using ResolveWait = std::function<int(int fd, short events, int timeoutMs)>;
// The name lookup, as getaddrinfo(); errno tells the reason of EAI_SYSTEM.
using NameLookup = std::function<int(const std::string& host, const std::string& service,
                                     const addrinfo& hints, addrinfo** result)>;

// TCP addresses of host:port by the deadline. A lookup still running then
// is left to finish on its own and frees what it finds. `lookup` stands in
// for getaddrinfo() on names (tests); numeric hosts never reach it.
Resolved ResolveHost(const std::string& host, int port,
                     std::chrono::steady_clock::time_point deadline, const ResolveWait& wait,
                     NameLookup lookup = nullptr);

}  // namespace serialcomm
