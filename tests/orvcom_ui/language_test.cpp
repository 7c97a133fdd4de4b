// Language choice: the texts of both languages on the three windows.
#include "Language.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <functional>

#include "Qm_srdo.h"
#include "Serialopen.h"
#include "about.h"
#include "shell_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

// One text with its value in both languages. The text is fetched by a function, so the control is
// asked after the language has been applied and not when the table is built.
struct TextCase {
  const char* what;
  std::function<QString()> read;
  const char* english;
  const char* chinese;
};

// Gives the items and the selection as one string, such as "N|O|E@0". The index shows that
// exchanging the item texts kept the selection; -1 means that nothing is selected.
QString ComboItems(QComboBox* c) {
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return items.join(QLatin1Char('|')) + QStringLiteral("@%1").arg(c->currentIndex());
}

std::vector<TextCase> Cases() {
  // The rows hold after OK in the language dialog. The letter after & is the same in both columns,
  // so Alt+F opens the first menu in either language. Rows with two equal columns guard texts that
  // the choice must leave alone.
  return {
      {"Form1 caption", [] { return Form1->windowTitle(); }, "VUDADIZADID UDOD UZIZUVIZ",
       "数传电台演示软件"},
      {"AboutBox Label1", [] { return AboutBox->Label1->text(); }, " ", " "},
      {"AboutBox caption", [] { return AboutBox->windowTitle(); }, "About", "About"},
      {"AboutBox Copyright", [] { return AboutBox->Copyright->text(); }, " ", " "},
      {"FIle_M", [] { return Form1->FIle_M->title(); }, "File(&F)", "文件(&F)"},
      {"FileRead", [] { return Form1->FileRead->text(); }, "Read Paras(&R)", "读电台(&R)"},
      {"FileWrite", [] { return Form1->FileWrite->text(); }, "Write Paras(&W)", "写电台(&W)"},
      {"FileExit", [] { return Form1->FileExit->text(); }, "Exit(&X)", "退出(&X)"},
      {"Seri_M", [] { return Form1->Seri_M->title(); }, "Edit(&E)", "电台(&E)"},
      {"Seri_C_M", [] { return Form1->Seri_C_M->text(); }, "Close Port(&C)", "关闭串口(&C)"},
      {"Seri_O_M", [] { return Form1->Seri_O_M->text(); }, "Open Port(&O)", "打开串口(&O)"},
      {"Help_M", [] { return Form1->Help_M->title(); }, "Help(&H)", "帮助(&H)"},
      {"Help_U_M", [] { return Form1->Help_U_M->text(); }, "Manual(&M)", "使用说明(&M)"},
      {"Help_A_M", [] { return Form1->Help_A_M->text(); }, "About(&A)", "关于(&A)"},
      {"Test_M", [] { return Form1->Test_M->text(); }, "Test", "测试"},
      {"GroupBox3", [] { return Form1->GroupBox3->title(); }, "Model", "电台型号"},
      {"GroupBox1", [] { return Form1->GroupBox1->title(); }, "Para Set", "电台参数"},
      {"GroupBox2", [] { return Form1->GroupBox2->title(); }, "Comunication", "数据传输"},
      {"ParaModel", [] { return Form1->ParaModel->text(); }, "Model", "电台型号"},
      {"ParaID", [] { return Form1->ParaID->text(); }, "SN", "电台ID码"},
      {"ParaChnn", [] { return Form1->ParaChnn->text(); }, "Chno No.", "信道号"},
      {"ParaAriBaud", [] { return Form1->ParaAriBaud->text(); }, "Air Rate", "空中速率"},
      {"ParaSerialBaud", [] { return Form1->ParaSerialBaud->text(); }, "Uart Rate", "串口模式"},
      {"ParaSerialParity", [] { return Form1->ParaSerialParity->text(); }, "Uart Parity",
       "串口检验"},
      {"Panel8", [] { return Form1->Panel8->text(); }, "Receive", "接收区"},
      {"Panel9", [] { return Form1->Panel9->text(); }, "Transmitt", "发送区"},
      {"Check_RecHex", [] { return Form1->Check_RecHex->text(); }, "Hex Display", "十六进制显示"},
      {"Check_TrttHex", [] { return Form1->Check_TrttHex->text(); }, "Hex Send", "十六进制发送"},
      {"Check_AutoClr", [] { return Form1->Check_AutoClr->text(); }, "Auto Cls", "自动清空"},
      {"Check_AutoTrtt", [] { return Form1->Check_AutoTrtt->text(); }, "Auto Send", "自动发送"},
      {"Button_ClrRecMemo", [] { return Form1->Button_ClrRecMemo->text(); }, "Cls RX Datas",
       "清空接收区"},
      {"Button_ManulTrtt", [] { return Form1->Button_ManulTrtt->text(); }, "Manual Send",
       "手动发送"},
      {"Button1", [] { return Form1->Button1->text(); }, "Stop Display", "停止显示"},
      {"Button3", [] { return Form1->Button3->text(); }, "Counter Reset", "复位计数器"},
      {"Button_ClrTrttMemo", [] { return Form1->Button_ClrTrttMemo->text(); }, "Cls TX datas",
       "清空发送区"},
      {"Label9", [] { return Form1->Label9->text(); }, "TX Timeout", "自动发送周期"},
      {"Label10", [] { return Form1->Label10->text(); }, "MSEL", "毫秒"},
      {"Serial_Form caption", [] { return Serial_Form->windowTitle(); }, "Port Property",
       "串口配置"},
      {"Serial GroupBox1", [] { return Serial_Form->GroupBox1->title(); }, "Port Set", "端口属性"},
      {"Serial Label2", [] { return Serial_Form->Label2->text(); }, "Port No.", "端口号"},
      {"Serial Label1", [] { return Serial_Form->Label1->text(); }, "port Rate", "波特率"},
      {"Serial Label3", [] { return Serial_Form->Label3->text(); }, "Parity", "检验位"},
      {"Serial Label4", [] { return Serial_Form->Label4->text(); }, "Data bits", "数据位"},
      {"Serial Label5", [] { return Serial_Form->Label5->text(); }, "Stop bits", "停止位"},
      {"ComboParity", [] { return ComboItems(Serial_Form->ComboParity); }, "N|O|E@0", "无|奇|偶@0"},
      {"Serial Button1", [] { return Serial_Form->Button1->text(); }, "OK", "确定"},
      {"Serial Button2", [] { return Serial_Form->Button2->text(); }, "Cancel", "取消"},
      {"ComboRadioParity", [] { return ComboItems(Form1->ComboRadioParity); }, "N|O|E@-1",
       "无检验|奇检验|偶检验@-1"},
      {"Speed_R hint", [] { return Form1->Speed_R->toolTip(); }, "Read Para", "读参数"},
      {"Speed_W hint", [] { return Form1->Speed_W->toolTip(); }, "Write Para", "写参数"},
      {"Speed_O hint", [] { return Form1->Speed_O->toolTip(); }, "Open Port", "打开串口"},
      {"Speed_C hint", [] { return Form1->Speed_C->toolTip(); }, "Close Port", "关闭串口"},
      {"Speed_E hint", [] { return Form1->Speed_E->toolTip(); }, "Exit", "退出"},
      {"status panel 3", [] { return Form1->PanelText(3); }, "Disconnect...", "断开的"},
      // The same in both languages.
      {"BitBtn1 hint", [] { return Form1->BitBtn1->toolTip(); }, "About", "About"},
      {"Help_A_M hint", [] { return Form1->Help_A_M->toolTip(); }, "Help Contents",
       "Help Contents"},
      {"ProductName", [] { return AboutBox->ProductName->text(); }, "VUDADIZADID  UDOD  UZIZUVIZ",
       "VUDADIZADID  UDOD  UZIZUVIZ"},
      {"PanelTrttTest", [] { return Form1->PanelTrttTest->text(); }, "ERR TEST", "ERR TEST"},
      {"status panel 1", [] { return Form1->PanelText(1); }, "COMX", "COMX"},
  };
}

