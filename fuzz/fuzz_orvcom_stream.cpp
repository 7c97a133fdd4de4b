// ORVCOM's exchange receiver as the line can drive it: random bytes in random
// chunks arrive from the simulated transceiver's end of the in-process line
// while connect, read and write run on the 10 ms ticks. Whatever arrives,
// every exchange must end (timers off, progress closed) within its time-outs.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LanguageFlag.h"
#include "Qmcmd.h"
#include "fuzz_input.h"
#include "orv_line.h"

using namespace orvcom;

namespace {

// The windows as far as the exchanges use them.
class FuzzView final : public QmcmdView {
 public:
  FuzzView() {
    counts = {{QmCtl::ComboChnn, 32},       {QmCtl::ComboAirBaud, 5}, {QmCtl::ComboRadioSerBaud, 6},
              {QmCtl::ComboRadioParity, 3}, {QmCtl::Comb_ComNo, 9},   {QmCtl::ComboBaudRate, 6},
              {QmCtl::ComboParity, 3}};
    for (auto& [c, n] : counts) index[c] = 0;
  }
  int ItemIndex(QmCtl c) override { return index[c]; }
  void SetItemIndex(QmCtl c, int i) override { index[c] = i >= 0 && i < counts[c] ? i : -1; }
  std::string Text(QmCtl c) override { return texts[c]; }
  void SetText(QmCtl c, const std::string& t) override { texts[c] = t; }
  void SetEnabled(QmCtl, bool) override {}
  bool IsChecked(QmCtl) override { return false; }
  void SetTimer(QmTimer t, bool on) override { timers[t] = on; }
  std::string PanelText(int p) override { return panels[p]; }
  void SetPanelText(int p, const std::string& t) override { panels[p] = t; }
  void ShowInfo(const std::string&) override { ++outcomes; }
  void ShowPlainBox(const std::string&, const std::string&) override { ++outcomes; }
  bool AskRetryCancel(const std::string&, const std::string&) override {
    ++outcomes;
    return retry-- > 0;
  }
  void ProgressSetPhase(const std::string&, const std::string&, int) override {}
  void ProgressSetPosition(int) override {}
  void ProgressShow() override { progress = true; }
  void ProgressClose() override { progress = false; }

  bool Running() { return timers[QmTimer::Timer_SdCmd] || timers[QmTimer::Timer_RecCmd]; }

  std::map<QmCtl, int> counts, index;
  std::map<QmCtl, std::string> texts;
  std::map<QmTimer, bool> timers;
  std::map<int, std::string> panels;
  int outcomes = 0;
  int retry = 0;
  bool progress = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  ResetQmcmdState();
  FuzzView view;
  SetQmcmdView(&view);
  LanguageFlag = in.Byte() & 1;
  view.retry = in.Byte() % 3;
  radiosim::OrvReplyOptions options;
  options.pieces = in.Byte() % 3 + 1;
  radiosim::OrvWire wire({}, options);
  radiosim::WireOpener opener;
  opener.Attach(1, wire);
  ComPortOpener = &opener;

  auto tick = [&] {
    if (view.timers[QmTimer::Timer_SdCmd]) OnSendTick();
    if (view.timers[QmTimer::Timer_RecCmd]) OnRecvTick();
    wire.Advance(10);
  };
  while (in.n > 0) {
    const std::uint8_t op = in.Byte();
    switch (op % 6) {
      case 0:
        if (!view.Running()) BeginExchange(op & 8);
        break;
      case 1:
      case 2: {
        radiosim::OrvBytes chunk(in.Byte() % 48 + 1);
        for (auto& b : chunk) b = in.Byte();
        wire.SendFromRadio(chunk, op / 8);
        break;
      }
      case 3:
        view.index[QmCtl::ComboRadioSerBaud] = in.Byte() % 8 - 1;
        view.index[QmCtl::ComboRadioParity] = in.Byte() % 4 - 1;
        view.texts[QmCtl::EditID] = std::string(in.Byte() % 8, static_cast<char>(in.Byte()));
        break;
      case 4:  // a burst larger than the receiver takes
        wire.SendFromRadio(radiosim::OrvBytes(100 + in.Byte(), in.Byte()));
        break;
      default:
        for (int i = op / 6; i > 0; --i) tick();
        break;
    }
  }
  // Connect: 19 tries of at most ~90 ticks; read/write: 4 steps, each with
  // its time-out, and up to two retries.
  for (int i = 0; i < 4000 && view.Running(); ++i) tick();
  if (view.Running() || view.progress) __builtin_trap();
  ResetQmcmdState();
  SetQmcmdView(nullptr);
  ComPortOpener = nullptr;
  return 0;
}
