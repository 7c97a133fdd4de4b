// LD_PRELOAD shim for the cutecom anchor only: a pty has no modem lines, and
// Qt 5's serial port gives up opening a device whose TIOCMGET fails. Here the
// modem-line requests that a pty refuses succeed, reporting DSR, CTS and CD.
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

bool IsModemRequest(unsigned long request) {
  return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const int rc = real(fd, request, arg);
  if (rc == -1 && errno == ENOTTY && fd >= 0 && IsModemRequest(request)) {
    if (request == TIOCMGET && arg) *static_cast<int*>(arg) = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
    return 0;
  }
  return rc;
}
