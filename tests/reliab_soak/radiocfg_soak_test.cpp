// 10,000 radiocfg operations in virtual time against the in-process UHF
// radio with random faults on the line: replies late, split, lost or
// corrupted, writes refused for a while, the PC at wrong line settings. Every
// operation must end within its ticks, with its completion text or a text
// that says why not (no stuck button, no endless retry), and memory must stay
// flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "rig.h"
#include "rss.h"

namespace {

using radiocfg::testing::Rig;

struct Op {
  void (radiocfg::Engine::*click)();
  const char* button;
  const char* done;  // completion text
};

const Op kOps[] = {
    {&radiocfg::Engine::Button2Click, "Button2", "读参数完成"},
    {&radiocfg::Engine::Button3Click, "Button3", "写参数完成"},
    {&radiocfg::Engine::Button5Click, "Button5", "读频率完成"},
    {&radiocfg::Engine::Button4Click, "Button4", "写频率完成"},
    {&radiocfg::Engine::Button7Click, "Button7", "查找失败"},
};

TEST(RadiocfgSoak, TenThousandOperationsUnderRandomFaults) {
  std::mt19937 rng(20261215);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Rig rig;
  rig.Open();
  ASSERT_TRUE(rig.link.IsOpen());
  rig.view.SetItemIndex("ComboBox12", 1);  // a power the radio takes

  constexpr int kOperations = 10000;
  constexpr int kMaxTicks = 20;  // the longest activity, the search, has 16 steps
  long baseline = 0;
  int completed = 0, found = 0, unansweredOps = 0, refusedOps = 0;
  for (int n = 0; n < kOperations; ++n) {
    if (n == 500) baseline = soak::ResidentBytes();
    radiosim::ReplyFaults& f = rig.wire.faults();
    f = {};
    switch (pick(0, 7)) {
      case 0:
        f.delayMs = pick(0, 700);
        break;  // may land in the next tick
      case 1:
        f.splitAt = static_cast<std::size_t>(pick(1, 7)), f.pieceGapMs = pick(0, 300);
        break;
      case 2:
        f.dropEvery = pick(1, 4);
        break;
      case 3:
        f.corruptEvery = pick(1, 4);
        break;
      case 4:  // the PC at a wrong speed or parity until a search finds the radio again
        rig.view.SetItemIndex("ComboBox2", pick(0, 4));
        rig.view.SetItemIndex("ComboBox5", pick(0, 2));
        rig.link.ApplyPortSettings();
        break;
      case 5:  // the radio's own settings written with the parameters
        rig.view.SetItemIndex("ComboBox4", pick(0, 4));
        rig.view.SetItemIndex("ComboBox8", pick(0, 2));
        break;
      case 6:
        rig.view.SetText("ComboBox3", std::to_string(pick(1, 8)));
        break;
      default:
        break;
    }
    const Op& op = kOps[pick(0, 4)];
    const int failTicks = pick(0, 9) == 0 ? pick(1, 3) : 0;
    rig.view.statusHistory.clear();
    (rig.engine.*op.click)();
    int ticks = 0;
    for (; ticks < kMaxTicks && (rig.engine.CurrentOp != 0 || rig.engine.FindActive); ++ticks) {
      rig.wire.SetFailWrites(ticks < failTicks);
      try {
        rig.Tick();
      } catch (const radiocfg::SerialFailure&) {
        // A refused search write goes to the window's error report.
      }
    }
    rig.wire.SetFailWrites(false);
    ASSERT_EQ(rig.engine.CurrentOp, 0) << "operation " << n << " stuck";
    ASSERT_FALSE(rig.engine.FindActive) << "search " << n << " stuck";
    ASSERT_TRUE(rig.view.IsEnabled(op.button)) << op.button << " in operation " << n;
    const auto& h = rig.view.statusHistory;
    const bool done = std::find(h.begin(), h.end(), op.done) != h.end();
    const bool radioFound = op.button == std::string("Button7") && rig.engine.RadioFound;
    // A write whose field holds no number (a read of the channels empties
    // them) stops with a text that says which.
    const std::string stopped = "已停止";
    const bool refused = std::any_of(h.begin(), h.end(), [&](const std::string& t) {
      return t.size() > stopped.size() &&
             t.compare(t.size() - stopped.size(), stopped.size(), stopped) == 0;
    });
    // The radio said no to a step (a bad channel number, for one): the end
    // names what it refused.
    const bool radioRefused = std::any_of(
        h.begin(), h.end(), [](const std::string& t) { return t.rfind("电台拒绝：", 0) == 0; });
    // Every request unanswered (lost, split, corrupted, wrong line settings).
    const bool unanswered = std::any_of(h.begin(), h.end(), [](const std::string& t) {
      return t.rfind("未收到电台应答，", 0) == 0;
    });
    ASSERT_TRUE(done || radioFound || refused || radioRefused || unanswered)
        << "operation " << n << " (" << op.button << ") ended without " << op.done << ": " <<
        [&] {
          std::string all;
          for (const auto& t : h) all += t + " | ";
          return all;
        }()
        << " ticks " << ticks << " fail " << failTicks;
    completed += done ? 1 : 0;
    unansweredOps += unanswered ? 1 : 0;
    refusedOps += refused || radioRefused ? 1 : 0;
    found += radioFound ? 1 : 0;
    rig.Ticks(1);  // late replies land before the next operation
    rig.wire.ClearWrites();
    rig.view.messages.clear();
  }
  const long growth = soak::ResidentBytes() - baseline;
  RecordProperty("rss_growth_bytes", std::to_string(growth));
  if (soak::kRssMeaningful) {
    EXPECT_LT(growth, 1 << 20) << "RSS grew by " << growth << " bytes";
  }
  std::printf(
      "radiocfg soak: %d completed, %d searches found the radio, %d unanswered, %d refused, RSS "
      "%+ld bytes\n",
      completed, found, unansweredOps, refusedOps, growth);
  // A PC left at a wrong speed (until a search finds the radio again) hears
  // nothing: those operations say so instead of completing.
  EXPECT_GT(completed + found + unansweredOps, kOperations * 3 / 4);
  EXPECT_GT(completed, kOperations / 5);
}

}  // namespace
