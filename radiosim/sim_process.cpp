#include "sim_process.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace radiosim {

namespace {

std::atomic<bool> gStop{false};

extern "C" void OnStopSignal(int) {
  gStop = true;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
  return gStop;
}

void PauseMs(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Slices of at most 5 ms keep Ctrl+C prompt; the last one only what is left,
  // so that a reply is not late by up to a slice.
  const auto slice = std::chrono::milliseconds(5);
  for (auto now = std::chrono::steady_clock::now(); !gStop && now < end;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, slice));
  }
}

}  // namespace radiosim
