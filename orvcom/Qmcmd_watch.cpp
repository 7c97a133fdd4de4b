// The one watch on the open port: it belongs to the port (a close ends it)
// and hands each arrival to the activity that owns the port.
#include "Qmcmd.h"
#include "Qmcmd_internal.h"

namespace orvcom {

namespace {

struct Watching {
  serialcomm::Scheduler* scheduler = nullptr;
  PortActivity owner = PortActivity::None;
  std::function<void()> onArrival;
  const serialcomm::SerialLine* line = nullptr;  // the port the watch is on
  std::unique_ptr<serialcomm::Scheduler::Watch> watch;
  // The request that follows a reply once the line is quiet (OnSendDue).
  std::unique_ptr<serialcomm::Scheduler::Timer> sendDue;
};

Watching& State() {
  static Watching w;
  return w;
}

void Arrived() {
  // A copy: the owner may hand the port on from its handler.
  const std::function<void()> onArrival = State().onArrival;
  if (onArrival) onArrival();
}

// Watches the port while its owner wants arrivals, and only then: a port
// nobody listens to costs the loop nothing.
bool Arm() {
  Watching& w = State();
  if (!w.onArrival || !PortHandle || !w.scheduler) {
    w.watch.reset();
    w.line = nullptr;
    return false;
  }
  if (!w.watch || w.line != PortHandle.get()) {
    w.watch.reset();
    w.watch = w.scheduler->WatchReadable(PortHandle->PollFd(), Arrived);
    w.line = PortHandle.get();
  }
  return w.watch != nullptr;
}

}  // namespace

void SetQmcmdScheduler(serialcomm::Scheduler* scheduler) {
  Watching& w = State();
  if (w.scheduler == scheduler) return;
  w.sendDue.reset();
  w.watch.reset();
  w.line = nullptr;
  w.scheduler = scheduler;
  Arm();
}

void ScheduleSendDue(int ms) {
  Watching& w = State();
  if (w.scheduler == nullptr) return;
  if (!w.sendDue) w.sendDue = w.scheduler->MakeTimer(true, [] { OnSendDue(); });
  w.sendDue->Start(ms);
}

void StopSendDue() {
  if (State().sendDue) State().sendDue->Stop();
}

bool OwnPort(PortActivity activity, std::function<void()> onArrival) {
  Watching& w = State();
  w.owner = activity;
  w.onArrival = std::move(onArrival);
  return Arm();
}

void LeavePort(PortActivity activity) {
  if (State().owner == activity) OwnPort(PortActivity::None, nullptr);
}

PortActivity PortOwner() {
  return State().owner;
}

void EndPortWatch() {
  Watching& w = State();
  w.watch.reset();
  w.line = nullptr;
  w.owner = PortActivity::None;
  w.onArrival = nullptr;
}

PortLoan::PortLoan(PortActivity activity)
    : activity_(activity), before_(State().owner), beforeArrival_(State().onArrival) {
  OwnPort(activity, nullptr);
}

PortLoan::~PortLoan() {
  // Unless something else took the port meanwhile (a close ends it).
  if (State().owner == activity_) OwnPort(before_, std::move(beforeArrival_));
}

}  // namespace orvcom
