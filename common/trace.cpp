#include "trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace serialcomm {

namespace {

// Never destroyed: a closing port's own thread may still trace while the
// program exits.
struct Sink {
  std::mutex mutex;
  std::function<void(const std::string&)> to;
};

Sink& TheSink() {
  static Sink* sink = new Sink;
  return *sink;
}

}  // namespace

void SetNetTrace(std::function<void(const std::string&)> sink) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.to = std::move(sink);
}

void TraceLine(const std::string& text) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.to) {
    s.to(text);
  } else if (const char* env = std::getenv("SERIALCOMM_TRACE"); env && *env) {
    std::fprintf(stderr, "serialcomm: %s\n", text.c_str());
  }
}

}  // namespace serialcomm
