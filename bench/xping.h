// Window-manager pings (_NET_WM_PING) over the X server: the round trip goes
// through the program's GUI thread, so it shows how quickly the window would
// answer the user. Each XPinger holds its own display connection.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Kept free of Xlib's headers, which clash with Qt's.
struct _XDisplay;
using XWindowId = unsigned long;

// A window's CARDINAL property (such as _NET_WM_PID); -1 when it has none.
long CardinalProperty(_XDisplay* d, XWindowId w, unsigned long prop);

class XPinger {
 public:
  XPinger() = default;
  ~XPinger();
  XPinger(const XPinger&) = delete;
  XPinger& operator=(const XPinger&) = delete;

  bool Open();

  // The largest viewable top-level window of process pid whose title
  // contains `title` (empty: any); 0 if none.
  XWindowId FindWindow(pid_t pid, const std::string& title = {});
  // Round trip of one ping in ms; -1 if no answer within timeoutMs.
  double Ping(XWindowId w, int timeoutMs);

 private:
  _XDisplay* dpy_ = nullptr;
  unsigned long protocols_ = 0, ping_ = 0, pid_ = 0, netName_ = 0, utf8_ = 0;
  long nextId_ = 1;
};

// Median, 95th percentile and maximum of a series (0 for an empty one).
struct PingStats {
  int count = 0;
  int lost = 0;
  double median = 0, p95 = 0, max = 0;
};
PingStats Summarise(std::vector<double> rtts, int lost);
std::string FormatPings(const PingStats& s);
