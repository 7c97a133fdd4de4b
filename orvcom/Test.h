// Register test dialog FormTest: register read/write and the transmit test.
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFormTest : public QDialog {
  Q_OBJECT

 public:
  explicit TFormTest(QWidget* parent = nullptr);

  QGroupBox* GroupBox3 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button5 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QPushButton* Button3 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* Button4 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* EditDis = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QPushButton* Button2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

 public slots:
  void Button1Click();
  void Button6Click();
  void Button5Click();
  void Button3Click();
  void Button4Click();
  void Button2Click();
};

extern TFormTest* FormTest;
