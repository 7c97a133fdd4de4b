// The serial layer's trace: what the network ports did with each setting,
// and what the receive watcher dropped.
#pragma once

#include <functional>
#include <string>

namespace serialcomm {

// Trace lines go to stderr when $SERIALCOMM_TRACE is set, or to the sink
// given here (nullptr: back to that). The sink runs under a lock, so it is
// never called once replaced, and must not set the trace itself.
void SetNetTrace(std::function<void(const std::string&)> sink);
// One line to that trace.
void TraceLine(const std::string& text);

}  // namespace serialcomm
