#include "Test.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TFormTest* FormTest = nullptr;

TFormTest::TFormTest(QWidget* parent) : QDialog(parent) {
  setObjectName("FormTest");
  setWindowTitle(QStringLiteral("测试"));
}

void TFormTest::Button1Click() {}
void TFormTest::Button6Click() {}
void TFormTest::Button5Click() {}
void TFormTest::Button3Click() {}
void TFormTest::Button4Click() {}
void TFormTest::Button2Click() {}
