// Closing the port: what the user sent leaves first, on the drain's own
// thread, and a stuck or lost device has its queue thrown away once the
// drain's time is up; the dialog's reopen still aborts everything.
#include <string>
#include <vector>

#include "orv_rig.h"

namespace {

class RecordingLine final : public serialcomm::SerialLine {
 public:
  RecordingLine(std::vector<std::string>& calls, bool drains) : calls_(calls), drains_(drains) {}
  bool IsOpen() const override { return open_; }
  bool GetLineState(serialcomm::LineState& out, serialcomm::SerialError*) override {
    out = {};
    return true;
  }
  bool SetLineState(const serialcomm::LineState&, serialcomm::SerialError*) override {
    return true;
  }
  serialcomm::PortStatus Status() override { return {}; }
  std::size_t Read(std::uint8_t*, std::size_t) override { return 0; }
  bool Write(const std::uint8_t*, std::size_t, serialcomm::SerialError*) override { return true; }
  void Purge(serialcomm::Purge what) override {
    calls_.push_back(what == serialcomm::Purge::Both       ? "purge both"
                     : what == serialcomm::Purge::Transmit ? "purge transmit"
                                                           : "purge receive");
  }
  // A queue that empties at once, or one that never does.
  std::size_t OutputQueued() override { return drains_ ? 0 : 10; }
  int WaitReadable(int) override { return 0; }
  void Close() override {
    calls_.push_back("close");
    open_ = false;
  }

 private:
  std::vector<std::string>& calls_;
  bool drains_;
  bool open_ = true;
};

using Calls = std::vector<std::string>;

class PortClose : public OrvRig {};

TEST_F(PortClose, TheUsersCloseLetsTheOutputLeaveFirst) {
  Calls calls;
  PortHandle = std::make_unique<RecordingLine>(calls, true);
  PortNumber = 2;
  ClosePort();
  EXPECT_FALSE(PortHandle);
  EXPECT_EQ(PortNumber, 0);
  EXPECT_EQ(view.panels[3], "Disconnect");
  WaitForPortDrains();
  EXPECT_EQ(calls, (Calls{"purge receive", "close"}));
}

TEST_F(PortClose, AQueueThatDoesNotEmptyInTimeIsThrownAway) {
  Calls calls;
  PortHandle = std::make_unique<RecordingLine>(calls, false);
  ClosePort();
  EXPECT_FALSE(PortHandle);
  WaitForPortDrains();
  EXPECT_EQ(calls, (Calls{"purge both", "close"}));
}

TEST_F(PortClose, ChoosingAnotherPortInTheDialogStillAbortsEverything) {
  Wire(3);
  Calls calls;
  PortHandle = std::make_unique<RecordingLine>(calls, true);
  PortNumber = 1;
  ASSERT_TRUE(DialogOpenPort(2, 1, 0));
  EXPECT_EQ(calls, (Calls{"purge both", "close"}));
  EXPECT_EQ(PortNumber, 3);
}

}  // namespace
