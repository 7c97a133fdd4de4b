// Message boxes answered as they appear: recorded, then one button clicked
// (the next queued answer, else OK, else Cancel, else the first button).
#pragma once

#include <QMessageBox>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class BoxAnswerer {
 public:
  struct Box {
    std::string title, text;
    std::vector<std::string> buttons;
  };

  BoxAnswerer();

  std::vector<Box> boxes;
  std::deque<QMessageBox::StandardButton> answers;
  std::function<void(const Box&)> onBox;

 private:
  void Poll();
  QTimer timer_;
};

}  // namespace testsupport
