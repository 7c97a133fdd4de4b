/*
 * Builds the small dialog that names the program and hides it again on OK. Construction sets up
 * only the window itself; the widgets come from one guarded pass, which the first constructor runs
 * at once and a later show runs if it has not happened yet. Showing then centres the fixed-size
 * window on the primary screen, and OK only hides it, so the same object can be shown again.
 */
#include "about.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "Icons.h"

namespace orvcom {

FormPointer<TAboutBox> AboutBox;

TAboutBox::TAboutBox(QWidget* parent) : TAboutBox(parent, LaterControls{}) {
  MakeControls();
}

TAboutBox::TAboutBox(QWidget* parent, LaterControls) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
}

void TAboutBox::MakeControls() {
  // The flag is set before any widget is made, so a second call returns here instead of adding a
  // second set of children and layouts.
  if (controlsMade_) return;
  controlsMade_ = true;

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setFixedSize(64, 64);
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(MakeToolPixmap(ToolIcon::Program, 64));

  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, Panel1);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  ProductName = label("ProductName", QStringLiteral("VUDADIZADID  UDOD  UZIZUVIZ"));
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  Version = label("Version", QStringLiteral("Version 1.02"));
  Copyright = label("Copyright", QStringLiteral("Copyright (C) the radio service team"));
  Label1 = label("Label1", QStringLiteral("Serial data radio configuration"));

  auto* grid = new QGridLayout(Panel1);
  grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(ProductName, 0, 1);
  grid->addWidget(Version, 1, 1);
  grid->addWidget(Copyright, 2, 0, 1, 2);
  grid->addWidget(Label1, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Panel1);
  outer->addLayout(buttons);
  // The minimum width must be set before the size is taken: sizeHint() takes it into account, and
  // the window is then fixed at that size.
  Panel1->setMinimumWidth(300);
  adjustSize();
  setFixedSize(sizeHint());
}

void TAboutBox::setVisible(bool visible) {
  // show() ends up here as well, so the controls exist and the size is final before showEvent()
  // measures the frame.
  if (visible) MakeControls();
  QDialog::setVisible(visible);
}

void TAboutBox::OKButtonClick() {
  setVisible(false);
}

void TAboutBox::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // frameGeometry() includes the title bar and move() places the frame's corner, so the whole
    // window is centred, in the area that panels leave free.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace orvcom
