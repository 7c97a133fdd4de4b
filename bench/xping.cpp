/*
 * Times how fast a program answers a window-manager ping. Open connects to the X server and
 * fetches the atoms that FindWindow and Ping rely on, so it has to succeed before either is
 * called. FindWindow turns a process id into the window id that Ping takes. Summarise reduces the
 * round trips a caller has collected, and FormatPings writes the result as one line.
 */
#include "xping.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

XPinger::~XPinger() {
  if (dpy_) XCloseDisplay(dpy_);
}

bool XPinger::Open() {
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) return false;
  protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  ping_ = XInternAtom(dpy_, "_NET_WM_PING", False);
  pid_ = XInternAtom(dpy_, "_NET_WM_PID", False);
  netName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
  utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
  // Qt answers to the root window with StructureNotify (and SubstructureRedirect,
  // which only a window manager may select).
  XSelectInput(dpy_, DefaultRootWindow(dpy_), StructureNotifyMask | SubstructureNotifyMask);
  // Waits until the server has handled the selection, so that no ping goes out before its answer
  // can be seen; False keeps events already queued.
  XSync(dpy_, False);
  return true;
}

long CardinalProperty(Display* d, Window w, Atom prop) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  // Xlib hands over format 32 items as C longs, even where a long has 64 bits, hence the cast
  // below.
  if (XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
          Success &&
      data && n == 1 && format == 32)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

namespace {

// The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut; a
// missing property gives an empty string.
std::string TextProperty(Display* d, Window w, Atom prop, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &n, &after, &data) ==
          Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return out;
}

}  // namespace

XWindowId XPinger::FindWindow(pid_t pid, const std::string& title) {
  Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy_, root, &root, &parent, &children, &n)) return 0;
  Window best = 0;
  long bestArea = -1;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable) continue;
    if (CardinalProperty(dpy_, children[i], pid_) != pid) continue;
    if (!title.empty() &&
        TextProperty(dpy_, children[i], netName_, utf8_).find(title) == std::string::npos)
      continue;
    const long area = static_cast<long>(a.width) * a.height;
    if (area > bestArea) {
      bestArea = area;
      best = children[i];
    }
  }
  if (children) XFree(children);
  return best;
}

double XPinger::Ping(XWindowId w, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const long id = nextId_++;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = protocols_;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(ping_);
  ev.xclient.data.l[1] = id;
  ev.xclient.data.l[2] = static_cast<long>(w);
  const auto start = Clock::now();
  XSendEvent(dpy_, w, False, NoEventMask, &ev);
  XFlush(dpy_);
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Empties Xlib's queue before polling, because events already read from the socket would not
    // wake poll. The id tells this answer from a late one to an earlier ping that timed out; other
    // events are dropped.
    while (XPending(dpy_) > 0) {
      XEvent in{};
      XNextEvent(dpy_, &in);
      if (in.type == ClientMessage && in.xclient.message_type == protocols_ &&
          static_cast<Atom>(in.xclient.data.l[0]) == ping_ && in.xclient.data.l[1] == id)
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    const auto now = Clock::now();
    if (now >= deadline) return -1;
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    // The cast rounds down, so with 0.4 ms left poll would get 0 and the loop would spin; the
    // added 1 ms lets it sleep.
    poll(&p, 1,
         static_cast<int>(
             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
             1);
  }
}

PingStats Summarise(std::vector<double> rtts, int lost) {
  PingStats s;
  s.count = static_cast<int>(rtts.size());
  s.lost = lost;
  if (rtts.empty()) return s;
  std::sort(rtts.begin(), rtts.end());
  // An even count takes the upper middle value: index 2 of 4.
  s.median = rtts[rtts.size() / 2];
  // With 100 values this is index 95, with 20 it is index 19, the largest.
  s.p95 = rtts[std::min(rtts.size() - 1, rtts.size() * 95 / 100)];
  s.max = rtts.back();
  return s;
}

std::string FormatPings(const PingStats& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "pings=%d lost=%d ping_median_ms=%.2f ping_p95_ms=%.2f ping_max_ms=%.2f", s.count,
                s.lost, s.median, s.p95, s.max);
  return buf;
}
