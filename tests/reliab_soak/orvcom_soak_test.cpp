// 10,000 ORVCOM exchanges (connect + read or write) in virtual time against
// the in-process transceiver with random faults: late replies, replies in
// pieces or with extra bytes, lost or corrupted replies, floods, the PC at
// wrong line settings, the radio switching its own settings. Every exchange
// must end (timers off, progress closed, an outcome message) within its
// time-outs, and memory must stay flat.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "orv_rig.h"
#include "rss.h"

using namespace orvcom;

namespace {

class OrvcomSoak : public OrvRig {};

TEST_F(OrvcomSoak, TenThousandExchangesUnderRandomFaults) {
  std::mt19937 rng(15122026);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Connect: 19 tries of at most 13 + 75 ticks; then four steps of at most
  // 13 + 70 ticks, and a Chinese Retry restarts them (at most twice here).
  constexpr int kMaxTicks = 19 * 90 + 3 * 4 * 85;
  constexpr int kExchanges = 10000;
  long baseline = 0;
  int correct = 0;
  for (int n = 0; n < kExchanges; ++n) {
    if (n % 250 == 0) {
      // A fresh transceiver now and then, at random settings: the scan has
      // to find it. (Its record of frames heard would grow otherwise.)
      ReleasePort();
      radiosim::OrvSettings s;
      s.baudIndex = pick(0, 5);
      s.parityIndex = pick(0, 2);
      Wire(1, s).SetAnswerWrongParity(pick(0, 1) == 1);
    }
    if (n == 500) baseline = soak::ResidentBytes();
    radiosim::OrvWire& wire = *wires[1];
    radiosim::OrvReplyOptions& o = wire.radio().options();
    o = {};
    switch (pick(0, 9)) {
      case 0:
        o.delayMs = pick(0, 120);
        break;
      case 1:
        o.pieces = pick(2, 4), o.pieceGapMs = pick(0, 60);
        break;
      case 2:
        o.extra = {0x00, 0x55, 0xAA};
        break;
      case 3:
        o.dropEvery = pick(2, 6);
        break;
      case 4:
        o.corruptEvery = pick(2, 6);
        break;
      case 5:
        wire.SendFromRadio(radiosim::OrvBytes(pick(1, 300), 0x55), pick(0, 100));
        break;
      case 6:  // the PC left at wrong settings
        BaudIndex = static_cast<std::uint8_t>(pick(0, 5));
        ParityIndex = static_cast<std::uint8_t>(pick(0, 2));
        ApplyLineSettings();
        break;
      default:
        break;
    }
    LanguageFlag = pick(0, 1);
    view.retryAnswers = {pick(0, 3) == 0, false};
    const bool write = pick(0, 2) == 0;
    if (write) {
      view.combos[QmCtl::ComboChnn].index = pick(0, 31);
      view.combos[QmCtl::ComboAirBaud].index = pick(0, 4);
      view.combos[QmCtl::ComboRadioSerBaud].index = pick(0, 5);
      view.combos[QmCtl::ComboRadioParity].index = pick(0, 2);
      view.texts[QmCtl::EditID] = std::to_string(pick(0, 999999));
    }
    view.messages.clear();
    BeginExchange(write);
    ASSERT_TRUE(RunToEnd(kMaxTicks)) << "exchange " << n << " stuck";
    ASSERT_FALSE(view.progressVisible) << "exchange " << n;
    ASSERT_FALSE(view.messages.empty()) << "exchange " << n << " ended without a message";
    const std::string& last = view.messages.back().text;
    correct += last == "Read correct!" || last == "Write correct!" || last == "参数读取成功" ||
               last == "参数设置成功";
    view.phases.clear();
    view.positions.clear();
    wire.ClearWrites();
    for (int i = 0; i < 5; ++i) Tick();  // late replies land before the next exchange
  }
  const long growth = soak::ResidentBytes() - baseline;
  RecordProperty("rss_growth_bytes", std::to_string(growth));
  if (soak::kRssMeaningful) {
    EXPECT_LT(growth, 1 << 20) << "RSS grew by " << growth << " bytes";
  }
  std::printf("orvcom soak: %d of %d exchanges correct, %ld ticks, RSS %+ld bytes\n", correct,
              kExchanges, ticks, growth);
  EXPECT_GT(correct, kExchanges / 2);
}

}  // namespace
