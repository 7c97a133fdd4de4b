// About box: product name and version; shown without modality, one instance.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  void OKButtonClick();

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Label1;
  QPushButton* OKButton;

 protected:
  void showEvent(QShowEvent* e) override;
};

extern TAboutBox* AboutBox;
