// Closing the port: what the user sent leaves first, on the drain's own
// thread, and a stuck or lost device has its queue thrown away once the
// drain's time is up; the dialog's reopen still aborts everything.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "orv_rig.h"

using namespace orvcom;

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
  long WriteSome(const std::uint8_t* data, std::size_t n, serialcomm::SerialError*) override {
    const std::size_t k = std::min(n, room);
    if (k > 0) calls_.push_back("write " + std::string(reinterpret_cast<const char*>(data), k));
    room -= k;
    return static_cast<long>(k);
  }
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

  std::size_t room = SIZE_MAX;  // what WriteSome takes in all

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

// Bytes a close loses come off TX only where TX counted them: the driver
// (which never empties here) holds the last 10 bytes written, and the
// terminal's own queue goes out behind them as far as the line takes it.
TEST_F(PortClose, LostBytesAreUncountedOnlyWhereTheyWereCounted) {
  struct Case {
    const char* name;
    bool drain;
    std::size_t room;     // of the terminal's 6 queued bytes, what the line takes
    std::size_t counted;  // told as lost
  };
  for (const Case c : {Case{"drain, line takes nothing", true, 0, 10},
                       {"drain, line takes cdef", true, 4, 6},
                       {"thrown away", false, 0, 6}}) {
    SCOPED_TRACE(c.name);
    Calls calls;
    auto line = std::make_unique<RecordingLine>(calls, false);
    line->room = c.room;
    PortHandle = std::move(line);
    // Written: 8 counted, then an echo of 4; waiting: "cdef" counted, "XY" an echo.
    view.unsent.bytes = "cdefXY";
    view.unsent.runs = {{8, true}, {4, false}, {4, true}, {2, false}};
    if (!c.drain) view.unsent.runs.resize(2);
    view.unsent.countEpoch = 7;
    view.lost.clear();
    if (c.drain) {
      ClosePort();
      WaitForPortDrains();  // the drain's thread owns the line, and ends with it
      const Calls wrote =
          c.room > 0 ? Calls{"write cdef", "purge both", "close"} : Calls{"purge both", "close"};
      EXPECT_EQ(calls, wrote);
    } else {
      ReleasePort();
    }
    ASSERT_EQ(view.lost.size(), 1u);
    EXPECT_EQ(view.lost[0].first, c.counted);
    EXPECT_EQ(view.lost[0].second, 7u);
  }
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
