// One table of control behaviour for everything the engine and the
// production page do to the main window, run on the real window (offscreen),
// on the doubles of the engine tests (FakeFormView and the production page's
// CalibrationView) and on radioctl's ModelView. A double that behaves
// otherwise than the window fails here. What only a person does (typing, pasting) is checked on the
// window alone below.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cal_rig.h"
#include "controls.h"
#include "fake_form_view.h"
#include "read_values.h"
#include "window_helpers.h"

namespace {

using radiocfg::FormView;
using windowtest::Key;
using windowtest::NoPortOpener;
using windowtest::Type;

namespace ctl = radiocfg::ctl;

// Bit flags, so that a row can name several doubles at once. The window has no flag because each
// row runs on it.
enum Model {
  kFake = 1,
  kCalibration = 2,
  kRadioctl = 4,
  kAll = kFake | kCalibration | kRadioctl,
  kWithLog = kFake | kCalibration,  // radioctl keeps no traffic log
};

// One behaviour: run works on a fresh view and packs what it reads back into one string, which
// must equal expected exactly.
struct Row {
  const char* name;
  int doubles;  // which doubles model the controls of the row
  std::function<std::string(FormView&)> run;
  const char* expected;
};

// Position and text in one string, such as "2 2400", or "-1 19200" when no item is selected.
std::string Box(FormView& v, const char* c) {
  return std::to_string(v.ItemIndex(c)) + " " + v.Text(c);
}

// A received block of n bytes as the log shows it: far wider than the memo.
std::string LongLine(int n) {
  // The result has 3 + 3 * n characters including the trailing space, so 400 bytes give 1203.
  std::string s = "-> ";
  for (int i = 0; i < n; ++i) s += "A5 ";
  return s;
}

// Each name becomes part of a test name, so it must be unique and hold just letters, digits and
// underscores. Rows do not depend on each other, since each case builds its own view.
const Row kRows[] = {
    {"LimitedEditsKeepTheProgramsTextWhole", kAll,
     [](FormView& v) {
       // Typing stops at four characters in Edit22 and at seven in Edit6, but the program's five
       // and nine must stay whole. A double that cuts them off here would hide what the window
       // really shows.
       v.SetText("Edit2", "1234567");
       v.SetText("Edit5", "999");
       v.SetText("Edit22", "12345");
       v.SetText("Edit6", "450.12345");
       return v.Text("Edit2") + " " + v.Text("Edit5") + " " + v.Text("Edit22") + " " +
              v.Text("Edit6");
     },
     "1234567 999 12345 450.12345"},
    {"EditWithoutLimitKeepsTheProgramsText", kAll,
     [](FormView& v) {
       // The largest unsigned 32-bit number, ten digits long.
       v.SetText("Edit3", "4294967295");
       return v.Text("Edit3");
     },
     "4294967295"},
    {"EditableComboTextWithoutItemHasNoPosition", kAll,
     [](FormView& v) {
       v.SetText("ComboBox4", "19200");
       return Box(v, "ComboBox4");
     },
     "-1 19200"},
    {"EditableComboTextOfAnItemSelectsIt", kAll,
     [](FormView& v) {
       // Setting a text that equals an item also moves the position. In ComboBox3 the text "5" is
       // the item at position 4, so position and number differ by one.
       v.SetText("ComboBox4", "2400");
       v.SetText("ComboBox3", "5");
       return Box(v, "ComboBox4") + "|" + Box(v, "ComboBox3");
     },
     "2 2400|4 5"},
    {"EditableComboSelectedByProgram", kAll,
     [](FormView& v) {
       v.SetItemIndex("ComboBox9", 1);
       std::string s = Box(v, "ComboBox9");
       // Position 5 lies past the end of the list. It clears both the selection and the text,
       // hence "-1 " with nothing after the space.
       v.SetItemIndex("ComboBox9", 5);
       return s + "|" + Box(v, "ComboBox9");
     },
     "1 2400|-1 "},
    {"EditableComboStartsWithItsTextAndNoSelection", kAll,
     [](FormView& v) { return Box(v, "ComboBox12") + "|" + Box(v, "ComboBox3"); }, "-1 默认|-1 1"},
    {"ComboListsHoldTheirItems", kAll,
     [](FormView& v) {
       return std::to_string(v.ItemCount("ComboBox2")) + " " +
              std::to_string(v.ItemCount("ComboBox12")) + " " +
              std::to_string(v.ItemCount("ComboBox3"));
     },
     "5 4 8"},
    {"CaptionAndEditsStartWithTheirDesignTexts", kAll,
     [](FormView& v) {
       return v.Text(ctl::kOpenButton) + " " + v.Text(ctl::kAddress) + " " +
              v.Text(ctl::kHoldTime) + " " + v.Text(ctl::TxFrequency(1)) + " " +
              v.Text(ctl::RxFrequency(8));
     },
     "打开 1 0 450.125 450.825"},
    {"ControlsStartEnabledOrNotAsDesigned", kAll,
     [](FormView& v) {
       // One digit per control in the order of the list: the first four start disabled, the last
       // three enabled.
       std::string s;
       for (const char* c : {ctl::kPages, ctl::kPortDataBits, ctl::kPortStopBits, ctl::kAddress,
                             ctl::kPortBaud, ctl::kHoldTime, ctl::kReadParams})
         s += std::to_string(v.IsEnabled(c));
       return s;
     },
     "0000111"},
    {"ComboItemsAreTheDesignedOnes", kAll,
     [](FormView& v) {
       std::string s;
       for (const char* c : {ctl::kPortParity, ctl::kVox, ctl::kPower}) {
         for (int i = 0; i < v.ItemCount(c); ++i) {
           // The texts are read by selecting each item in turn, so this row also relies on
           // SetItemIndex updating the text.
           v.SetItemIndex(c, i);
           s += v.Text(c) + ",";
         }
         s += "|";
       }
       return s;
     },
     "N (无),O (奇),E (偶),|无,1档,2档,|默认,高,中,低,|"},
    {"StatusPanelReadsWhatWasSet", kAll,
     [](FormView& v) {
       v.SetStatus("读参数完成");
       v.SetStatus("已打开串口!");
       return v.Text("StatusBar1");
     },
     "已打开串口!"},
    {"MemoCountsShortLines", kWithLog,
     [](FormView& v) {
       // Starts from an empty log, so that the count covers just the three lines added here.
       v.ClearLog();
       for (int i = 0; i < 3; ++i) v.AppendLog("<- 55 AA 03 10 00 00 13 ");
       return std::to_string(v.LogLineCount());
     },
     "3"},
    {"MemoWrapsLongLinesAndCountsWhatItShows", kWithLog,
     [](FormView& v) {
       v.ClearLog();
       v.AppendLog(LongLine(400));
       const int one = v.LogLineCount();
       // Together with the first line this makes 30 lines. At 7 rows each, as the next row of the
       // table expects for 400 bytes, the memo shows 210 rows, which is over 200.
       for (int i = 0; i < 29; ++i) v.AppendLog(LongLine(400));
       return std::string(one > 1 ? "wrapped" : "one line") + " " +
              (v.LogLineCount() > 200 ? "over 200" : "200 or fewer");
     },
     "wrapped over 200"},
    // The engine clears the log by this count, so a double must wrap as the memo does.
    {"MemoRowsOfOneLongLine", kWithLog,
     [](FormView& v) {
       std::string rows;
       // 58 and 59 stand on both sides of the wrapping point: 177 characters still fit one row,
       // 180 need two. A double with a slightly different width fails at one of them.
       for (int n : {50, 58, 59, 100, 400}) {
         v.ClearLog();
         v.AppendLog(LongLine(n));
         rows += std::to_string(v.LogLineCount()) + " ";
       }
       return rows;
     },
     "1 1 2 2 7 "},
    {"DisabledPageLeavesItsControlsOwnFlag", kAll,
     [](FormView& v) {
       // Expected "010": the page is off, Button2 still reports its own flag as on, and Button3 is
       // off because it was switched off itself. IsEnabled therefore does not tell whether a
       // person can use the control.
       v.SetEnabled("PageControl1", false);
       v.SetEnabled("Button3", false);
       return std::to_string(v.IsEnabled("PageControl1")) + std::to_string(v.IsEnabled("Button2")) +
              std::to_string(v.IsEnabled("Button3"));
     },
     "010"},
    {"TrackBarFromProgramRunsItsChangeAndKeepsItsRange", kCalibration,
     [](FormView& v) {
       // Emptied first, so that the message read afterwards can come from nothing but the change
       // handler.
       v.SetStatus("");
       // 20 is beyond the range and is held at 7. The handler still runs and asks for a test
       // point, as none is selected yet.
       v.SetPosition("TrackBar3", 20);
       return std::to_string(v.Position("TrackBar3")) + " " + v.Text("StatusBar1");
     },
     "7 请选择测试点！"},
    {"RadioButtonFromProgramRunsItsClick", kCalibration,
     [](FormView& v) {
       v.SetStatus("");
       // Checking one button unchecks the other, hence "10". The click handler runs as well and
       // reports that the port is not open.
       v.SetChecked("RadioButton2", true);
       return std::to_string(v.IsChecked("RadioButton2")) +
              std::to_string(v.IsChecked("RadioButton1")) + " " + v.Text("StatusBar1");
     },
     "10 请打开串口!"},
    {"GroupMembersKnowTheirTabOrder", kCalibration,
     [](FormView& v) {
       std::string s;
       for (const char* c : {"RadioButton3", "Button9", "Button12", "Button18", "Edit25"})
         s += std::to_string(v.TabOrder(c)) + " ";
       return s;
     },
     "2 1 1 8 12 "},
};

enum class Kind { Window, FakeFormView, CalibrationView, ModelView };

// The parameter is an index into kRows and the implementation to run that row on.
class ControlTable : public ::testing::TestWithParam<std::tuple<int, Kind>> {};

TEST_P(ControlTable, RowBehavesAsTheWindow) {
  const auto [rowIndex, kind] = GetParam();
  const Row& row = kRows[rowIndex];
  if (kind == Kind::Window) {
    NoPortOpener opener;
    // Built without any port entries, so no row can depend on the ports of the machine.
    TForm1 form(std::vector<serialcomm::PortEntry>{}, opener, false);
    windowtest::Recorder boxes;
    boxes.Attach(form);
    form.show();  // the memo wraps at the width it is shown with
    EXPECT_EQ(row.run(form), row.expected) << row.name;
  } else if (kind == Kind::FakeFormView) {
    radiocfg::testing::FakeFormView fake;
    EXPECT_EQ(row.run(fake), row.expected) << row.name;
  } else if (kind == Kind::CalibrationView) {
    radiocfg::testing::CalibrationRig rig;
    EXPECT_EQ(row.run(rig.view), row.expected) << row.name;
  } else {
    radioctl::ModelView model;
    EXPECT_EQ(row.run(model), row.expected) << row.name;
  }
}

// Each row on the window and on every double that models its controls.
std::vector<std::tuple<int, Kind>> Cases() {
  std::vector<std::tuple<int, Kind>> cases;
  for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
    // The window is added for each row, so an expected text is checked against the real control
    // and not just against the doubles. A kAll row gives four cases, a kWithLog row three, and a
    // kCalibration row two.
    cases.emplace_back(i, Kind::Window);
    if (kRows[i].doubles & kFake) cases.emplace_back(i, Kind::FakeFormView);
    if (kRows[i].doubles & kCalibration) cases.emplace_back(i, Kind::CalibrationView);
    if (kRows[i].doubles & kRadioctl) cases.emplace_back(i, Kind::ModelView);
  }
  return cases;
}

