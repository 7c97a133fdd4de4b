// Start-up state of the windows, exit, service mode and about box.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

#include "Language.h"
#include "Progressdisp.h"
#include "Qm_srdo.h"
#include "Serialopen.h"
#include "Test.h"
#include "about.h"
#include "shell_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

// Drives the application's global forms through clicks, menu actions and direct handler calls,
// then checks the state they leave. Form1 is the hub: its controls open the other dialogs, and its
// Panel10 and Panel11 unlock service mode while Timer1 still runs. Time advances by calling
// Timer1's handler, so limits can be hit to the tick. An exit is recorded together with the port
// and panel state at that moment, which lets a test go on and check the order of the closing
// steps.
TEST_F(ShellTest, StartUpShowsOnlyTheLanguageDialog) {
  ASSERT_TRUE(Form1 && Serial_Form && Form_Progress && AboutBox && FormTest);
  EXPECT_TRUE(Form2->isVisible());
  for (QWidget* w : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Serial_Form),
                     static_cast<QWidget*>(Form_Progress), static_cast<QWidget*>(AboutBox),
                     static_cast<QWidget*>(FormTest)})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_TRUE(Form2->Radio_Chinese->isChecked());
  EXPECT_FALSE(Form2->Radio_English->isChecked());
  EXPECT_EQ(Form1->objectName(), "Form1");
}

// A screen reader finds StatusBar1 by its role and reads each panel as it
// changes (tools/atspi_orvcom_status.sh checks the same over AT-SPI).
TEST_F(ShellTest, StatusBarIsAStatusBarToAssistiveTechnology) {
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Form1->StatusBar1);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->role(), QAccessible::StatusBar);
  // child(i) is dereferenced for six indexes below, so a shorter bar must stop the test here.
  ASSERT_EQ(bar->childCount(), 6);
  // Panels 2 and 4 are changed after the interface was obtained, so stale names would show up; the
  // other four keep their start-up text.
  Form1->SetPanelText(2, QStringLiteral("4800-E-1"));
  Form1->SetPanelText(4, QStringLiteral("TX : 12"));
  const char* want[] = {"", "COMX", "4800-E-1", "断开的", "TX : 12", "RX:0"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bar->child(i)->text(QAccessible::Name), QString::fromUtf8(want[i])) << i;
  }
}

TEST_F(ShellTest, TimersHaveTheirIntervalsAndOnlyTimer1Runs) {
  const std::tuple<QTimer*, const char*, int, bool> timers[] = {
      {Form1->Timer_SdCmd, "Timer_SdCmd", 10, false},
      {Form1->Timer_RecCmd, "Timer_RecCmd", 10, false},
      {Form1->Timer_TrttData, "Timer_TrttData", 10, false},
      {Form1->Timer_RecData, "Timer_RecData", 50, false},
      {Form1->Timer1, "Timer1", 100, true},
  };
  for (const auto& [timer, name, interval, running] : timers) {
    EXPECT_EQ(timer->objectName(), name);
    EXPECT_EQ(timer->interval(), interval) << name;
    EXPECT_EQ(timer->isActive(), running) << name;
  }
}

