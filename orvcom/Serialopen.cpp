/*
 * Builds and runs the port settings dialog. With LaterControls the constructor makes only the
 * window, and the widget pointers stay null until MakeControls runs, at the latest in setVisible.
 * Each show refreshes the port tooltips, and the OK button passes the chosen item indexes to
 * DialogOpenPort, which opens the port. Data bits and stop bits are shown but not passed on.
 */
#include "Serialopen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Icons.h"
#include "QmControls.h"
#include "Qmcmd.h"

namespace orvcom {

FormPointer<TSerial_Form> Serial_Form;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

QComboBox* MakeCombo(QWidget* parent, const QmComboDesign& design) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(design.name));
  for (const std::string& item : design.items) c->addItem(QString::fromStdString(item));
  // Set after the items, because Qt selects the first item added to an empty box; an index of -1
  // then clears the selection and lets the placeholder show.
  c->setCurrentIndex(design.index);
  // What a box without selection shows ("9600", the rate it then opens at).
  if (!design.text.empty()) c->setPlaceholderText(QString::fromStdString(design.text));
  c->setEnabled(design.enabled);
  c->setMinimumWidth(100);
  return c;
}

}  // namespace

TSerial_Form::TSerial_Form(QWidget* parent) : TSerial_Form(parent, LaterControls{}) {
  MakeControls();
}

TSerial_Form::TSerial_Form(QWidget* parent, LaterControls) : QDialog(parent) {
  setObjectName(QStringLiteral("Serial_Form"));
  setWindowTitle(QStringLiteral("串口配置"));
  setModal(false);
}

void TSerial_Form::MakeControls() {
  if (controlsMade_) return;
  // Guards against a second set of widgets, since both the plain constructor and each show come
  // here.
  controlsMade_ = true;
  setWindowIcon(MakeToolIcon(ToolIcon::OpenPort));

  GroupBox1 = new QGroupBox(QStringLiteral("端口属性"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Label1 = MakeLabel(GroupBox1, "Label1", QStringLiteral("波特率"));
  Label2 = MakeLabel(GroupBox1, "Label2", QStringLiteral("端口号"));
  Label3 = MakeLabel(GroupBox1, "Label3", QStringLiteral("检验位"));
  Label4 = MakeLabel(GroupBox1, "Label4", QStringLiteral("数据位"));
  Label5 = MakeLabel(GroupBox1, "Label5", QStringLiteral("停止位"));

  Comb_ComNo = MakeCombo(GroupBox1, QmCombo(QmCtl::Comb_ComNo));
  ComboBaudRate = MakeCombo(GroupBox1, QmCombo(QmCtl::ComboBaudRate));
  ComboParity = MakeCombo(GroupBox1, QmCombo(QmCtl::ComboParity));
  Comb_DataBit = MakeCombo(GroupBox1, QmDataBitsCombo());
  Comb_StopBit = MakeCombo(GroupBox1, QmStopBitsCombo());

  Button1 = new QPushButton(QStringLiteral("确定"), GroupBox1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("取消"), GroupBox1);
  Button2->setObjectName(QStringLiteral("Button2"));
  // Otherwise Qt would make this the default button while it has the focus.
  Button2->setAutoDefault(false);

  auto* grid = new QGridLayout(GroupBox1);
  grid->setHorizontalSpacing(10);
  int row = 0;
  // The label numbers do not follow the rows: the port comes first, as Label2.
  // UpdateAccessibleNames repeats these pairs and must match them.
  for (auto [label, combo] : {std::pair<QLabel*, QComboBox*>{Label2, Comb_ComNo},
                              {Label1, ComboBaudRate},
                              {Label3, ComboParity},
                              {Label4, Comb_DataBit},
                              {Label5, Comb_StopBit}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(combo, row, 1);
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  // row is 5 here, one past the last pair, and the buttons span both columns.
  grid->addLayout(buttons, row, 0, 1, 2);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(GroupBox1);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(Button1, &QPushButton::clicked, this, &TSerial_Form::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TSerial_Form::Button2Click);
  UpdateAccessibleNames();
}

// Qt's show() and hide() both come through here. The controls must exist before the base call,
// which leads to showEvent, and that uses Comb_ComNo.
void TSerial_Form::setVisible(bool visible) {
  if (visible) MakeControls();
  QDialog::setVisible(visible);
}

// Needs the controls made, as it follows their pointers without a check.
void TSerial_Form::UpdateAccessibleNames() {
  for (auto [label, combo] : {std::pair<QLabel*, QComboBox*>{Label2, Comb_ComNo},
                              {Label1, ComboBaudRate},
                              {Label3, ComboParity},
                              {Label4, Comb_DataBit},
                              {Label5, Comb_StopBit}}) {
    label->setBuddy(combo);
    combo->setAccessibleName(label->text());
  }
}

void TSerial_Form::showEvent(QShowEvent* event) {
  for (int i = 0; i < 8; ++i) {
    // Item i stands for COM i + 1, the same step DialogOpenPort makes.
    Comb_ComNo->setItemData(i, QString::fromStdString(PortToolTip(i + 1)), Qt::ToolTipRole);
  }
  QDialog::showEvent(event);
}

// A false result leaves the dialog open, so that another port can be chosen.
void TSerial_Form::Button1Click() {
  // Any port still open is closed before the chosen one is opened, whatever
  // number it was recorded under.
  if (DialogOpenPort(Comb_ComNo->currentIndex(), ComboBaudRate->currentIndex(),
                     ComboParity->currentIndex()))
    close();
}

void TSerial_Form::Button2Click() {
  close();
}

}  // namespace orvcom
