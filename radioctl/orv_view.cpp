/*
 * Keeps the state of ORVCOM's controls in maps, so that the command layer can run with nothing on
 * screen. The set of combo boxes is fixed at construction, and whatever else is given a text goes
 * into a map of its own. Timer requests are passed to the event loop and progress to the sink.
 */
#include "orv_view.h"

#include <algorithm>

namespace radioctl {

using namespace orvcom;

namespace {

constexpr QmCtl kCombos[] = {QmCtl::ComboChnn,        QmCtl::ComboAirBaud, QmCtl::ComboRadioSerBaud,
                             QmCtl::ComboRadioParity, QmCtl::Comb_ComNo,   QmCtl::ComboBaudRate,
                             QmCtl::ComboParity};

}  // namespace

OrvView::OrvView(EventLoop& loop, int sendTimer, int recvTimer, JobSink& sink, bool inEnglish)
    : loop_(loop), send_(sendTimer), recv_(recvTimer), sink_(sink) {
  for (QmCtl c : kCombos) {
    const QmComboDesign& d = QmCombo(c);
    boxes_[c] = Box{&d, d.Items(inEnglish), d.index};
  }
  for (int panel = 0; panel < kQmPanels; ++panel)
    panels_[panel] = QmStartPanelText(panel, inEnglish);
}

int OrvView::ItemIndex(QmCtl c) {
  auto it = boxes_.find(c);
  return it == boxes_.end() ? -1 : it->second.index;
}

void OrvView::SetItemIndex(QmCtl c, int index) {
  auto it = boxes_.find(c);
  if (it == boxes_.end()) return;
  Box& box = it->second;
  // Stores -1, no selection, for an index the list lacks: with 5 items, 0 to 4 are kept and 5
  // becomes -1. Text relies on this when it indexes the items.
  box.index = index >= 0 && index < static_cast<int>(box.items.size()) ? index : -1;
}

std::string OrvView::Text(QmCtl c) {
  auto it = boxes_.find(c);
  if (it != boxes_.end()) {
    const Box& box = it->second;
    return box.index >= 0 ? box.items[static_cast<std::size_t>(box.index)] : box.design->text;
  }
  // A control that was never given a text reads as empty; the lookup adds its entry.
  return text_[c];
}

void OrvView::SetText(QmCtl c, const std::string& text) {
  // The windows' boxes take no text from the program, only a selection.
  if (!boxes_.count(c)) text_[c] = text;
}

bool OrvView::IsEnabled(QmCtl c) const {
  auto it = enabled_.find(c);
  // Until SetEnabled is called for a control, its design state answers.
  return it == enabled_.end() ? QmStartsEnabled(c) : it->second;
}

void OrvView::SetTimer(QmTimer t, bool enabled) {
  if (t == QmTimer::Timer_SdCmd) loop_.SetEnabled(send_, enabled);
  if (t == QmTimer::Timer_RecCmd) loop_.SetEnabled(recv_, enabled);
}

void OrvView::ProgressSetPhase(const std::string& caption, const std::string&, int maximum) {
  phase_ = caption;
  maximum_ = maximum;
}

void OrvView::ProgressSetPosition(int position) {
  // The inner max keeps the upper bound from going below 0, which std::clamp does not allow. With
  // a maximum of 10, position 12 is reported as 10.
  position_ = std::clamp(position, 0, std::max(0, maximum_));
  sink_.Progress(position_, maximum_, phase_);
}

void OrvView::RestartExchangeTimers() {
  loop_.SetEnabled(send_, true);
  loop_.SetEnabled(recv_, true);
}

}  // namespace radioctl
