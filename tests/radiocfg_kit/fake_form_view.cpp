/*
 * Keeps the state of the window's controls in maps so the engine can run without a window. The
 * constructor fills in the design's combos, texts and disabled controls; after that the setters
 * change the maps and the getters read them, with a default for a control that was never set. A
 * combo's text and selected index are stored apart, so SetText() and SetItemIndex() each bring the
 * other in step. Log rows are counted by word wrap, not one per entry.
 */
#include "fake_form_view.h"

#include <algorithm>

#include "controls.h"

namespace radiocfg::testing {

namespace ctl = radiocfg::ctl;

FakeFormView::FakeFormView() {
  for (const ctl::ComboDesign& box : ctl::Combos()) {
    AddCombo(box.name, box.items, box.index, box.text);
    if (!box.enabled) enabled_[box.name] = false;
  }
  // The engine tests open COM1: the port list holds it, chosen.
  AddCombo(ctl::kPort, {"COM1"}, 0);
  for (const ctl::TextDesign& t : ctl::Texts()) {
    texts_[t.name] = t.text;
    if (!t.enabled) enabled_[t.name] = false;
  }
  for (const std::string& name : ctl::StartDisabled()) enabled_[name] = false;
  colors[ctl::kPortLamp] = "red";
}

void FakeFormView::AddCombo(const std::string& name, std::vector<std::string> items, int index,
                            const std::string& text) {
  items_[name] = std::move(items);
  index_[name] = -1;
  // A negative index shows the design's text with nothing selected; index_ is already -1 by then.
  if (index >= 0) {
    SetItemIndex(name, index);
  } else {
    texts_[name] = text;
  }
}

namespace {

// Rows of one line under the memo's word wrap: words go on a row while they
// fit, spaces after a word may hang over the edge, a longer word is cut.
int WrappedRows(const std::string& line, std::size_t columns) {
  if (line.size() <= columns) return 1;  // the common case, asked for on every log line
  int rows = 1;
  std::size_t col = 0, i = 0;
  while (i < line.size()) {
    std::size_t w = line.find(' ', i);
    if (w == std::string::npos) w = line.size();
    std::size_t e = line.find_first_not_of(' ', w);
    if (e == std::string::npos) e = line.size();
    const std::size_t word = w - i;
    // With 10 columns, "aaaa bbbb cccc" reaches column 10 after the second space, so the third
    // word opens row 2.
    if (col > 0 && col + word > columns) {
      ++rows;
      col = 0;
    }
    // A word of 25 characters at 10 columns is cut twice (25, 15, 5), which adds two rows.
    for (col += word; col > columns; col -= columns) ++rows;
    // Spaces may push col past the edge without a new row; the next word then starts one.
    col += e - w;
    i = e;
  }
  return rows;
}

}  // namespace

int FakeFormView::LogLineCount() const {
  int rows = 0;
  for (const auto& line : log) rows += WrappedRows(line, kLogColumns);
  return rows;
}

std::string FakeFormView::Text(std::string_view control) const {
  if (control == ctl::kStatus) return status;
  auto it = texts_.find(control);
  return it == texts_.end() ? std::string() : it->second;
}

void FakeFormView::SetText(std::string_view control, const std::string& text) {
  texts_[std::string(control)] = text;
  auto items = items_.find(control);
  if (items != items_.end()) {
    auto pos = std::find(items->second.begin(), items->second.end(), text);
    // Text that matches no item stays as typed with index -1; of equal items the first is taken.
    index_[std::string(control)] =
        pos == items->second.end() ? -1 : static_cast<int>(pos - items->second.begin());
  }
}

int FakeFormView::ItemIndex(std::string_view control) const {
  auto it = index_.find(control);
  return it == index_.end() ? -1 : it->second;
}

void FakeFormView::SetItemIndex(std::string_view control, int index) {
  const auto& items = items_[std::string(control)];
  if (index >= 0 && index < static_cast<int>(items.size())) {
    index_[std::string(control)] = index;
    texts_[std::string(control)] = items[static_cast<std::size_t>(index)];
  } else {
    index_[std::string(control)] = -1;
    texts_[std::string(control)] = "";
  }
}

int FakeFormView::ItemCount(std::string_view control) const {
  auto it = items_.find(control);
  return it == items_.end() ? 0 : static_cast<int>(it->second.size());
}

bool FakeFormView::IsEnabled(std::string_view control) const {
  auto it = enabled_.find(control);
  // Only controls set at least once are in the map; others count as enabled.
  return it == enabled_.end() ? true : it->second;
}

int FakeFormView::Position(std::string_view control) const {
  auto it = positions_.find(control);
  return it == positions_.end() ? 0 : it->second;
}

}  // namespace radiocfg::testing