TEST_F(ShellTest, ControlsStartInTheirDesignState) {
  const std::array<const char*, 6> panels = {"", "COMX", "XXXX-X-1", "断开的", "TX :0", "RX:0"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Form1->PanelText(i), QString::fromUtf8(panels[i])) << i;
  EXPECT_EQ(Form1->StatusBar1->Panel(0)->width(), 0);
  EXPECT_FALSE(Form1->Speed_W->isEnabled());
  EXPECT_FALSE(Form1->FileWrite->isEnabled());
  EXPECT_TRUE(Form1->Speed_R->isEnabled());
  EXPECT_FALSE(Form1->Test_M->isVisible());
  // isHidden() is asked here because Form1 is not shown yet: isVisible() is false for every child
  // of an unshown window, while isHidden() is true only for a control hidden in its own right.
  EXPECT_TRUE(Form1->Panel2->isHidden());
  EXPECT_TRUE(Form1->ParaID->isHidden());
  EXPECT_TRUE(Form1->EditID->isHidden());
  EXPECT_TRUE(Form1->EditID->text().isEmpty());
  EXPECT_TRUE(Form1->ComboAirBaud->isHidden());
  EXPECT_FALSE(Form1->ComboAirBaud->isEnabled());
  EXPECT_FALSE(Form1->EditModelVer->isEnabled());
  EXPECT_EQ(Form1->ComboChnn->count(), 32);
  EXPECT_EQ(Form1->ComboChnn->itemText(31), "NO.32");
  EXPECT_EQ(Form1->ComboRadioSerBaud->count(), 6);
  EXPECT_EQ(Form1->ComboRadioSerBaud->itemText(5), "300");
  EXPECT_TRUE(Form1->Check_AutoClr->isChecked());
  EXPECT_FALSE(Form1->Check_AutoTrtt->isChecked());
  EXPECT_EQ(Form1->Edit_TrttPerio->text(), "1000");
  EXPECT_TRUE(Form1->Panel6->isHidden());

  EXPECT_EQ(Serial_Form->Comb_ComNo->count(), 9);
  EXPECT_EQ(Serial_Form->Comb_ComNo->currentText(), "COM1");
  EXPECT_EQ(Serial_Form->ComboBaudRate->currentIndex(), -1);
  EXPECT_EQ(Serial_Form->ComboParity->currentIndex(), 0);
  EXPECT_EQ(Serial_Form->Comb_StopBit->currentText(), "1");
}

// ---- Exit ------------------------------------------------------------------

enum class ExitPath { TitleBarClose, FileExit, SpeedE };

struct ExitCase {
  ExitPath path;
  bool english;
};

// Indexes names by the enum's value, so the array must keep the order of ExitPath. {FileExit,
// false} gives FileExitChinese; the result is also the test's name suffix, so it must be unique
// and made of letters, digits or underscores.
std::string ExitCaseName(const ExitCase& c) {
  const char* names[] = {"Close", "FileExit", "SpeedE"};
  return std::string(names[static_cast<int>(c.path)]) + (c.english ? "English" : "Chinese");
}

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << ExitCaseName(c);
}

class ExitTest : public ShellTest, public ::testing::WithParamInterface<ExitCase> {
 protected:
  void Exit() {
    switch (GetParam().path) {
      case ExitPath::TitleBarClose:
        Form1->close();
        break;
      case ExitPath::FileExit:
        Form1->FileExit->trigger();
        break;
      case ExitPath::SpeedE:
        Form1->Speed_E->click();
        break;
    }
  }
};

TEST_P(ExitTest, ClosesTheOpenPortFirstThenExitsWithCode1) {
  AddPort(2);
  ChooseLanguage(GetParam().english);
  // List indexes, not values: port item 1 is COM2, baud item 2 is 4800 and parity item 0 is none.
  OpenThroughDialog(1, 2, 0);
  // Without an open port, a held device and a running receive timer, the closing checks after
  // Exit() could pass even if nothing was closed.
  ASSERT_TRUE(IsPortOpen());
  ASSERT_FALSE(DeviceIsFree(2));
  ASSERT_TRUE(Form1->Timer_RecData->isActive());

  Exit();

  ASSERT_EQ(exitCodes, std::vector<int>{1});
  // Both values were taken at the moment of the exit, so they show that the port was already
  // closed and panel 3 already updated by then; looking only afterwards could not prove the order.
  EXPECT_FALSE(portOpenAtExit);
  EXPECT_EQ(panel3AtExit, GetParam().english ? QStringLiteral("Disconnect") : "已断开");
  EXPECT_FALSE(Form1->Timer_RecData->isActive());
  EXPECT_EQ(PortNumber, 0);
  EXPECT_TRUE(DeviceIsFree(2));
}

TEST_P(ExitTest, WithNoPortOpenOnlyExits) {
  ChooseLanguage(GetParam().english);
  // Read after the language choice, which sets this text. In English it is "Disconnect...", while
  // closing a port writes "Disconnect", so an unneeded close would show.
  const QString before = Form1->PanelText(3);
  Exit();
  EXPECT_EQ(exitCodes, std::vector<int>{1});
  EXPECT_EQ(panel3AtExit, before);
}

