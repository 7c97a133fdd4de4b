#include "Progressdisp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace orvcom {

TForm_Progress* Form_Progress = nullptr;

TForm_Progress::TForm_Progress(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_Progress");
  setWindowTitle("Form_Progress");
  // No border icons: title only, so the window cannot be closed by the user.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);

  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel("Label1", this);
  Label1->setObjectName("Label1");
  Label1->setMinimumWidth(260);  // no auto size: the longest phase text fits
  Label1->setWordWrap(false);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 72);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  setFixedSize(300, 90);
}

void TForm_Progress::SetPhase(const QString& caption, const QString& label, int maximum) {
  setWindowTitle(caption);
  Label1->setText(label);
  ProgressBar1->setRange(0, maximum);
  ProgressBar1->setValue(0);
}

void TForm_Progress::SetPosition(int position) {
  // Beyond the range the bar stands at its end; QProgressBar would ignore it.
  ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TForm_Progress::ShowCentred() {
  QWidget* owner = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "Form2") owner = w;
  }
  QRect area = owner ? owner->frameGeometry() : QRect();
  if (!area.isValid() && screen()) area = screen()->availableGeometry();
  if (area.isValid()) move(area.center() - rect().center());
  show();
  raise();
}

void TForm_Progress::closeEvent(QCloseEvent* e) {
  e->ignore();
}

void TForm_Progress::keyPressEvent(QKeyEvent* e) {
  // Escape would reject (close) a dialog.
  if (e->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(e);
}

}  // namespace orvcom
