// A fake window for unit Qmcmd and a rig that runs the exchange timers in
// virtual time against in-process transceivers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LanguageFlag.h"
#include "QmControls.h"
#include "Qmcmd.h"
#include "orv_line.h"

using namespace orvcom;

// A drop-down list reduced to what the command layer can see of it; index -1 means that no item is
// selected.
struct Combo {
  std::vector<std::string> items;
  int index = -1;
  std::string text;  // shown when no item is selected
};

struct Message {
  std::string kind;  // "info", "plain", "retry"
  std::string text;
  std::string caption;
  std::optional<QmOutcome> outcome;  // told just before it
};

// Keeps in public maps and lists whatever the command layer shows, so tests can check it and can
// set up selections beforehand. Message boxes return at once; a test that has to act while one is
// up sets onMessage.
class FakeView final : public QmcmdView {
 public:
  // The windows as they open in English (the rig's language).
  FakeView() {
    // Items and start values come from the program's own design tables, so index-to-text pairs
    // such as baud item 2 and 4800 are not repeated here.
    for (QmCtl c :
         {QmCtl::ComboChnn, QmCtl::ComboAirBaud, QmCtl::ComboRadioSerBaud, QmCtl::ComboRadioParity,
          QmCtl::Comb_ComNo, QmCtl::ComboBaudRate, QmCtl::ComboParity}) {
      const QmComboDesign& d = QmCombo(c);
      combos[c] = Combo{d.Items(true), d.index, d.text};
    }
    for (int panel = 0; panel < kQmPanels; ++panel) panels.push_back(QmStartPanelText(panel, true));
    for (QmCtl c : {QmCtl::Speed_W, QmCtl::FileWrite, QmCtl::ComboAirBaud, QmCtl::EditModelVer})
      enabled[c] = QmStartsEnabled(c);
  }

  // at() throws for a control that is not one of the lists set up in the constructor.
  int ItemIndex(QmCtl c) override { return combos.at(c).index; }
  void SetItemIndex(QmCtl c, int index) override {
    Combo& box = combos.at(c);
    // An index outside the items becomes -1, so Text never reads past the end; 255, for example,
    // ends up as no selection.
    box.index = index >= 0 && index < static_cast<int>(box.items.size()) ? index : -1;
  }
  // Lists answer with their selected item or their free text. For other controls the texts map is
  // used, where one never written reads as empty.
  std::string Text(QmCtl c) override {
    auto it = combos.find(c);
    if (it != combos.end()) {
      const Combo& box = it->second;
      return box.index >= 0 ? box.items[box.index] : box.text;
    }
    return texts[c];
  }
  // Reaches only the texts map, so it does not change what Text returns for a list.
  void SetText(QmCtl c, const std::string& text) override { texts[c] = text; }
  void SetEnabled(QmCtl c, bool on) override { enabled[c] = on; }
  bool IsChecked(QmCtl c) override { return checked[c]; }
  void SetTimer(QmTimer t, bool on) override { timers[t] = on; }
  std::string PanelText(int panel) override { return panels.at(panel); }
  void SetPanelText(int panel, const std::string& text) override { panels.at(panel) = text; }
  void ShowInfo(const std::string& text) override {
    // The message is stored before the callback runs, so onMessage can already find it in
    // messages. Taking the outcome also clears it, which keeps one outcome from counting for two
    // messages.
    messages.push_back({"info", text, "", TakeOutcome()});
    if (onMessage) onMessage();
  }
  void ShowPlainBox(const std::string& text, const std::string& caption) override {
    messages.push_back({"plain", text, caption, TakeOutcome()});
    if (onMessage) onMessage();
  }
  bool AskRetryCancel(const std::string& text, const std::string& caption) override {
    messages.push_back({"retry", text, caption, TakeOutcome()});
    if (onMessage) onMessage();
    // The answer is picked after the callback, which may therefore still add one. With no answers
    // left the result is false, which is Cancel.
    bool retry = false;
    if (!retryAnswers.empty()) {
      retry = retryAnswers.front();
      retryAnswers.erase(retryAnswers.begin());
    }
    return retry;
  }
  void ProgressSetPhase(const std::string& caption, const std::string& label,
                        int maximum) override {
    progressCaption = caption;
    progressLabel = label;
    progressMax = maximum;
    phases.push_back(caption);
  }
  void ProgressSetPosition(int position) override {
    // The visible position is kept within 0 and the maximum, as a real bar would do, while
    // positions records the value as it was passed.
    progressPos = std::clamp(position, 0, progressMax);
    positions.push_back(position);
  }
  void ProgressShow() override { progressVisible = true; }
  void ProgressClose() override { progressVisible = false; }
  void Ended(QmOutcome o) override { told = o; }
  std::optional<QmOutcome> TakeOutcome() { return std::exchange(told, std::nullopt); }
  // The held output is given away once, and the next call finds nothing. Without handOver the
  // bytes are dropped but the other fields are still returned.
  UnsentOutput TakeUnsentOutput(bool handOver) override {
    UnsentOutput u = std::move(unsent);
    unsent = {};
    if (!handOver) u.bytes.clear();
    return u;
  }
  // Called from a drain's thread; read after WaitForPortDrains.
  void OutputLost(std::size_t counted, std::uint64_t epoch) override {
    lost.push_back({counted, epoch});
  }