INSTANTIATE_TEST_SUITE_P(
    AllPaths, ExitTest,
    ::testing::Values(ExitCase{ExitPath::TitleBarClose, true}, ExitCase{ExitPath::FileExit, true},
                      ExitCase{ExitPath::SpeedE, true}, ExitCase{ExitPath::TitleBarClose, false},
                      ExitCase{ExitPath::FileExit, false}, ExitCase{ExitPath::SpeedE, false}),
    [](const auto& info) { return ExitCaseName(info.param); });

// ---- Service mode ----------------------------------------------------------

void Tick(int n) {
  // Calls the handler directly, so Tick(5) stands for five timeouts of 100 ms without any waiting.
  for (int i = 0; i < n; ++i) Form1->Timer1Timer();
}

TEST_F(ShellTest, ServiceModeUnlocksInsideTheStartUpWindowAndGrowsTheWindow) {
  ChooseLanguage(true);
  QApplication::processEvents();
  const int heightBefore = Form1->height();
  // Leaves 30 ticks of the window; the 5 between the two clicks still end well inside it.
  Tick(TForm1::kServiceWindowTicks - 30);

  // Emits the signal instead of calling Panel10Click(), so the connection to the handler is tested
  // as well.
  Form1->Panel10->clicked();
  Tick(5);
  Form1->Panel11->clicked();

  EXPECT_TRUE(Form1->ServiceMode());
  EXPECT_TRUE(Form1->Test_M->isVisible());
  EXPECT_TRUE(Form1->Panel2->isVisible());
  // The layout needs the event loop to run before the new height counts; the window must gain at
  // least the height of Panel2, not squeeze the other controls.
  QApplication::processEvents();
  EXPECT_GE(Form1->height(), heightBefore + Form1->Panel2->height());

  // Test_M opens the test dialog.
  Form1->Test_M->trigger();
  EXPECT_TRUE(FormTest->isVisible());
}

TEST_F(ShellTest, ServiceModeStaysLockedAfterTheStartUpWindow) {
  ChooseLanguage(true);
  // The last of these ticks is the one that closes the window: the handler stops Timer1, and both
  // clicks then come too late.
  Tick(TForm1::kServiceWindowTicks);
  EXPECT_FALSE(Form1->Timer1->isActive());
  Form1->Panel10Click();
  Form1->Panel11Click();
  EXPECT_FALSE(Form1->ServiceMode());
  EXPECT_FALSE(Form1->Test_M->isVisible());
  EXPECT_TRUE(Form1->Panel2->isHidden());
}

TEST_F(ShellTest, AFirstStepTakenJustBeforeTheWindowEndsLapsesWithIt) {
  // One tick remains, so the first step is taken in time, but the window closes before the second;
  // both steps have to fall inside it.
  Tick(TForm1::kServiceWindowTicks - 1);
  Form1->Panel10Click();
  Tick(1);
  Form1->Panel11Click();
  EXPECT_FALSE(Form1->ServiceMode());
}

// A click script and its expected result: {10, -5, 11} means Panel10, five ticks, Panel11.
struct ComboCase {
  const char* name;
  std::vector<int> steps;  // 10 / 11 = click on that panel, negative = that many ticks
  bool unlocks;
};

void PrintTo(const ComboCase& c, std::ostream* os) {
  *os << c.name;
}

class ServiceComboTest : public ShellTest, public ::testing::WithParamInterface<ComboCase> {};

TEST_P(ServiceComboTest, OnlyTheCombinationUnlocks) {
  for (int step : GetParam().steps) {
    if (step == 10)
      Form1->Panel10Click();
    else if (step == 11)
      Form1->Panel11Click();
    else
      Tick(-step);
  }
  EXPECT_EQ(Form1->ServiceMode(), GetParam().unlocks);
  EXPECT_EQ(Form1->Panel2->isHidden(), !GetParam().unlocks);
}

