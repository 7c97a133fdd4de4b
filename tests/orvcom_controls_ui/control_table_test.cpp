// One table of control behaviour for everything the command layer does to
// the windows, run on the real windows (offscreen) and on every double of
// QmcmdView: the fake of the exchange tests, the recording view of the
// window tests and radioctl's view. A double that behaves otherwise than the
// window fails here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <functional>
#include <string>

#include "Progressdisp.h"
#include "Qm_srdo.h"
#include "Serialopen.h"
#include "event_loop.h"
#include "orv_rig.h"
#include "orv_view.h"
#include "shell_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

// What a row may look at beyond the view: the state the view only sets.
struct Target {
  // Not owned: it points at the window's view, the fixture's recording view or a local of the
  // test, each of which must outlive the run of the row.
  QmcmdView* view;
  // A row may ask only about Speed_W and FileWrite, because the window's version of this function
  // knows no other control.
  std::function<bool(QmCtl)> enabled;
  std::function<int()> progress;
};

// A row drives the view and packs what it reads back into one string, so a single comparison
// covers several steps. The name becomes part of the test's name and must therefore be unique and
// free of spaces and punctuation.
struct Row {
  const char* name;
  std::function<std::string(Target&)> run;
  const char* expected;
};

// Keys as a person types them: press and release per character.
void Type(QWidget* w, const QString& text) {
  // The key code comes from the upper-case character, as Qt's codes for letters and digits equal
  // those characters, while the event's text keeps the case typed: 'a' goes out as key 0x41 with
  // the text "a".
  for (QChar ch : text) {
    const int key = ch.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    // sendEvent delivers before it returns, so the event may live on the stack.
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// Index and text are joined by a space. A box with no selection and no text gives "-1 ", and the
// trailing space belongs to the expected string.
std::string Box(QmcmdView& v, QmCtl c) {
  return std::to_string(v.ItemIndex(c)) + " " + v.Text(c);
}

const Row kRows[] = {
    {"FixedComboSelectedByProgram",
     [](Target& t) {
       // Indices count from 0 while the channel names count from 1, hence 5 reads back as NO.6.
       t.view->SetItemIndex(QmCtl::ComboChnn, 5);
       return Box(*t.view, QmCtl::ComboChnn);
     },
     "5 NO.6"},
    {"FixedComboIndexBeyondItsItemsSelectsNone",
     [](Target& t) {
       // A valid selection comes first so that the next call has something to clear: the box has
       // six items, 0 to 5, and index 6 must drop the selection instead of keeping item 2.
       t.view->SetItemIndex(QmCtl::ComboRadioSerBaud, 2);
       t.view->SetItemIndex(QmCtl::ComboRadioSerBaud, 6);
       return Box(*t.view, QmCtl::ComboRadioSerBaud);
     },
     "-1 "},
    {"FixedComboShowsItsDesignTextWithoutSelection",
     [](Target& t) {
       // This box starts without a selection but with the text 9600. Choosing item 2 shows 4800,
       // and going back to -1 must bring 9600 back, neither keeping 4800 nor leaving the box
       // empty.
       std::string s = Box(*t.view, QmCtl::ComboBaudRate);
       t.view->SetItemIndex(QmCtl::ComboBaudRate, 2);
       s += "|" + Box(*t.view, QmCtl::ComboBaudRate);
       t.view->SetItemIndex(QmCtl::ComboBaudRate, -1);
       return s + "|" + Box(*t.view, QmCtl::ComboBaudRate);
     },
     "-1 9600|2 4800|-1 9600"},
    {"FixedComboTextFromProgramChangesNothing",
     [](Target& t) {
       t.view->SetItemIndex(QmCtl::ComboRadioParity, 1);
       // "x" names no item of the parity box, so item 1 and its text O have to survive the call.
       t.view->SetText(QmCtl::ComboRadioParity, "x");
       return Box(*t.view, QmCtl::ComboRadioParity);
     },
     "1 O"},
    {"FixedComboItemsAreTheDesignedOnes",
     [](Target& t) {
       std::string s;
       // Each pair holds a box and the number of its items to walk through. An item added to the
       // design needs its count raised here as well as its text in the expected string.
       for (auto [c, n] : {std::pair{QmCtl::ComboRadioSerBaud, 6}, std::pair{QmCtl::ComboParity, 3},
                           std::pair{QmCtl::ComboRadioParity, 3}}) {
         for (int i = 0; i < n; ++i) {
           t.view->SetItemIndex(c, i);
           s += t.view->Text(c) + ",";
         }
         s += "|";
       }
       t.view->SetItemIndex(QmCtl::ComboChnn, 31);
       return s + Box(*t.view, QmCtl::ComboChnn);
     },
     "19200,9600,4800,2400,1200,300,|N,O,E,|N,O,E,|31 NO.32"},
    {"PortListSelectedByProgram",
     [](Target& t) {
       std::string s = Box(*t.view, QmCtl::Comb_ComNo);
       t.view->SetItemIndex(QmCtl::Comb_ComNo, 7);
       return s + "|" + Box(*t.view, QmCtl::Comb_ComNo);
     },
     "0 COM1|7 COM8"},
    {"LimitedEditKeepsTheWholeTextOfTheProgram",
     [](Target& t) {
       // Seven characters are one more than a person can type into this field. The limit holds for
       // typing only, so text set by the program must not be cut to 123456.
       t.view->SetText(QmCtl::EditID, "1234567");
       return t.view->Text(QmCtl::EditID);
     },
     "1234567"},
    {"EditKeepsTheWholeTextOfTheProgram",
     [](Target& t) {
       t.view->SetText(QmCtl::EditModelVer, "ORVCOM1.2 with a long model text");
       return t.view->Text(QmCtl::EditModelVer);
     },
     "ORVCOM1.2 with a long model text"},
    {"EnablingButtonsAndMenuItems",
     [](Target& t) {
       // Each bool becomes "0" or "1". Both controls start disabled (00), both are switched on
       // (11), then Speed_W goes off again (0), which makes 00110.
       std::string s =
           std::to_string(t.enabled(QmCtl::Speed_W)) + std::to_string(t.enabled(QmCtl::FileWrite));
       t.view->SetEnabled(QmCtl::Speed_W, true);
       t.view->SetEnabled(QmCtl::FileWrite, true);
       s += std::to_string(t.enabled(QmCtl::Speed_W)) + std::to_string(t.enabled(QmCtl::FileWrite));
       t.view->SetEnabled(QmCtl::Speed_W, false);
       return s + std::to_string(t.enabled(QmCtl::Speed_W));
     },
     "00110"},
    {"CheckBoxStartsUnchecked",
     [](Target& t) { return std::to_string(t.view->IsChecked(QmCtl::Check_AutoTrtt)); }, "0"},
    {"StatusBarPanelsReadBackWhatWasSet",
     [](Target& t) {
       // Only panels 1, 2 and 4 are set. Panels 0, 3 and 5 must still show their start texts,
       // which are empty, "Disconnect..." and "RX:0".
       t.view->SetPanelText(1, "COM3");
       t.view->SetPanelText(2, "4800-E-1");
       t.view->SetPanelText(4, "TX : 12");
       std::string s;
       for (int i = 0; i < 6; ++i) s += t.view->PanelText(i) + "|";
       return s;
     },
     "|COM3|4800-E-1|Disconnect...|TX : 12|RX:0|"},
    {"ProgressBarStaysInItsRange",
     [](Target& t) {
       // The last argument is the upper end of the range. Position 10 is kept, 100 is held at 72
       // and -5 is held at 0.
       t.view->ProgressSetPhase("Connect", "Connecting", 72);
       t.view->ProgressSetPosition(10);
       std::string s = std::to_string(t.progress());
       t.view->ProgressSetPosition(100);
       s += " " + std::to_string(t.progress());
       t.view->ProgressSetPosition(-5);
       return s + " " + std::to_string(t.progress());
     },
     "10 72 0"},
};

enum class Kind { Window, FakeView, RecordingView, RadioctlView };

// OrvView's constructor takes a sink. The rows read progress through ProgressPosition instead, so
// whatever is reported here can be dropped.
class NoSink final : public radioctl::JobSink {
 public:
  void Progress(int, int, const std::string&) override {}
  void Trace(const std::string&) override {}
};

// The parameter is a row's index in kRows together with the view to run it on.
class ControlTable : public ShellTest, public ::testing::WithParamInterface<std::tuple<int, Kind>> {
 protected:
  void SetUp() override {
    // The base set-up comes first, then the language. Expected strings such as "Disconnect..." and
    // the parity letters N, O and E hold only in English.
    ShellTest::SetUp();
    ChooseLanguage(true);  // the doubles hold the English texts
  }
};

TEST_P(ControlTable, RowBehavesAsTheWindow) {
  const auto [rowIndex, kind] = GetParam();
  const Row& row = kRows[rowIndex];
  FakeView fake;
  // The loop and the sink are declared before orv, which is built with them, so they are also
  // destroyed after it. The loop is never run here and its two timers do nothing.
  radioctl::EventLoop loop;
  NoSink sink;
  radioctl::OrvView orv(loop, loop.AddTimer(10, [] {}), loop.AddTimer(10, [] {}), sink, true);
  Target window{&FormQmcmdView(),
                [](QmCtl c) {
                  if (c == QmCtl::FileWrite) return Form1->FileWrite->isEnabled();
                  // Any control other than FileWrite is answered with the state of Speed_W, so a
                  // row that asks about a third control needs a branch of its own here.
                  return Form1->Speed_W->isEnabled();
                },
                [] { return Form_Progress->ProgressBar1->value(); }};
  Target target = window;
  if (kind == Kind::FakeView) {
    target = {&fake, [&fake](QmCtl c) { return fake.enabled[c]; },
              [&fake] { return fake.progressPos; }};
  } else if (kind == Kind::RecordingView) {
    // Only the view is exchanged; enabled and progress still read the real widgets. The recording
    // view therefore passes only if what it is told also reaches the window.
    target.view = &view;
  } else if (kind == Kind::RadioctlView) {
    target = {&orv, [&orv](QmCtl c) { return orv.IsEnabled(c); },
              [&orv] { return orv.ProgressPosition(); }};
  }
  EXPECT_EQ(row.run(target), row.expected) << row.name;
}

// The range follows the size of kRows, so a new row runs on all four kinds without a change here.
INSTANTIATE_TEST_SUITE_P(EveryDouble, ControlTable,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kRows))),
                                            ::testing::Values(Kind::Window, Kind::FakeView,
                                                              Kind::RecordingView,
                                                              Kind::RadioctlView)),
                         [](const auto& info) {
                           const Kind kind = std::get<1>(info.param);
                           // Row name and kind together keep the names unique, for example
                           // PortListSelectedByProgram_FakeView.
                           return std::string(kRows[std::get<0>(info.param)].name) +
                                  (kind == Kind::Window          ? "_Window"
                                   : kind == Kind::FakeView      ? "_FakeView"
                                   : kind == Kind::RecordingView ? "_RecordingView"
                                                                 : "_RadioctlView");
                         });

