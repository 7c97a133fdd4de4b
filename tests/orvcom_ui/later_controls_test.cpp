// Form1, the port dialog, the about box and the register dialog start as
// empty windows and make their controls at
// the first need. Made later, they are the same as made at once: the same
// controls, names, states, texts, pictures, tab order, accessible names and
// geometry; and every way in makes them first.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

#include "Language.h"
#include "LanguageFlag.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "Serialopen.h"
#include "Startup.h"
#include "Test.h"
#include "about.h"

using namespace orvcom;

namespace orvtest {
namespace {

// Reduces a picture to its size and a hash of its pixels, so that pictures can be compared as
// text. They are brought to one format first, since equal pictures in different formats have
// different bytes, and lines of 32-bit pixels need no padding that could differ. A null pixmap
// gives "-".
QString ImageKey(const QPixmap& pm) {
  if (pm.isNull()) return QStringLiteral("-");
  const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return QStringLiteral("%1x%2:%3")
      .arg(img.width())
      .arg(img.height())
      .arg(qHash(QByteArrayView(img.constBits(), img.sizeInBytes())));
}

// One line per control and action, in the window's own order, then its focus
// chain; geometry relative to the window.
QStringList Describe(QWidget* window) {
  QStringList lines;
  lines << QStringLiteral("window %1 %2 %3x%4 title=%5 modal=%6 icon=%7")
               .arg(window->objectName(), window->metaObject()->className())
               .arg(window->width())
               .arg(window->height())
               .arg(window->windowTitle())
               .arg(window->isModal())
               .arg(ImageKey(window->windowIcon().pixmap(32, 32)));
  // findChildren follows the order of the children in their parents, so controls made in another
  // order fail the comparison even if they look the same.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // isVisibleTo tells whether the control would show if the window did, so it has a meaning
    // before the window is shown, while isHidden looks at the control's own state. mapTo gives the
    // place in the window and not in the parent.
    QString line = QStringLiteral(
                       "%1 %2 parent=%3 enabled=%4 hidden=%5 shown=%6 geom=%7,%8,%9,%10 focus=%11 "
                       "acc=%12 tip=%13")
                       .arg(w->objectName(), w->metaObject()->className(),
                            w->parent() ? w->parent()->objectName() : QString())
                       .arg(w->isEnabled())
                       .arg(w->isHidden())
                       .arg(w->isVisibleTo(window))
                       .arg(w->mapTo(window, QPoint(0, 0)).x())
                       .arg(w->mapTo(window, QPoint(0, 0)).y())
                       .arg(w->width())
                       .arg(w->height())
                       .arg(int(w->focusPolicy()))
                       .arg(w->accessibleName(), w->toolTip());
    if (auto* l = qobject_cast<QLabel*>(w)) {
      line += QStringLiteral(" text=") + l->text();
      line += QStringLiteral(" buddy=") + (l->buddy() ? l->buddy()->objectName() : QString());
      line += QStringLiteral(" pixmap=") + ImageKey(l->pixmap());
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      line += QStringLiteral(" text=%1 checked=%2 icon=%3")
                  .arg(b->text())
                  .arg(b->isChecked())
                  .arg(ImageKey(b->icon().pixmap(b->iconSize())));
    }
    if (auto* e = qobject_cast<QLineEdit*>(w))
      line += QStringLiteral(" text=%1 ro=%2").arg(e->text()).arg(e->isReadOnly());
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      QStringList items;
      for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
      line +=
          QStringLiteral(" items=%1@%2").arg(items.join(QLatin1Char('|'))).arg(c->currentIndex());
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
      line += QStringLiteral(" text=%1 ro=%2").arg(m->toPlainText()).arg(m->isReadOnly());
    if (auto* g = qobject_cast<QGroupBox*>(w)) line += QStringLiteral(" title=") + g->title();
    if (auto* m = qobject_cast<QMenu*>(w)) line += QStringLiteral(" title=") + m->title();
    lines << line;
  }
  // Actions are no widgets, so the loop above does not meet them.
  for (QAction* a : window->findChildren<QAction*>())
    lines << QStringLiteral("action %1 text=%2 enabled=%3 visible=%4 tip=%5")
                 .arg(a->objectName(), a->text())
                 .arg(a->isEnabled())
                 .arg(a->isVisible())
                 .arg(a->toolTip());
  // Unnamed timers are left out, so one that a Qt widget may keep for itself does not count.
  for (QTimer* t : window->findChildren<QTimer*>())
    if (!t->objectName().isEmpty())
      lines << QStringLiteral("timer %1 %2 %3")
                   .arg(t->objectName())
                   .arg(t->interval())
                   .arg(t->isActive());
  QStringList chain;
  QWidget* w = window;
  // The focus chain is a ring, so the loop ends when it is back at the window. Widgets that do not
  // take the focus by Tab are left out of the list but still followed, as the chain runs through
  // them.
  do {
    if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
    w = w->nextInFocusChain();
  } while (w && w != window);
  lines << QStringLiteral("tab order ") + chain.join(QLatin1Char(' '));
  return lines;
}

void ExpectSame(const QStringList& later, const QStringList& atOnce) {
  // The loop uses one index for both lists, so their sizes have to be equal before it starts. One
  // missing control would shift the lines after it, so here the whole lists are printed.
  ASSERT_EQ(later.size(), atOnce.size()) << later.join('\n').toStdString() << "\n----\n"
                                         << atOnce.join('\n').toStdString();
  for (qsizetype i = 0; i < later.size(); ++i)
    EXPECT_EQ(later[i].toStdString(), atOnce[i].toStdString()) << i;
}

// Described before and after each is shown, for the geometry of a laid-out
// window as well.
template <class Form>
void ExpectMadeLaterAsAtOnce() {
  // The default constructor makes the controls at once, the LaterControls tag leaves the window
  // empty. The first pair is compared unshown, after a direct call of MakeControls; in the second
  // pair show() has to make them.
  Form atOnce;
  auto later = std::make_unique<Form>(nullptr, typename Form::LaterControls{});
  ASSERT_FALSE(later->ControlsMade());
  later->MakeControls();
  ASSERT_TRUE(later->ControlsMade());
  ExpectSame(Describe(later.get()), Describe(&atOnce));

  Form atOnceShown;
  Form laterShell(nullptr, typename Form::LaterControls{});
  atOnceShown.show();
  laterShell.show();  // makes the controls itself
  // Lets waiting show and layout events run, so that the geometry is settled before it is
  // described.
  QApplication::processEvents();
  EXPECT_TRUE(laterShell.ControlsMade());
  ExpectSame(Describe(&laterShell), Describe(&atOnceShown));
}

TEST(LaterControls, MainWindowMadeLaterIsTheSameAsMadeAtOnce) {
  ExpectMadeLaterAsAtOnce<TForm1>();
}

TEST(LaterControls, AboutBoxMadeLaterIsTheSameAsMadeAtOnce) {
  ExpectMadeLaterAsAtOnce<TAboutBox>();
}

TEST(LaterControls, PortDialogMadeLaterIsTheSameAsMadeAtOnce) {
  ExpectMadeLaterAsAtOnce<TSerial_Form>();
}

// The dialog tests use a TFormTest made at once, while the program starts with an empty one. This
// comparison lets their results hold for both.
TEST(LaterControls, RegisterDialogMadeLaterIsTheSameAsMadeAtOnce) {
  ExpectMadeLaterAsAtOnce<TFormTest>();
}

// The service window counts from creation, controls made or not.
TEST(LaterControls, ServiceWindowRunsFromCreationWithoutControls) {
  TForm1 shell(nullptr, TForm1::LaterControls{});
  EXPECT_FALSE(shell.ControlsMade());
  EXPECT_TRUE(shell.ServiceWindowOpen());
  EXPECT_TRUE(shell.isHidden());
  // The ticks are called by hand and no event loop runs here, so the timer adds none of its own. A
  // tick must not reach for a control, as there is none yet.
  for (int i = 0; i < TForm1::kServiceWindowTicks; ++i) shell.Timer1Timer();
  EXPECT_FALSE(shell.ServiceWindowOpen());
  EXPECT_FALSE(shell.ControlsMade());
}

// Start-up leaves them empty; reaching them in any way makes their controls.
struct WayIn {
  const char* name;
  std::function<void()> reach;
  std::function<bool()> made;
};

// The windows as the program creates them, with nothing of the test reaching
// in before the way under test.
bool Form1Made() {
  // Shell() gives the window as it is, while the arrow on Form1 makes the controls on the way.
  // Asking through the arrow would make the answer true.
  return Form1.Shell()->ControlsMade();
}
bool AboutBoxMade() {
  return AboutBox.Shell()->ControlsMade();
}
bool PortDialogMade() {
  return Serial_Form.Shell()->ControlsMade();
}
bool RegisterDialogMade() {
  return FormTest.Shell()->ControlsMade();
}

class LaterControlsWayIn : public ::testing::TestWithParam<WayIn> {
 protected:
  void SetUp() override {
    LanguageFlag = 0;
    ResetQmcmdState();
    SetQmcmdView(nullptr);
    CreateForms();
    // Some ways in press real buttons, so the calls that would end the program are replaced. Form1
    // is reached through Shell() here, or its controls would be made before the test begins.
    Form1.Shell()->ExitProcess = [](int) {};
    Form2->EndProgram = [] {};
  }
  // Some ways in choose a language, so the flag has to go back to 0 for the next test.
  void TearDown() override {
    ResetQmcmdState();
    DestroyForms();
    LanguageFlag = 0;
  }
};

TEST_P(LaterControlsWayIn, MakesTheControlsFirst) {
  // The windows have to be empty first, or a way in could pass without having made anything.
  ASSERT_FALSE(Form1.Shell()->ControlsMade());
  ASSERT_FALSE(Serial_Form.Shell()->ControlsMade());
  ASSERT_FALSE(AboutBox.Shell()->ControlsMade());
  ASSERT_FALSE(FormTest.Shell()->ControlsMade());
  GetParam().reach();
  EXPECT_TRUE(GetParam().made());
}

// The rows that click only BitBtn1 show that applying a language makes the controls of three
// windows. In the row with Speed_O the port dialog therefore has its controls before that click,
// and the row adds that the dialog gets visible. The last row touches only Sleep, which is no
// control: the arrow makes the controls whichever member is wanted.
INSTANTIATE_TEST_SUITE_P(
    All, LaterControlsWayIn,
    ::testing::Values(
        WayIn{"Form1Member", [] { EXPECT_TRUE(Form1->Speed_R); }, Form1Made},
        WayIn{"Form1AsWidget",
              [] { EXPECT_TRUE(static_cast<QWidget*>(Form1)->findChild<QWidget*>("Speed_R")); },
              Form1Made},
        WayIn{"Form1Shown", [] { Form1.Shell()->show(); }, Form1Made},
        WayIn{"Form1ShownByLanguage",
              [] {
                Form2->BitBtn1->click();
                EXPECT_TRUE(Form1.Shell()->isVisible());
              },
              Form1Made},
        WayIn{"AboutBoxShown", [] { AboutBox.Shell()->show(); }, AboutBoxMade},
        WayIn{"AboutBoxByLanguage", [] { Form2->BitBtn1->click(); }, AboutBoxMade},
        WayIn{"AboutBoxMember", [] { EXPECT_TRUE(AboutBox->OKButton); }, AboutBoxMade},
        WayIn{"PortDialogShown", [] { Serial_Form.Shell()->show(); }, PortDialogMade},
        WayIn{"PortDialogByLanguage", [] { Form2->BitBtn1->click(); }, PortDialogMade},
        WayIn{"PortDialogByOpenPortButton",
              [] {
                Form2->BitBtn1->click();
                Form1->Speed_O->click();
                EXPECT_TRUE(Serial_Form.Shell()->isVisible());
              },
              PortDialogMade},
        WayIn{"PortDialogMember", [] { EXPECT_TRUE(Serial_Form->Comb_ComNo); }, PortDialogMade},
        WayIn{"RegisterDialogShown", [] { FormTest.Shell()->show(); }, RegisterDialogMade},
        WayIn{"RegisterDialogMember", [] { FormTest->Sleep = [](int) {}; }, RegisterDialogMade}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvtest
