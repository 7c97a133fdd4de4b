/*
 * Takes a picture of a widget and lists the controls whose text did not come out whole in it.
 * TextsNotShown walks the widget and its descendants, gets each caption and its widths from
 * TextOf, then looks up the control's rectangle in the picture. Blankness is judged from pixels,
 * clipping from font metrics and the live widget's width, so the picture must be of the same
 * widget in its present layout.
 */
#include "picture_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace picturetest {

namespace {

// What is drawn of a caption: "&&" is a "&", a single "&" underlines.
QString Drawn(QString text) {
  // The pair is parked as \x01 so that removing single marks cannot take it: "A&&B(&C)" ends as
  // "A&B(C)".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

int Widest(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// The text a control shows, the width it needs for it (-1: not checked) and
// the width it has; false for controls without a text of their own.
bool TextOf(QWidget* w, QString& text, int& needs, int& has) {
  const QFontMetrics fm = w->fontMetrics();
  // Stays -1 for wrapped labels, line edits, text areas and combo boxes, which can thus be
  // reported blank but not clipped.
  needs = -1;
  has = w->contentsRect().width();
  if (auto* l = qobject_cast<QLabel*>(w)) {
    if (Qt::mightBeRichText(l->text()) || !l->pixmap().isNull()) return false;
    text = Drawn(l->text());
    if (!l->wordWrap()) needs = Widest(fm, text) + 2 * l->margin();
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    text = Drawn(b->text());
    // The size hint counts the indicator beside the text, so it is compared with the whole width,
    // not the contents width.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      needs = b->sizeHint().width();
      has = b->width();
    } else if (qobject_cast<QPushButton*>(w)) {
      needs = Widest(fm, text) + 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
      has = b->width();
    }
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    text = Drawn(g->title());
    needs = fm.horizontalAdvance(text);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // In other echo modes the field does not draw its text as typed; an empty text makes the
    // caller pass it over.
    text = e->echoMode() == QLineEdit::Normal ? e->text() : QString();
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
    text = t->toPlainText();
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    text = c->currentText();
  } else {
    return false;
  }
  return !text.trimmed().isEmpty();
}

bool OneColour(const QImage& shot, const QRect& r) {
  const QRect area = r.intersected(shot.rect());
  // A control lying wholly outside the picture counts as blank.
  if (area.isEmpty()) return true;
  const QRgb first = shot.pixel(area.topLeft());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shot.pixel(x, y) != first) return false;
  return true;
}

}  // namespace

QImage Picture(QWidget* w) {
  QImage shot = w->grab().toImage();
  shot.setDevicePixelRatio(1);
  return shot;
}

std::vector<std::string> TextsNotShown(QWidget* w, const QImage& shot) {
  std::vector<std::string> faults;
  QList<QWidget*> controls = w->findChildren<QWidget*>();
  controls.prepend(w);
  for (QWidget* c : controls) {
    // isVisibleTo ignores whether w itself is on screen, so a window not yet shown can be checked
    // too.
    if (c != w && !c->isVisibleTo(w)) continue;
    QString text;
    int needs = 0, has = 0;
    if (!TextOf(c, text, needs, has)) continue;
    const std::string what = c->objectName().toStdString() + " '" + text.toStdString() + "'";
    // A text area's own background is one colour; its text is in the viewport.
    QWidget* drawn = c;
    if (auto* t = qobject_cast<QPlainTextEdit*>(c)) drawn = t->viewport();
    const QRect area(drawn->mapTo(w, QPoint(0, 0)), drawn->size());
    if (OneColour(shot, area)) faults.push_back(what + ": blank");
    // An exact fit passes, and a control may get both a blank and a clipped line.
    if (needs > has) {
      faults.push_back(what + ": clipped (needs " + std::to_string(needs) + " px, has " +
                       std::to_string(has) + ")");
    }
  }
  return faults;
}

}  // namespace picturetest
