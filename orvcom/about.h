// About box: product name and version; shown without modality, one instance.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "FormPointer.h"

namespace orvcom {

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  // Only the window; its controls are made by MakeControls(), at the latest
  // when it is shown.
  struct LaterControls {};
  TAboutBox(QWidget* parent, LaterControls);

  // Makes the controls if they are not made yet.
  void MakeControls();
  bool ControlsMade() const { return controlsMade_; }
  void setVisible(bool visible) override;

  void OKButtonClick();

  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* OKButton = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool controlsMade_ = false;
};

extern FormPointer<TAboutBox> AboutBox;

}  // namespace orvcom
