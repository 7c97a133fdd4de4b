/*
 * Shows the start dialog where the user picks English or Chinese, then writes that language's
 * texts into the windows that exist. OK stores the choice in LanguageFlag and calls
 * ApplyLanguageTexts, which builds a table of rows (a setter with its English and Chinese text)
 * and runs it row by row. English mode writes every row. Chinese mode writes only the rows marked
 * for both languages and otherwise relies on the Chinese design texts already in the windows.
 */
#include "Language.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "Icons.h"
#include "QmControls.h"
#include "Qm_srdo.h"
#include "Serialopen.h"
#include "about.h"

namespace orvcom {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("WELCOM"));
  // CustomizeWindowHint drops the default title bar hints, so the title and the close button have
  // to be asked for by name.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowIcon(MakeToolIcon(ToolIcon::Program));
  // Set before the dialog can be closed; closeEvent runs whatever is stored here at that time, so
  // a replacement takes effect at once.
  EndProgram = [] { QCoreApplication::quit(); };

  Radio_English = new QRadioButton(QStringLiteral("English"), this);
  Radio_English->setObjectName(QStringLiteral("Radio_English"));
  Radio_Chinese = new QRadioButton(QStringLiteral("中 文"), this);
  Radio_Chinese->setObjectName(QStringLiteral("Radio_Chinese"));
  // Pressing OK without touching the radios therefore gives Chinese, the same as the flag's start
  // value 0.
  Radio_Chinese->setChecked(true);
  auto* group = new QButtonGroup(this);
  group->addButton(Radio_English);
  group->addButton(Radio_Chinese);

  BitBtn1 = new QPushButton(MakeToolIcon(ToolIcon::Ok), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn1->setAutoDefault(true);
  BitBtn1->setMinimumWidth(90);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);

  auto* radios = new QVBoxLayout;
  radios->addWidget(Radio_English);
  radios->addWidget(Radio_Chinese);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(BitBtn1);
  row->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->setSpacing(12);
  auto* radioRow = new QHBoxLayout;
  radioRow->addStretch(1);
  radioRow->addLayout(radios);
  radioRow->addStretch(1);
  outer->addLayout(radioRow);
  outer->addLayout(row);
  // Wide enough for the title bar to show the whole caption.
  const QSize hint = sizeHint();
  // The hint is read after the layouts are filled, or it would miss their contents. A hint 180
  // wide gives a 240 wide dialog, one 300 wide stays at 300.
  setFixedSize(qMax(hint.width(), 240), hint.height());
}

// Empty on purpose: QDialog turns Esc into reject(), which would hide the dialog with no language
// chosen and without EndProgram being run.
void TForm2::reject() {}

// Does not call QDialog::closeEvent, which goes through reject(); as that does nothing here, the
// base class would refuse the close.
void TForm2::closeEvent(QCloseEvent* e) {
  e->accept();
  // Calling an empty std::function throws, hence the test.
  if (EndProgram) EndProgram();
}

void TForm2::BitBtn1Click() {
  // hide() sends no close event, so EndProgram is not run on this path.
  hide();
  if (Form1) Form1->show();
  // Must come before ApplyLanguageTexts, which picks the column through IsEnglish().
  LanguageFlag = Radio_Chinese->isChecked() ? 0 : 1;
  ApplyLanguageTexts();
}

namespace {

// One row of the text table: the setter, the English text, the Chinese text,
// and whether Chinese mode writes it too (otherwise the design text stays).
struct TextRow {
  std::function<void(const QString&)> set;
  QString english;
  QString chinese;
  bool both = false;
};

// Makes a setter that finds the right text property when it runs. QAbstractButton covers push
// buttons, check boxes and radio buttons alike; a widget of no listed kind gets the text as its
// window title. The setter holds a bare pointer, so it must not outlive the widget.
std::function<void(const QString&)> Caption(QWidget* w) {
  return [w](const QString& t) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(t);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      box->setTitle(t);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      button->setText(t);
    } else {
      w->setWindowTitle(t);
    }
  };
}

std::function<void(const QString&)> Title(QWidget* w) {
  return [w](const QString& t) { w->setWindowTitle(t); };
}

std::function<void(const QString&)> Menu(QMenu* m) {
  return [m](const QString& t) { m->setTitle(t); };
}

std::function<void(const QString&)> Item(QAction* a) {
  return [a](const QString& t) { a->setText(t); };
}

std::function<void(const QString&)> Hint(QWidget* w) {
  return [w](const QString& t) { w->setToolTip(t); };
}

// Replaces a list's items ("a|b|c") and selects its start position.
std::function<void(const QString&)> Items(QComboBox* c, int selection) {
  return [c, selection](const QString& t) {
    // Clearing loses the user's choice, and filling an empty list may select its first item by
    // itself. The index is therefore set last; -1 leaves nothing selected.
    c->clear();
    c->addItems(t.split(QLatin1Char('|')));
    c->setCurrentIndex(selection);
  };
}

// A list's items in one language, as Items takes them.
std::string Joined(const std::vector<std::string>& items) {
  std::string t;
  // The bar goes in only when there is text before it: N, O, E become "N|O|E". An item must not
  // contain a bar itself, as Items would split it in two.
  for (const std::string& item : items) t += (t.empty() ? "" : "|") + item;
  return t;
}

