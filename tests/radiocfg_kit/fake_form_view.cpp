#include "fake_form_view.h"

#include <algorithm>

namespace radiocfg::testing {

FakeFormView::FakeFormView() {
  const std::vector<std::string> bauds = {"600", "1200", "2400", "4800", "9600"};
  const std::vector<std::string> parities = {"N (无)", "O (奇)", "E (偶)"};
  AddCombo("ComboBox1", {"COM1"}, 0);
  AddCombo("ComboBox2", bauds, 4);
  AddCombo("ComboBox5", parities, 0);
  AddCombo("ComboBox6", {"4", "5", "6", "7", "8"}, 4);
  AddCombo("ComboBox7", {"1", "1.5", "2"}, 0);
  AddCombo("ComboBox3", {"1", "2", "3", "4", "5", "6", "7", "8"}, -1, "1");
  AddCombo("ComboBox4", bauds, 0);
  AddCombo("ComboBox8", parities, 0);
  AddCombo("ComboBox9", {"1200", "2400"}, 0);
  AddCombo("ComboBox12", {"默认", "高", "中", "低"}, -1, "默认");
  AddCombo("ComboBox10", {"无", "1档", "2档"}, 0);
  AddCombo("ComboBox11", {"1档", "2档"}, 0);
  texts_["Button1"] = "打开";
  texts_["Edit1"] = "1";
  texts_["Edit2"] = "1";
  texts_["Edit3"] = "1";
  texts_["Edit5"] = "0";
  for (int k = 0; k < 8; ++k) {
    const std::string f = "450." + std::to_string(1 + k) + "25";
    texts_["Edit" + std::to_string(6 + 2 * k)] = f;
    texts_["Edit" + std::to_string(7 + 2 * k)] = f;
  }
  enabled_["PageControl1"] = false;
  enabled_["ComboBox6"] = false;
  enabled_["ComboBox7"] = false;
  colors["U_Status"] = "red";
}

void FakeFormView::AddCombo(const std::string& name, std::vector<std::string> items, int index,
                            const std::string& text) {
  items_[name] = std::move(items);
  index_[name] = -1;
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
    if (col > 0 && col + word > columns) {
      ++rows;
      col = 0;
    }
    for (col += word; col > columns; col -= columns) ++rows;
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
  if (control == "StatusBar1") return status;
  auto it = texts_.find(control);
  return it == texts_.end() ? std::string() : it->second;
}

void FakeFormView::SetText(std::string_view control, const std::string& text) {
  texts_[std::string(control)] = text;
  auto items = items_.find(control);
  if (items != items_.end()) {
    auto pos = std::find(items->second.begin(), items->second.end(), text);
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
  return it == enabled_.end() ? true : it->second;
}

int FakeFormView::Position(std::string_view control) const {
  auto it = positions_.find(control);
  return it == positions_.end() ? 0 : it->second;
}

}  // namespace radiocfg::testing