  // A timer that was never switched reads as off.
  bool Timer(QmTimer t) { return timers[t]; }
  std::string LastText() const { return messages.empty() ? "" : messages.back().text; }

  std::map<QmCtl, Combo> combos;
  std::map<QmCtl, std::string> texts;
  std::map<QmCtl, bool> enabled;
  std::map<QmCtl, bool> checked;
  std::map<QmTimer, bool> timers;
  std::vector<std::string> panels;
  std::vector<Message> messages;
  std::vector<bool> retryAnswers;
  std::function<void()> onMessage;
  std::string progressCaption, progressLabel;
  int progressMax = 72, progressPos = 0;
  bool progressVisible = false;
  std::vector<std::string> phases;
  std::vector<int> positions;
  std::optional<QmOutcome> told;
  UnsentOutput unsent;  // what the terminal holds at the next close
  std::vector<std::pair<std::size_t, std::uint64_t>> lost;
};

// Unit state reset, the fake installed, COM ports served by wires.
class OrvRig : public ::testing::Test {
 protected:
  // The unit's state is reset before the fake is installed, so each test begins with a view that
  // nothing has written to.
  void SetUp() override {
    ResetQmcmdState();
    LanguageFlag = 1;
    SetQmcmdView(&view);
    ComPortOpener = &opener;
  }
  void TearDown() override {
    // Every message of the command layer shows an outcome it told first.
    for (const Message& m : view.messages)
      EXPECT_TRUE(m.outcome.has_value()) << "no outcome told with \"" << m.text << "\"";
    // Reset comes first, while view and opener can still be used. The pointers are cleared next
    // because both objects die with the fixture and the unit's globals outlive it.
    ResetQmcmdState();
    SetQmcmdView(nullptr);
    ComPortOpener = nullptr;
    LanguageFlag = 0;
  }

  // Calling this again for the same port destroys the earlier wire and makes references to it
  // invalid, so the port should be closed by then. The new wire has to be attached again, as the
  // opener would otherwise keep the old one.
  radiosim::OrvWire& Wire(int com, radiosim::OrvSettings s = {}, radiosim::OrvReplyOptions o = {}) {
    auto& w = wires[com];
    w = std::make_unique<radiosim::OrvWire>(s, o);
    opener.Attach(com, *w);
    return *w;
  }

  // One 10 ms tick of both exchange timers, then 10 ms of line time.
  void Tick() {
    // The receive timer is checked after the send handler has run, so a switch made there counts
    // in the same tick. The wires move last, so a reply arrives in a later tick.
    if (view.Timer(QmTimer::Timer_SdCmd)) OnSendTick();
    if (view.Timer(QmTimer::Timer_RecCmd)) OnRecvTick();
    for (auto& [n, w] : wires) w->Advance(10);
    ++ticks;
  }
  bool Running() { return view.Timer(QmTimer::Timer_SdCmd) || view.Timer(QmTimer::Timer_RecCmd); }
  // Ticks until the exchange timers stop; false if they never do.
  bool RunToEnd(int maxTicks = 4000) {
    // The timers are checked before each tick, so an exchange that has already ended costs none.
    // The default limit is 4000 ticks of 10 ms, or 40 seconds of virtual time.
    for (int i = 0; i < maxTicks; ++i) {
      if (!Running()) return true;
      Tick();
    }
    return !Running();
  }
  // True means the condition has ended, false that the limit came first. It may stop in the middle
  // of an exchange, which lets a test look at a single step.
  bool RunWhile(const std::function<bool()>& cond, int maxTicks = 4000) {
    for (int i = 0; i < maxTicks && cond(); ++i) Tick();
    return !cond();
  }

  // Frames the wire's radio heard, by command byte.
  static std::vector<std::uint8_t> Commands(radiosim::OrvWire& w) {
    std::vector<std::uint8_t> out;
    // The command byte is the fourth, after the two head bytes 0x55 0xAA and the length.
    for (const auto& f : w.radio().framesHeard()) out.push_back(f[3]);
    return out;
  }

  FakeView view;
  radiosim::WireOpener opener;
  // Keyed by COM number. The fixture owns the wires, and the opener only refers to them.
  std::map<int, std::unique_ptr<radiosim::OrvWire>> wires;
  long ticks = 0;
};