// What a person does, which the doubles do not model: the window alone.

TEST_F(ShellTest, TypingIntoTheIdStopsAtSixDigits) {
  Form1->EditID->clear();
  // The letter is refused and does not use up a place, so 1 2 3 4 5 6 fill the field and 7 and 8
  // are dropped.
  Type(Form1->EditID, "12a345678");
  EXPECT_EQ(Form1->EditID->text(), "123456");
  EXPECT_EQ(FormQmcmdView().Text(QmCtl::EditID), "123456");
}

TEST_F(ShellTest, DisabledEditTakesNoTyping) {
  // An assertion, since the rest proves nothing on an enabled field. The keys are sent straight to
  // the widget, so it is the widget itself that has to refuse them.
  ASSERT_FALSE(Form1->EditModelVer->isEnabled());
  Type(Form1->EditModelVer, "abc");
  EXPECT_EQ(Form1->EditModelVer->text(), "");
}

TEST_F(ShellTest, TypingIntoAFixedComboSelectsTheItemItNames) {
  // The letter E names the third parity item only with the English texts.
  ChooseLanguage(true);
  QComboBox* parity = Serial_Form->ComboParity;
  Type(parity, "E");
  EXPECT_EQ(FormQmcmdView().ItemIndex(QmCtl::ComboParity), 2);
  EXPECT_EQ(FormQmcmdView().Text(QmCtl::ComboParity), "E");
  // The first character is enough: "4" selects 4800, which is item 2.
  Type(Serial_Form->ComboBaudRate, "4");
  EXPECT_EQ(FormQmcmdView().ItemIndex(QmCtl::ComboBaudRate), 2);
}

}  // namespace
}  // namespace orvtest
