// What the main window's units share: text conversion and the makers of the
// controls the layout and the production page are built from.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

#include "controls.h"

namespace radiocfg::form {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geom,
                  Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft);
// A combo box that fetches its items afresh each time its list opens.
class RefreshingCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> beforePopup;
  void showPopup() override {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
  }
};

// Editable: a value can be typed as well as chosen. Items, start selection or
// text and enabling come from the design. `made`: a combo box of a derived
// class to set up instead of a new plain one.
QComboBox* MakeCombo(QWidget* parent, const ctl::ComboDesign& design, QRect geom, QLabel* caption,
                     QComboBox* made = nullptr);
// maxLength 0: no limit. A limit holds for typing and pasting only (with
// `allowed` the characters a person may enter); the text the program shows
// (an address, a level from the radio) stays whole.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int maxLength,
                    QRect geom, QLabel* caption, const QString& allowed = {});
// An edit whose start text and enabling come from the design.
QLineEdit* MakeEdit(QWidget* parent, const ctl::TextDesign& design, int maxLength, QRect geom,
                    QLabel* caption, const QString& allowed = {});
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geom);
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title, QRect geom);

}  // namespace radiocfg::form