// Builds names such as MemoCountsShortLines_Window, so a failure shows both the row and the
// implementation that differs.
INSTANTIATE_TEST_SUITE_P(EveryDouble, ControlTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           const Kind kind = std::get<1>(info.param);
                           return std::string(kRows[std::get<0>(info.param)].name) +
                                  (kind == Kind::Window            ? "_Window"
                                   : kind == Kind::FakeFormView    ? "_FakeFormView"
                                   : kind == Kind::CalibrationView ? "_CalibrationView"
                                                                   : "_ModelView");
                         });

// ---- what a person does: the window alone -----------------------------------

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(std::vector<serialcomm::PortEntry>{}, opener, false);
    boxes.Attach(*form);
    form->show();
    // The page starts disabled, and in Qt a child of a disabled parent takes no input, so typing
    // would have no effect without this.
    form->SetEnabled("PageControl1", true);
  }
  QLineEdit* Edit(const char* name) { return form->Control<QLineEdit>(name); }
  // Goes through the application's clipboard and replaces what it held. paste() applies the edit's
  // input limits, which setText on the form does not.
  void Paste(QLineEdit* e, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    e->paste();
  }

  // Declared before the window, so that the opener and the recorder are destroyed after it.
  NoPortOpener opener;
  windowtest::Recorder boxes;
  std::unique_ptr<TForm1> form;
};