// Built anew for each call, so the rows hold the windows that exist at that moment; a missing
// window simply adds no rows. The setters keep plain pointers, so the table should be used at once
// and not stored.
std::vector<TextRow> TextTable() {
  std::vector<TextRow> rows;
  auto add = [&rows](std::function<void(const QString&)> set, const char* en, const char* zh,
                     bool both = false) {
    rows.push_back({std::move(set), QString::fromUtf8(en), QString::fromUtf8(zh), both});
  };
  auto addItems = [&add](QComboBox* box, QmCtl c) {
    const QmComboDesign& d = QmCombo(c);
    // The joined strings are temporaries, but add copies them into QStrings before they go. These
    // rows are not marked for both languages, so Chinese mode leaves the list and its selection
    // alone.
    add(Items(box, d.index), Joined(d.Items(true)).c_str(), Joined(d.Items(false)).c_str());
  };
  TForm1* f = Form1;
  TAboutBox* a = AboutBox;
  TSerial_Form* s = Serial_Form;
  if (f) add(Title(f), "VUDADIZADID UDOD UZIZUVIZ", "数传电台演示软件", true);
  if (a) {
    // One blank in both languages, so the label's design text is replaced whichever language is
    // chosen.
    add(Caption(a->Label1), " ", " ", true);
    add(Title(a), "About", "About", true);
    add(Caption(a->Copyright), " ", " ", true);
  }
  if (f) {
    add(Menu(f->FIle_M), "File(&F)", "文件(&F)");
    add(Item(f->FileRead), "Read Paras(&R)", "读电台(&R)");
    add(Item(f->FileWrite), "Write Paras(&W)", "写电台(&W)");
    add(Item(f->FileExit), "Exit(&X)", "退出(&X)");
    add(Menu(f->Seri_M), "Edit(&E)", "电台(&E)");
    add(Item(f->Seri_C_M), "Close Port(&C)", "关闭串口(&C)");
    add(Item(f->Seri_O_M), "Open Port(&O)", "打开串口(&O)");
    add(Menu(f->Help_M), "Help(&H)", "帮助(&H)");
    add(Item(f->Help_U_M), "Manual(&M)", "使用说明(&M)");
    add(Item(f->Help_A_M), "About(&A)", "关于(&A)");
    add(Item(f->Test_M), "Test", "测试");
    add(Caption(f->GroupBox3), "Model", "电台型号");
    add(Caption(f->GroupBox1), "Para Set", "电台参数");
    add(Caption(f->GroupBox2), "Comunication", "数据传输");
    add(Caption(f->ParaModel), "Model", "电台型号");
    add(Caption(f->ParaID), "SN", "电台ID码");
    add(Caption(f->ParaChnn), "Chno No.", "信道号");
    add(Caption(f->ParaAriBaud), "Air Rate", "空中速率");
    add(Caption(f->ParaSerialBaud), "Uart Rate", "串口模式");
    // Not among the designed English texts; without it the label stays Chinese.
    add(Caption(f->ParaSerialParity), "Uart Parity", "串口检验");
    add(Caption(f->Panel8), "Receive", "接收区");
    add(Caption(f->Panel9), "Transmitt", "发送区");
    add(Caption(f->Check_RecHex), "Hex Display", "十六进制显示");
    add(Caption(f->Check_TrttHex), "Hex Send", "十六进制发送");
    add(Caption(f->Check_AutoClr), "Auto Cls", "自动清空");
    add(Caption(f->Check_AutoTrtt), "Auto Send", "自动发送");
    add(Caption(f->Button_ClrRecMemo), "Cls RX Datas", "清空接收区");
    add(Caption(f->Button_ManulTrtt), "Manual Send", "手动发送");
    add(Caption(f->Button1), "Stop Display", "停止显示");
    add(Caption(f->Button3), "Counter Reset", "复位计数器");
    add(Caption(f->Button_ClrTrttMemo), "Cls TX datas", "清空发送区");
    add(Caption(f->Label9), "TX Timeout", "自动发送周期");
    add(Caption(f->Label10), "MSEL", "毫秒");
  }
  if (s) {
    add(Title(s), "Port Property", "串口配置");
    add(Caption(s->GroupBox1), "Port Set", "端口属性");
    add(Caption(s->Label2), "Port No.", "端口号");
    add(Caption(s->Label1), "port Rate", "波特率");
    add(Caption(s->Label3), "Parity", "检验位");
    add(Caption(s->Label4), "Data bits", "数据位");
    add(Caption(s->Label5), "Stop bits", "停止位");
    addItems(s->ComboParity, QmCtl::ComboParity);
    add(Caption(s->Button1), "OK", "确定");
    add(Caption(s->Button2), "Cancel", "取消");
  }
  if (f) {
    addItems(f->ComboRadioParity, QmCtl::ComboRadioParity);
    add(Hint(f->Speed_R), "Read Para", "读参数");
    add(Hint(f->Speed_W), "Write Para", "写参数");
    add(Hint(f->Speed_O), "Open Port", "打开串口");
    add(Hint(f->Speed_C), "Close Port", "关闭串口");
    add(Hint(f->Speed_E), "Exit", "退出");
    // In English mode this puts panel 3 back to its start text "Disconnect...", whatever it showed
    // before, so the texts belong before a port is opened.
    add([f](const QString& t) { f->SetPanelText(3, t); }, QmStartPanelText(3, true).c_str(),
        QmStartPanelText(3, false).c_str());
    add([f](const QString& t) { f->StatusBar1->setAccessibleName(t); }, "Status bar", "状态栏");
  }
  return rows;
}

}  // namespace

// Expects LanguageFlag to be set already. Chinese mode does not undo an earlier English run: rows
// not marked for both stay as they are.
void ApplyLanguageTexts() {
  const bool english = IsEnglish();
  for (const TextRow& row : TextTable()) {
    if (english)
      row.set(row.english);
    else if (row.both)
      row.set(row.chinese);
  }
  // Done in either language and after the loop, so the captions are already in place by then.
  if (Form1) Form1->UpdateAccessibleNames();
  if (Serial_Form) Serial_Form->UpdateAccessibleNames();
}

}  // namespace orvcom