// The lapse is tested on both sides of its limit: one tick less than kFirstStepLapseTicks still
// unlocks, the full number does not. A second click on Panel10 cancels the first, so the following
// Panel11 finds no first step; a Panel11 before any Panel10 is ignored and does not spoil the
// sequence after it.
INSTANTIATE_TEST_SUITE_P(
    Combinations, ServiceComboTest,
    ::testing::Values(
        ComboCase{"LeftThenRight", {10, 11}, true},
        ComboCase{"RightJustBeforeLapse", {10, -(TForm1::kFirstStepLapseTicks - 1), 11}, true},
        ComboCase{"FirstStepLapsed", {10, -TForm1::kFirstStepLapseTicks, 11}, false},
        ComboCase{"RightThenLeft", {11, 10}, false},
        ComboCase{"LeftTwiceTakesItBack", {10, 10, 11}, false},
        ComboCase{"RightFirstDoesNotCount", {11, 10, 11}, true},
        ComboCase{"OnlyLeft", {10}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- About box and the rest ------------------------------------------------

TEST_F(ShellTest, AboutBoxIsOneNonModalInstance) {
  ChooseLanguage(false);
  Form1->BitBtn1->click();
  ASSERT_TRUE(AboutBox->isVisible());
  EXPECT_FALSE(AboutBox->isModal());
  TAboutBox* first = AboutBox;
  Form1->Help_A_M->trigger();
  EXPECT_EQ(AboutBox, first);
  EXPECT_EQ(QApplication::topLevelWidgets().count(AboutBox), 1);
  // OK only hides the box: the same object is shown again below.
  AboutBox->OKButton->click();
  EXPECT_FALSE(AboutBox->isVisible());
  Form1->Help_A_M->trigger();
  EXPECT_TRUE(AboutBox->isVisible());
  EXPECT_EQ(AboutBox->windowTitle(), "About");
}

TEST_F(ShellTest, ManualMenuDoesNothing) {
  ChooseLanguage(true);
  const auto before = QApplication::topLevelWidgets();
  QStringList visible;
  for (QWidget* w : before)
    if (w->isVisible()) visible << w->objectName();
  Form1->Help_U_M->trigger();
  QStringList after;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) after << w->objectName();
  EXPECT_EQ(after, visible);
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(ShellTest, TypingIntoTheModelBoxChangesNothing) {
  ChooseLanguage(true);
  Form1->EditModelVer->setText(QStringLiteral("ORVCOM1.2"));
  Form1->EditModelVer->setEnabled(true);  // even if it could take the focus
  for (int key : {int(Qt::Key_A), int(Qt::Key_Backspace), int(Qt::Key_Delete)}) {
    // A line edit inserts the event's text, so A has to carry "a"; Backspace and Delete work from
    // the key code alone.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                    key == Qt::Key_A ? QStringLiteral("a") : QString());
    QApplication::sendEvent(Form1->EditModelVer, &press);
  }
  EXPECT_EQ(Form1->EditModelVer->text(), "ORVCOM1.2");
}

TEST_F(ShellTest, PortDialogIsModelessFromBothEntries) {
  ChooseLanguage(true);
  Form1->Seri_O_M->trigger();
  EXPECT_TRUE(Serial_Form->isVisible());
  EXPECT_FALSE(Serial_Form->isModal());
  Serial_Form->Button2->click();
  EXPECT_FALSE(Serial_Form->isVisible());
  EXPECT_FALSE(IsPortOpen());
  Form1->Speed_O->click();
  EXPECT_TRUE(Serial_Form->isVisible());
}

}  // namespace
}  // namespace orvtest

namespace orvtest {
namespace {

TEST_F(ShellTest, TheTestPanelWorksFromTheKeyboardButTheBlankPanelsDoNot) {
  int testClicks = 0;
  int blankClicks = 0;
  QObject::connect(Form1->PanelTrttTest, &TPanel::clicked, [&] { ++testClicks; });
  QObject::connect(Form1->Panel10, &TPanel::clicked, [&] { ++blankClicks; });
  for (QWidget* w :
       {static_cast<QWidget*>(Form1->PanelTrttTest), static_cast<QWidget*>(Form1->Panel10)}) {
    // The space key is sent to each panel directly; the blank panel must ignore it even when the
    // event reaches it, besides refusing focus.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w, &space);
  }
  EXPECT_EQ(testClicks, 1);
  EXPECT_EQ(blankClicks, 0);
  EXPECT_EQ(Form1->Panel10->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace orvtest