// One edit with a text to type, a text to paste, and what must be left of each.
struct LimitCase {
  const char* edit;
  const char* typed;
  const char* pasted;  // into the emptied edit
  const char* afterTyping;
  const char* afterPasting;
};
// googletest finds this by argument type and prints the edit's name instead of the raw bytes of
// the struct.
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.edit;
}

class TypingLimit : public Typing, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TypingLimit, TypedAndPastedTextStopsAtTheLimit) {
  const LimitCase& c = GetParam();
  QLineEdit* e = Edit(c.edit);
  // With everything selected, the first typed character replaces the starting text, so the result
  // does not depend on it.
  e->selectAll();
  Type(e, c.typed);
  EXPECT_EQ(e->text(), c.afterTyping);
  // Emptied before pasting, so that the full limit is available to the pasted text.
  e->selectAll();
  e->del();
  Paste(e, c.pasted);
  EXPECT_EQ(e->text(), c.afterPasting);
  EXPECT_EQ(form->Text(c.edit), c.afterPasting);
}

// Edit5 drops the letter and stops after three digits: "12a34" becomes "123". Edit22 accepts
// letters and stops at four characters. In Edit6 the pasted "4x50.1259" first loses its x and is
// then cut to the seven characters "450.125".
INSTANTIATE_TEST_SUITE_P(
    Edits, TypingLimit,
    ::testing::Values(LimitCase{"Edit5", "12a34", "98765", "123", "987"},
                      LimitCase{"Edit22", "123456", "ab12345", "1234", "ab12"},
                      LimitCase{"Edit6", "450.12345", "4x50.1259", "450.123", "450.125"},
                      LimitCase{"Edit21", "1234567890", "12345678", "1234567", "1234567"}),
    [](const auto& info) { return std::string(info.param.edit); });

