// The window as the engine sees it (FormView): controls by their design
// names, texts, items, flags, slider positions and indicator colours.
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <stdexcept>

#include "Unit1.h"
#include "Unit1_parts.h"

using radiocfg::TShape;
using radiocfg::form::Q;
namespace ctl = radiocfg::ctl;

QWidget* TForm1::Find(std::string_view control) const {
  auto* w = Control(control);
  if (!w) throw std::invalid_argument("没有控件 " + std::string(control));
  return w;
}

void TForm1::SetStatus(const std::string& text) {
  const QString shown = Q(text);
  status_[0]->setText(shown);
  // The panel keeps its width: a text it cuts off (a refusal naming several
  // fields or the steps a frequency could be) is whole on hover.
  const bool cut =
      status_[0]->fontMetrics().horizontalAdvance(shown) > status_[0]->contentsRect().width();
  status_[0]->setToolTip(cut ? shown : QString());
}

void TForm1::AppendLog(const std::string& line) {
  memo_->appendPlainText(Q(line));
}

void TForm1::ClearLog() {
  memo_->clear();
}

// Lines as the memo shows them: a wrapped line counts once per row.
int TForm1::LogLineCount() const {
  const QTextDocument* doc = memo_->document();
  if (doc->isEmpty()) return 0;
  // The text width the memo wraps at, also before it is first shown.
  const int frame = 2 * memo_->frameWidth();
  const int bar = memo_->verticalScrollBar()->sizeHint().width();
  const qreal width = memo_->width() - frame - bar - 2 * doc->documentMargin();
  int rows = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QTextLayout layout(b.text(), memo_->font());
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(memo_->wordWrapMode());
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
    rows += std::max(lines, 1);
    if (rows > 200) break;  // all the receive handler asks
  }
  return rows;
}

QStringList TForm1::LogLines() const {
  if (memo_->document()->isEmpty()) return {};
  return memo_->toPlainText().split('\n');
}

void TForm1::ScrollLogToEnd() {
  memo_->moveCursor(QTextCursor::End);
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

std::string TForm1::Text(std::string_view control) const {
  if (control == ctl::kStatus) return status_[0]->text().toStdString();
  QWidget* w = Find(control);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  if (auto* s = qobject_cast<QSlider*>(w)) return std::to_string(s->value());
  if (w == this) return windowTitle().toStdString();
  throw std::invalid_argument("控件没有文本 " + std::string(control));
}

void TForm1::SetText(std::string_view control, const std::string& text) {
  if (control == ctl::kStatus) return SetStatus(text);
  QWidget* w = Find(control);
  const QString t = Q(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(t);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) return c->setEditText(t);
    return c->setCurrentText(t);
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setText(t);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->setText(t);
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->setTitle(t);
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->setPlainText(t);
  throw std::invalid_argument("控件没有文本 " + std::string(control));
}

// The position the logic reads follows the text shown: a typed text names
// the item it equals, or none (-1). QComboBox keeps its old current index
// while its text is typed over.
int TForm1::ItemIndex(std::string_view control) const {
  auto* c = qobject_cast<QComboBox*>(Find(control));
  if (!c) throw std::invalid_argument("不是组合框 " + std::string(control));
  const int index = c->currentIndex();
  const QString text = c->currentText();
  if (!c->isEditable() || (index >= 0 && c->itemText(index) == text)) return index;
  if (!c->property("textEdited").toBool()) return -1;
  return c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TForm1::SetItemIndex(std::string_view control, int index) {
  auto* c = qobject_cast<QComboBox*>(Find(control));
  if (!c) throw std::invalid_argument("不是组合框 " + std::string(control));
  c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int TForm1::ItemCount(std::string_view control) const {
  auto* c = qobject_cast<QComboBox*>(Find(control));
  if (!c) throw std::invalid_argument("不是组合框 " + std::string(control));
  return c->count();
}

void TForm1::SetEnabled(std::string_view control, bool enabled) {
  Find(control)->setEnabled(enabled);
}

bool TForm1::IsEnabled(std::string_view control) const {
  // The control's own flag, as a disabled page leaves its children's flags alone.
  return !Find(control)->testAttribute(Qt::WA_ForceDisabled);
}

int TForm1::Position(std::string_view control) const {
  auto* s = qobject_cast<QSlider*>(Find(control));
  if (!s) throw std::invalid_argument("不是滑块 " + std::string(control));
  return s->value();
}

void TForm1::SetPosition(std::string_view control, int position) {
  auto* s = qobject_cast<QSlider*>(Find(control));
  if (!s) throw std::invalid_argument("不是滑块 " + std::string(control));
  s->setValue(position);
}

void TForm1::SetColor(std::string_view control, const std::string& color) {
  auto* s = qobject_cast<TShape*>(Find(control));
  if (!s) throw std::invalid_argument("不是形状 " + std::string(control));
  const QColor c = QColor::fromString(Q(color));
  if (!c.isValid()) throw std::invalid_argument("未知颜色 " + color);
  s->setBrush(c);
}

QColor TForm1::ShapeColor(std::string_view control) const {
  auto* s = qobject_cast<TShape*>(Find(control));
  return s ? s->brush() : QColor();
}

QString TForm1::StatusToolTip() const {
  return status_[0]->toolTip();
}

void TForm1::Repaint(std::string_view control) {
  Find(control)->repaint();
}

bool TForm1::IsChecked(std::string_view control) const {
  auto* b = qobject_cast<QAbstractButton*>(Find(control));
  return b && b->isChecked();
}

void TForm1::SetChecked(std::string_view control, bool checked) {
  auto* b = qobject_cast<QAbstractButton*>(Find(control));
  if (!b || !b->isCheckable()) throw std::invalid_argument("不是选择框 " + std::string(control));
  b->setChecked(checked);
}

int TForm1::TabOrder(std::string_view control) const {
  const QVariant order = Find(control)->property("TabOrder");
  bool ok = false;
  const int n = order.toInt(&ok);
  return order.isValid() && ok ? n : -1;
}

void TForm1::Click(std::string_view control) {
  auto* b = qobject_cast<QAbstractButton*>(Find(control));
  if (!b) throw std::invalid_argument("不是按钮 " + std::string(control));
  // Like a click from code: runs the handler even when
  // the button or its page is disabled at that moment.
  if (b->isCheckable())
    b->setChecked(true);
  else
    emit b->clicked(false);
}