// The parameter is true for English and false for Chinese, and goes to ChooseLanguage as it is.
class LanguageTest : public ShellTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LanguageTest, OkAppliesTheTextsOfTheChosenLanguage) {
  const bool english = GetParam();
  ASSERT_TRUE(Form2->isVisible());
  ASSERT_FALSE(Form1->isVisible());
  ChooseLanguage(english);

  // 0 stands for Chinese but is also the value when no language was chosen. For Chinese the flag
  // alone therefore proves little, and the windows and texts have to confirm the choice.
  EXPECT_EQ(LanguageFlag, english ? 1 : 0);
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_TRUE(Form1->isVisible());
  // These are expectations and not assertions, so one run lists each wrong text under its name.
  // The literals are UTF-8 and have to be converted before they are compared.
  for (const TextCase& c : Cases())
    EXPECT_EQ(c.read(), QString::fromUtf8(english ? c.english : c.chinese)) << c.what;
}

TEST_P(LanguageTest, EveryFieldIsNamedByTheCaptionNextToIt) {
  ChooseLanguage(GetParam());
  const std::pair<QWidget*, QLabel*> fields[] = {
      {Form1->EditModelVer, Form1->ParaModel},
      {Form1->ComboChnn, Form1->ParaChnn},
      {Form1->ComboRadioSerBaud, Form1->ParaSerialBaud},
      {Form1->ComboRadioParity, Form1->ParaSerialParity},
      {Form1->Edit_TrttPerio, Form1->Label9},
      {Form1->Edit1, Form1->Panel3},
      {Serial_Form->Comb_ComNo, Serial_Form->Label2},
      {Serial_Form->ComboBaudRate, Serial_Form->Label1},
      {Serial_Form->ComboParity, Serial_Form->Label3},
  };
  for (const auto& [field, caption] : fields) {
    // The buddy ties the label to its field for the keyboard, the accessible name does so for a
    // screen reader. The name has to equal the caption in the language chosen, so code that
    // changes a caption must set the field's name too, or the field keeps its old one.
    EXPECT_EQ(caption->buddy(), field) << field->objectName().toStdString();
    EXPECT_EQ(field->accessibleName(), caption->text()) << field->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

// Looks for UTF-16 units from 3400 to 9FFF, where the common Chinese characters lie: 文 is 6587 and
// counts. An empty string gives false. Full-width punctuation such as U+FF08 is outside the range
// and goes unnoticed.
bool HasHan(const QString& s) {
  for (QChar ch : s)
    if (ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF) return true;
  return false;
}

TEST_F(ShellTest, EnglishLeavesNoChineseTextInTheMainWindowOrPortDialog) {
  ChooseLanguage(true);
  for (QWidget* top : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Serial_Form)}) {
    EXPECT_FALSE(HasHan(top->windowTitle()));
    // Looks at QObject and not QWidget, since a QAction is no widget. An object of a kind not
    // handled below leaves the text empty and passes, so a new kind of control with a caption
    // needs its own line here.
    for (QObject* o : top->findChildren<QObject*>()) {
      QString text;
      if (auto* l = qobject_cast<QLabel*>(o)) text = l->text();
      if (auto* b = qobject_cast<QAbstractButton*>(o)) text = b->text() + b->toolTip();
      if (auto* g = qobject_cast<QGroupBox*>(o)) text = g->title();
      if (auto* m = qobject_cast<QMenu*>(o)) text = m->title();
      if (auto* a = qobject_cast<QAction*>(o)) text = a->text();
      // The items are joined, so one Chinese item among English ones is enough to fail.
      if (auto* c = qobject_cast<QComboBox*>(o))
        for (int i = 0; i < c->count(); ++i) text += c->itemText(i);
      EXPECT_FALSE(HasHan(text)) << o->objectName().toStdString() << ": " << text.toStdString();
    }
  }
}