// A text longer than the limit that the program set takes no more typing;
// deleting works, and the limit counts again from there.
TEST_F(Typing, OverlongProgramTextTakesNoMoreTypingButDeletes) {
  form->SetText("Edit22", "12345");
  QLineEdit* e = Edit("Edit22");
  // Puts the cursor at the end without selecting; a selection would be replaced by the typed
  // character and make room for it.
  e->end(false);
  Type(e, "6");
  EXPECT_EQ(e->text(), "12345");
  Key(e, Qt::Key_Backspace, "\b");
  EXPECT_EQ(e->text(), "1234");
  // Four characters are exactly the limit of Edit22, so the 9 is still refused after one deletion.
  Type(e, "9");
  EXPECT_EQ(e->text(), "1234");
  // Replacing the selected "12" with "7" shortens the text from four characters to three, so this
  // typing is accepted.
  e->setSelection(0, 2);
  Type(e, "7");
  EXPECT_EQ(e->text(), "734");
}

TEST_F(Typing, DisabledEditTakesNoTyping) {
  QLineEdit* e = Edit("Edit2");
  // The page is enabled in SetUp, so it is the edit's own flag that blocks the typing, and the
  // starting text "1" stays.
  ASSERT_FALSE(e->isEnabled());
  Type(e, "99");
  EXPECT_EQ(e->text(), "1");
}

// The position the logic reads follows what the person typed.
TEST_F(Typing, TypedComboTextGivesThePositionOfItsItemOrNone) {
  auto* box = form->Control<QComboBox>("ComboBox4");
  // Starts on a real item, so that the -1 below must come from the typing and not from the
  // starting state.
  box->setCurrentIndex(4);
  box->lineEdit()->selectAll();
  Type(box->lineEdit(), "19200");
  EXPECT_EQ(form->Text("ComboBox4"), "19200");
  EXPECT_EQ(form->ItemIndex("ComboBox4"), -1);
  box->lineEdit()->selectAll();
  Type(box->lineEdit(), "2400");
  EXPECT_EQ(form->ItemIndex("ComboBox4"), 2);
  // Choosing from the list after typing must set the position again, without a leftover from the
  // typed text.
  box->setCurrentIndex(0);
  EXPECT_EQ(form->ItemIndex("ComboBox4"), 0);
}

}  // namespace
