// Wakes the command layer when bytes reach the open port during an exchange,
// and times the request that follows a reply (QmcmdView::WatchPort and
// ScheduleSend for the Qt event loop).
#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace serialcomm {
class SerialLine;
}

namespace orvcom {

class PortWatch final : public QObject {
 public:
  explicit PortWatch(QObject* parent = nullptr);
  ~PortWatch() override;
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  // nullptr, or a line without a descriptor, stops watching.
  void Watch(serialcomm::SerialLine* line);
  void ScheduleSend(int ms);

 private:
  void Stop();
  void Arrived();

  // Edge-triggered, so that bytes left waiting (an incomplete reply) do not
  // wake the loop again until more arrive.
  int epollFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer send_;
};

}  // namespace orvcom