// Closing the dialog must not count as a choice: the program is ended exactly once and the flag
// keeps its first value.
TEST_F(ShellTest, ClosingTheLanguageDialogEndsTheProgramWithoutTheMainWindow) {
  ASSERT_TRUE(Form2->isVisible());
  Form2->close();
  EXPECT_EQ(endProgramCalls, 1);
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_EQ(LanguageFlag, 0);
}

// QDialog calls reject() for Escape, so the test calls it directly. QDialog's own close handling
// goes through reject() too, so a change there has to keep this test and the one above passing:
// Escape does nothing, closing ends the program.
TEST_F(ShellTest, EscapeDoesNotCloseTheLanguageDialog) {
  Form2->reject();
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_EQ(endProgramCalls, 0);
}

// Every caption of the windows is drawn whole in their pictures.
const std::vector<std::string> kAllShown;

// The expected list is empty, so a failure prints the faults found instead of a bare false. The
// language dialog has to be pictured first, because ChooseLanguage hides it.
TEST_F(ShellTest, Screenshots) {
  EXPECT_EQ(ScreenshotFaults(Form2, QStringLiteral("orvcom_language_dialog")), kAllShown);
  ChooseLanguage(true);
  EXPECT_EQ(ScreenshotFaults(Form1, QStringLiteral("orvcom_main_english")), kAllShown);
  // The click has to return with the port dialog still open. If it waited for the dialog to close,
  // the next line would not be reached.
  Form1->Speed_O->click();
  EXPECT_EQ(ScreenshotFaults(Serial_Form, QStringLiteral("orvcom_port_dialog_english")), kAllShown);
  Form1->Help_A_MClick();
  EXPECT_EQ(ScreenshotFaults(AboutBox, QStringLiteral("orvcom_about")), kAllShown);
}

TEST_F(ShellTest, ScreenshotsChinese) {
  ChooseLanguage(false);
  EXPECT_EQ(ScreenshotFaults(Form1, QStringLiteral("orvcom_main_chinese")), kAllShown);
  Form1->Speed_O->click();
  EXPECT_EQ(ScreenshotFaults(Serial_Form, QStringLiteral("orvcom_port_dialog_chinese")), kAllShown);
  // These two clicks, in this order, bring the window into service mode. The assertion ends the
  // test if they did not, so the ordinary window is not pictured under the service name.
  Form1->Panel10Click();
  Form1->Panel11Click();
  ASSERT_TRUE(Form1->ServiceMode());
  EXPECT_EQ(ScreenshotFaults(Form1, QStringLiteral("orvcom_service_mode")), kAllShown);
}

}  // namespace
}  // namespace orvtest
