/*
 * A 5 ms timer scans the top-level widgets for a visible message box, records it in boxes, calls
 * onBox and clicks one button. A tick handles at most one box, so stacked boxes are answered on
 * successive ticks.
 */
#include "box_answerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace testsupport {

BoxAnswerer::BoxAnswerer() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

void BoxAnswerer::Poll() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || !box->isVisible()) continue;
    Box b{box->windowTitle().toStdString(), box->text().toStdString(), {}};
    for (QAbstractButton* button : box->buttons()) {
      b.buttons.push_back(button->text().remove('&').toStdString());
    }
    QAbstractButton* button = nullptr;
    if (!answers.empty()) {
      // button() gives null when the box lacks the queued button; the answer is used up all the
      // same and the fallbacks apply.
      button = box->button(answers.front());
      answers.pop_front();
    }
    if (!button) button = box->button(QMessageBox::Ok);
    if (!button) button = box->button(QMessageBox::Cancel);
    if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
    boxes.push_back(b);
    if (onBox) onBox(b);
    if (button) button->click();
    return;
  }
}

}  // namespace testsupport
