// The main window as built: names, captions, items, initial state, the
// fixed screen services and the key filters.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "commands.h"
#include "loopback_line.h"
#include "param_names.h"
#include "picture_check.h"
#include "radio_frame.h"
#include "typing_limit.h"
#include "window_helpers.h"

namespace {

using windowtest::Key;
using windowtest::NoPortOpener;
using windowtest::Port;
using windowtest::Recorder;
using windowtest::Type;

// Shared fixture: gtest builds a new object for each test, so changes one test makes to a window
// cannot reach another. Members are destroyed in reverse order, so the recorder goes first, then
// the window, and the opener it was built with goes last; keep that declaration order.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ports are given out of order, 10, 3, 1, and tests expect COM1, COM3, COM10. That also
    // tells sorting by number from sorting by text, which would put COM10 before COM3.
    form = std::make_unique<TForm1>(
        std::vector<serialcomm::PortEntry>{Port(10, "/dev/ttyUSB1", "FTDI FT232R USB UART"),
                                           Port(3, "/dev/ttyS3"), Port(1, "/dev/ttyUSB0")},
        opener, false);
    // From here on, message boxes arrive in boxes.calls, where tests count them and check their
    // kind and text.
    boxes.Attach(*form);
  }
  NoPortOpener opener;
  std::unique_ptr<TForm1> form;
  Recorder boxes;
};

// ---------------------------------------------------------------- control table

struct ControlCase {
  // Serves both as the lookup key for Control() and as the suffix of the generated test name.
  const char* name;
  const char* cls;
  const char* text;
  // The control's own flag, not its effective state: Button2 is listed as true although the page
  // control around it starts disabled.
  bool enabled;
  // -1 means a combo box that shows its text without a selected item, as ComboBox3 does with "1".
  int itemIndex;  // -2: not a combo box
  int maxLength;  // 0: not checked
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failures; without it the struct would appear as raw bytes.
void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << c.name;
}

// Indexes count from zero in the item lists checked by ItemsTest: ComboBox2 shows "9600", the
// fifth of 600, 1200, 2400, 4800, 9600, hence 4. ComboBox1 shows "COM1" because the fixture's
// lowest port comes first after sorting.
const ControlCase kControls[] = {
    {"Label2", "QLabel", "串  口：", true, -2, 0},
    {"ComboBox1", "QComboBox", "COM1", true, 0, 0},
    {"Label4", "QLabel", "波特率：", true, -2, 0},
    {"ComboBox2", "QComboBox", "9600", true, 4, 0},
    {"Label6", "QLabel", "校验位：", true, -2, 0},
    {"ComboBox5", "QComboBox", "N (无)", true, 0, 0},
    {"Label7", "QLabel", "数据位：", true, -2, 0},
    {"ComboBox6", "QComboBox", "8", false, 4, 0},
    {"Label8", "QLabel", "停止位：", true, -2, 0},
    {"ComboBox7", "QComboBox", "1", false, 0, 0},
    {"Button1", "QPushButton", "打开", true, -2, 0},
    {"Button7", "QPushButton", "查找电台", true, -2, 0},
    {"Label28", "QLabel", "深圳Tavix技术有限公司数传电台配置软件", true, -2, 0},
    {"GroupBox1", "QGroupBox", "基本设置", true, -2, 0},
    {"Label1", "QLabel", "信道：", true, -2, 0},
    {"ComboBox3", "QComboBox", "1", true, -1, 0},
    {"Label5", "QLabel", "版本：", true, -2, 0},
    {"Edit3", "QLineEdit", "1", false, -2, 0},
    {"Label3", "QLabel", "地址：", true, -2, 0},
    {"Edit2", "QLineEdit", "1", false, -2, 6},
    {"Label11", "QLabel", "RSSI：", true, -2, 0},
    {"Edit1", "QLineEdit", "1", false, -2, 0},
    {"Label9", "QLabel", "串口波特率：", true, -2, 0},
    {"ComboBox4", "QComboBox", "600", true, 0, 0},
    {"Label10", "QLabel", "校验位：", true, -2, 0},
    {"ComboBox8", "QComboBox", "N (无)", true, 0, 0},
    {"Label12", "QLabel", "空中波特率：", true, -2, 0},
    {"ComboBox9", "QComboBox", "1200", true, 0, 0},
    {"Label16", "QLabel", "功率档位：", true, -2, 0},
    {"ComboBox12", "QComboBox", "默认", true, -1, 0},
    {"GroupBox2", "QGroupBox", "Vox设置", true, -2, 0},
    {"Label13", "QLabel", "Vox 档位：", true, -2, 0},
    {"ComboBox10", "QComboBox", "无", true, 0, 0},
    {"Label14", "QLabel", "静噪档位：", true, -2, 0},
    {"ComboBox11", "QComboBox", "1档", true, 0, 0},
    {"Label15", "QLabel", "保持时间：", true, -2, 0},
    {"Edit5", "QLineEdit", "0", true, -2, 3},
    {"Label27", "QLabel", "0为1s，其他步进50ms", true, -2, 0},
    {"Button2", "QPushButton", "读参数", true, -2, 0},
    {"Button3", "QPushButton", "写参数", true, -2, 0},
    {"GroupBox3", "QGroupBox", "频率设置", true, -2, 0},
    {"Label17", "QLabel", "发射频率", true, -2, 0},
    {"Label18", "QLabel", "接收频率", true, -2, 0},
    {"Label19", "QLabel", "信道1：", true, -2, 0},
    {"Label26", "QLabel", "信道8：", true, -2, 0},
    {"Edit6", "QLineEdit", "450.125", true, -2, 7},
    {"Edit7", "QLineEdit", "450.125", true, -2, 7},
    {"Edit12", "QLineEdit", "450.425", true, -2, 7},
    {"Edit20", "QLineEdit", "450.825", true, -2, 7},
    {"Edit21", "QLineEdit", "450.825", true, -2, 7},
    {"Button5", "QPushButton", "读信道", true, -2, 0},
    {"Button4", "QPushButton", "写信道", true, -2, 0},
    {"Label29", "QLabel", "语音 频偏：", true, -2, 0},
    {"Label30", "QLabel", "MS  频 偏：", true, -2, 0},
    {"Label31", "QLabel", "音     量：", true, -2, 0},
    {"Label32", "QLabel", "发射高功率：", true, -2, 0},
    {"Label33", "QLabel", "发射中功率：", true, -2, 0},
    {"Label34", "QLabel", "发射低功率：", true, -2, 0},
    {"Label35", "QLabel", "接收  APC：", true, -2, 0},
    {"Label40", "QLabel", "0", true, -2, 0},
    {"Label46", "QLabel", "0", true, -2, 0},
    {"GroupBox4", "QGroupBox", "选择测试点", true, -2, 0},
    {"RadioButton1", "QRadioButton", "第一点", true, -2, 0},
    {"RadioButton5", "QRadioButton", "第五点", true, -2, 0},
    {"Button6", "QPushButton", "进入生产调试模式", true, -2, 0},
    {"Button20", "QPushButton", "退出生产调试模式", true, -2, 0},
    {"GroupBox5", "QGroupBox", "测试模式下开启发射", true, -2, 0},
    {"Button8", "QPushButton", "发射载波", true, -2, 0},
    {"Button9", "QPushButton", "发射msk", true, -2, 0},
    {"Button10", "QPushButton", "载波+msk", true, -2, 0},
    {"Button11", "QPushButton", "结束发射", true, -2, 0},
    {"GroupBox6", "QGroupBox", "Vox设置", true, -2, 0},
    {"Label50", "QLabel", "Vox等级1档值", true, -2, 0},
    {"Label37", "QLabel", "Vox等级2档值", true, -2, 0},
    {"Label38", "QLabel", "静噪等级1档值", true, -2, 0},
    {"Label39", "QLabel", "静噪等级2档值", true, -2, 0},
    {"Edit22", "QLineEdit", "", true, -2, 4},
    {"Edit25", "QLineEdit", "", true, -2, 4},
    {"Button12", "QPushButton", "读取", true, -2, 0},
    {"Button13", "QPushButton", "写入", true, -2, 0},
    {"Button19", "QPushButton", "读取", true, -2, 0},
    {"Button18", "QPushButton", "写入", true, -2, 0},
    {"Memo1", "QPlainTextEdit", "", true, -2, 0},
};

// Joins the window fixture to a table row, so every row is checked against its own newly built
// window.
class ControlTest : public MainWindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTest, HasDesignNameCaptionAndInitialState) {
  const ControlCase& c = GetParam();
  // The assertion below ends the test on a null pointer, because the later checks dereference the
  // widget.
  QWidget* w = form->Control(c.name);
  ASSERT_NE(w, nullptr) << c.name;
  // inherits() also accepts subclasses, so a row may name the Qt base class of a custom widget;
  // the streamed class name shows the actual type on failure.
  EXPECT_TRUE(w->inherits(c.cls)) << w->metaObject()->className();
  EXPECT_EQ(form->Text(c.name), c.text);
  EXPECT_EQ(form->IsEnabled(c.name), c.enabled);
  // A row may carry an index other than -2 only if its control is a combo box, since the cast
  // result is used directly. Each such box must also be editable, which is what lets it show text
  // that is not in its list.
  if (c.itemIndex != -2) {
    EXPECT_EQ(form->ItemIndex(c.name), c.itemIndex);
    EXPECT_TRUE(qobject_cast<QComboBox*>(w)->isEditable());
  }
  // A non-zero length is meant for line edits only, as the cast is dereferenced to reach the
  // validator. Zero also stands for edits whose limit this table leaves open, such as Edit3.
  if (c.maxLength) {
    // A limit on typing only (the control table checks what it does).
    auto* limit =
        qobject_cast<const radiocfg::TypingLimit*>(qobject_cast<QLineEdit*>(w)->validator());
    // A null result means the edit has no validator or one of another type; either way there is no
    // limit to read.
    ASSERT_NE(limit, nullptr) << c.name;
    EXPECT_EQ(limit->maxChars(), c.maxLength);
  }
  // No test point is preselected; SetPositionRaisesTheChangeHandler relies on this when it expects
  // the prompt to choose one.
  if (auto* r = qobject_cast<QRadioButton*>(w)) {
    EXPECT_FALSE(r->isChecked());
  }
}

// gtest requires distinct names within a suite, so a control can have only one row in kControls.
INSTANTIATE_TEST_SUITE_P(Controls, ControlTest, ::testing::ValuesIn(kControls),
                         testsupport::ParamName([](const ControlCase& c) {
                           return std::string(c.name);
                         }));

struct ItemsCase {
  const char* name;
  QStringList items;
};
void PrintTo(const ItemsCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemsTest : public MainWindowTest, public ::testing::WithParamInterface<ItemsCase> {};

// The items are gathered into a list and compared as a whole, so a wrong order, a missing item or
// an extra one fails as much as a wrong text.
TEST_P(ItemsTest, ComboBoxHoldsItsItems) {
  auto* c = form->Control<QComboBox>(GetParam().name);
  ASSERT_NE(c, nullptr);
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  EXPECT_EQ(items, GetParam().items);
}

// The ComboBox1 row depends on the ports passed in MainWindowTest::SetUp: 10, 3 and 1 become COM1,
// COM3, COM10. Changing the fixture's ports means changing this row too.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemsTest,
    ::testing::Values(ItemsCase{"ComboBox1", {"COM1", "COM3", "COM10"}},
                      ItemsCase{"ComboBox2", {"600", "1200", "2400", "4800", "9600"}},
                      ItemsCase{"ComboBox5", {"N (无)", "O (奇)", "E (偶)"}},
                      ItemsCase{"ComboBox6", {"4", "5", "6", "7", "8"}},
                      ItemsCase{"ComboBox7", {"1", "1.5", "2"}},
                      ItemsCase{"ComboBox3", {"1", "2", "3", "4", "5", "6", "7", "8"}},
                      ItemsCase{"ComboBox4", {"600", "1200", "2400", "4800", "9600"}},
                      ItemsCase{"ComboBox8", {"N (无)", "O (奇)", "E (偶)"}},
                      ItemsCase{"ComboBox9", {"1200", "2400"}},
                      ItemsCase{"ComboBox12", {"默认", "高", "中", "低"}},
                      ItemsCase{"ComboBox10", {"无", "1档", "2档"}},
                      ItemsCase{"ComboBox11", {"1档", "2档"}}),
    testsupport::ParamName([](const ItemsCase& c) { return std::string(c.name); }));

// ---------------------------------------------------------------- the form itself

TEST_F(MainWindowTest, FormHasTitleFixedClientSizeAndPages) {
  EXPECT_EQ(form->windowTitle(), "Tavix技术V1.3");
  // Equal minimum, maximum and current sizes are what keep the user from resizing the window.
  EXPECT_EQ(form->size(), QSize(1192, 677));
  EXPECT_EQ(form->minimumSize(), QSize(1192, 677));
  EXPECT_EQ(form->maximumSize(), QSize(1192, 677));
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

  auto* pages = form->Control<QTabWidget>("PageControl1");
  ASSERT_NE(pages, nullptr);
  // The pages start disabled, so tests that send keys to controls on them must enable PageControl1
  // first.
  EXPECT_FALSE(form->IsEnabled("PageControl1"));
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), "参 数 设 置");
  EXPECT_EQ(pages->tabText(1), "生 产 配 置");
  EXPECT_EQ(pages->widget(0)->objectName(), "TabSheet1");
  EXPECT_EQ(pages->widget(1)->objectName(), "TabSheet2");
  EXPECT_EQ(pages->currentIndex(), 0);

  auto* image = form->Control<QLabel>("Image1");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(142, 56));
  EXPECT_FALSE(image->pixmap().isNull());

  auto* memo = form->Control<QPlainTextEdit>("Memo1");
  EXPECT_EQ(memo->width(), 1192);
  EXPECT_EQ(memo->height(), 88);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(MainWindowTest, IndicatorsStartRed) {
  EXPECT_EQ(form->ShapeColor("U_Status"), QColor(255, 0, 0));
  EXPECT_EQ(form->ShapeColor("Shape1"), QColor(255, 0, 0));
  auto* shape = form->Control<radiocfg::TShape>("U_Status");
  ASSERT_NE(shape, nullptr);
  // The outline has its own darker red; ShapeColor() above reports the fill.
  EXPECT_EQ(shape->pen(), QColor(128, 0, 0));
}

TEST_F(MainWindowTest, SlidersHaveTheirRanges) {
  // Entry i belongs to TrackBar(i + 1), so the 7 at index 2 is the upper end of TrackBar3.
  const int max[7] = {15, 15, 7, 255, 255, 255, 255};
  for (int i = 0; i < 7; ++i) {
    const std::string name = "TrackBar" + std::to_string(i + 1);
    auto* s = form->Control<QSlider>(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), max[i]) << name;
    EXPECT_EQ(form->Position(name), 0);
  }
}

TEST_F(MainWindowTest, StatusBarHasThreePanelsAndHint) {
  auto* bar = form->Control<QStatusBar>("StatusBar1");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->toolTip(), "双击状态栏计数清零");
  auto* p0 = form->Control<QLabel>("StatusBar1Panel0");
  auto* p1 = form->Control<QLabel>("StatusBar1Panel1");
  auto* p2 = form->Control<QLabel>("StatusBar1Panel2");
  // All three panels are checked at once before any of them is dereferenced.
  ASSERT_TRUE(p0 && p1 && p2);
  EXPECT_EQ(p0->text(), "");
  EXPECT_EQ(p0->width(), 300);
  EXPECT_EQ(p1->width(), 400);
  EXPECT_EQ(p1->text(), "深 圳 Tavix 技 术 有 限 公 司");
  EXPECT_TRUE(p2->text().startsWith("技术支持： "));
  EXPECT_TRUE(p2->text().contains(QString(9, ' ') + "QQ： ")) << p2->text().toStdString();
  // Reading the status bar by its own name gives the text of panel 0, which starts empty; the
  // fixed texts in the other two panels do not show up here.
  EXPECT_EQ(form->Text("StatusBar1"), "");
}

TEST_F(MainWindowTest, Timer1TicksEvery500msFromStart) {
  QTimer* t = form->timer1();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->objectName(), "Timer1");
  EXPECT_EQ(t->interval(), 500);
  // The window has not been shown in this test, so the timer must already run from construction.
  EXPECT_TRUE(t->isActive());
}

// ---------------------------------------------------------------- port list

TEST_F(MainWindowTest, PortListIsSortedWithDeviceTooltips) {
  auto* c = form->Control<QComboBox>("ComboBox1");
  ASSERT_EQ(c->count(), 3);
  // Port 1 was given without a description, so its tooltip is the bare device path. Port 10 has
  // one and shows path, dash and description; it sits at index 2 after sorting.
  EXPECT_EQ(c->itemData(0, Qt::ToolTipRole).toString(), "/dev/ttyUSB0");
  EXPECT_EQ(c->itemData(2, Qt::ToolTipRole).toString(), "/dev/ttyUSB1 — FTDI FT232R USB UART");
}

// Builds its own windows because it needs port lists other than the fixture's. Ports 4, 2, 4
// become COM2, COM4, COM4: sorting must not merge two devices that share a number.
TEST(PortListTest, DuplicatesStayAndEmptyListSelectsNothing) {
  NoPortOpener opener;
  TForm1 twice({Port(4, "/dev/a"), Port(2, "/dev/b"), Port(4, "/dev/c")}, opener, false);
  auto* c = twice.Control<QComboBox>("ComboBox1");
  ASSERT_EQ(c->count(), 3);
  EXPECT_EQ(c->itemText(0), "COM2");
  EXPECT_EQ(c->itemText(1), "COM4");
  EXPECT_EQ(c->itemText(2), "COM4");

  // With no ports there is nothing to select, so the index is -1 and the edit text stays empty
  // instead of showing a default name.
  TForm1 none({}, opener, false);
  EXPECT_EQ(none.ItemCount("ComboBox1"), 0);
  EXPECT_EQ(none.ItemIndex("ComboBox1"), -1);
  EXPECT_EQ(none.Text("ComboBox1"), "");
}

// ---------------------------------------------------------------- FreqEdits and keys

TEST_F(MainWindowTest, FreqEditsRunFromEdit6ToEdit21InGroupBox3) {
  auto* g3 = form->Control<QGroupBox>("GroupBox3");
  for (int i = 0; i < 16; ++i) {
    QLineEdit* e = form->FreqEdit(i);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->objectName(), QString("Edit%1").arg(i + 6));
    EXPECT_TRUE(g3->isAncestorOf(e));
    EXPECT_EQ(e->text(), QString("450.%1").arg(125 + 100 * (i / 2)));
  }
}

struct KeyCase {
  int key;
  const char* text;
  // The test sets "450.12" before sending the key, so the expected text is that value with the key
  // applied or ignored.
  const char* expected;  // Edit6 starts with "450.125", cursor at the end
};
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << "key " << c.key;
}

class FreqKeyTest : public MainWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FreqKeyTest, OnlyDigitsDotAndBackspaceEdit) {
  // Qt ignores key presses on a disabled widget, so without this the rejected keys would appear to
  // pass and the accepted ones would fail.
  form->SetEnabled("PageControl1", true);
  // Six characters leave room for one more under the limit of seven; with the full "450.125" an
  // accepted digit could not be told from a rejected one. The filter judges single characters, not
  // the number, which is why a second dot gives "450.12.".
  form->SetText("Edit6", "450.12");
  auto* e = form->Control<QLineEdit>("Edit6");
  e->end(false);
  Key(e, GetParam().key, QString::fromUtf8(GetParam().text));
  EXPECT_EQ(e->text().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FreqKeyTest,
    ::testing::Values(KeyCase{Qt::Key_A, "a", "450.12"}, KeyCase{Qt::Key_Minus, "-", "450.12"},
                      KeyCase{Qt::Key_Space, " ", "450.12"}, KeyCase{Qt::Key_Comma, ",", "450.12"},
                      KeyCase{Qt::Key_4, "4", "450.124"}, KeyCase{Qt::Key_Period, ".", "450.12."},
                      KeyCase{Qt::Key_Backspace, "\b", "450.1"}),
    testsupport::ParamName([](const KeyCase& c) {
      return QKeySequence(c.key).toString(QKeySequence::PortableText).toStdString();
    }));

// insert() puts text in without key events, as a paste does, so this covers the path a key filter
// alone would miss. The unwanted letter is dropped and the rest kept: "4x0" becomes "40" and is
// not refused as a whole.
TEST_F(MainWindowTest, PastedLettersDoNotReachAFrequency) {
  form->SetEnabled("PageControl1", true);
  auto* e = form->Control<QLineEdit>("Edit21");
  e->clear();
  e->insert("4x0");
  EXPECT_EQ(e->text(), "40");
  e->clear();
  e->insert("450.5");
  EXPECT_EQ(e->text(), "450.5");
}

TEST_F(MainWindowTest, FrequencyEditsKeepTheirEditingKeys) {
  // The character filter lets keys without text and shortcuts through.
  form->SetEnabled("PageControl1", true);
  auto* e = form->Control<QLineEdit>("Edit6");
  // Position 3 is just before the dot, so Delete turns "450.125" into "450125". Left then moves
  // the cursor to position 2, and Backspace removes the 5 before it, leaving "40125".
  e->setCursorPosition(3);
  Key(e, Qt::Key_Delete);
  EXPECT_EQ(e->text(), "450125");
  Key(e, Qt::Key_Left);
  Key(e, Qt::Key_Backspace, "\b");
  EXPECT_EQ(e->text(), "40125");
  // Ctrl+A carries the control character 0x01 as its text, which is neither a digit nor a dot. A
  // filter that looked at the text alone would swallow the shortcut.
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "\x01");
  QApplication::sendEvent(e, &selectAll);
  // The selection is replaced by the accepted characters only: x and e are dropped, leaving "4.5".
  // Had select-all been blocked, the old digits would still be there.
  Type(e, "x4.5e");
  EXPECT_EQ(e->text(), "4.5");
}

TEST_F(MainWindowTest, Edit5TakesOnlyDigitsOnceShown) {
  form->show();
  form->SetEnabled("PageControl1", true);
  auto* e = form->Control<QLineEdit>("Edit5");
  // The edit starts with "0"; selecting it lets the first digit replace it. Of "1a2-3 4" the
  // filter leaves 1, 2, 3 and 4, and the limit of three characters then stops the 4.
  e->selectAll();
  Type(e, "1a2-3 4");
  EXPECT_EQ(e->text(), "123");
}

// ---------------------------------------------------------------- FormView services

TEST_F(MainWindowTest, LogKeepsLinesAsWrittenAndCounts) {
  EXPECT_EQ(form->LogLineCount(), 0);
  form->AppendLog("<- 55 AA 03 10 00 00 13 ");
  form->AppendLog("-> 06 ");
  EXPECT_EQ(form->LogLineCount(), 2);
  EXPECT_EQ(form->LogLines(), QStringList({"<- 55 AA 03 10 00 00 13 ", "-> 06 "}));
  form->ScrollLogToEnd();
  form->ClearLog();
  EXPECT_EQ(form->LogLineCount(), 0);
  EXPECT_TRUE(form->LogLines().isEmpty());
}

TEST_F(MainWindowTest, StatusTextReplacesTheLast) {
  form->SetStatus("读参数完成");
  form->SetStatus("已打开串口!");
  EXPECT_EQ(form->Text("StatusBar1"), "已打开串口!");
  EXPECT_EQ(form->Control<QLabel>("StatusBar1Panel0")->text(), "已打开串口!");
}

// ComboBox12 has four items, indexes 0 to 3, so 4 is the first value out of range. It must clear
// the earlier selection of item 2, not leave it standing; 255, the largest byte value, is treated
// the same way.
TEST_F(MainWindowTest, ItemIndexBeyondTheItemsLeavesNoSelection) {
  form->SetItemIndex("ComboBox12", 2);
  EXPECT_EQ(form->Text("ComboBox12"), "中");
  form->SetItemIndex("ComboBox12", 4);
  EXPECT_EQ(form->ItemIndex("ComboBox12"), -1);
  form->SetItemIndex("ComboBox12", 255);
  EXPECT_EQ(form->ItemIndex("ComboBox12"), -1);
  form->SetItemIndex("ComboBox4", 3);
  EXPECT_EQ(form->Text("ComboBox4"), "4800");
}

// Setting text also looks it up in the list: "5" is the fifth channel, index 4. Text with no
// matching item remains in the edit while the index becomes -1, so code that reads only the index
// cannot tell 115200 from no choice.
TEST_F(MainWindowTest, ComboTextIsTheEditTextAndNamesItsItem) {
  EXPECT_EQ(form->ItemIndex("ComboBox3"), -1) << "the design text is no selection";
  form->SetText("ComboBox3", "5");
  EXPECT_EQ(form->Text("ComboBox3"), "5");
  EXPECT_EQ(form->ItemIndex("ComboBox3"), 4);
  form->SetText("ComboBox3", "9");
  EXPECT_EQ(form->ItemIndex("ComboBox3"), -1);
  form->SetText("ComboBox2", "115200");
  EXPECT_EQ(form->Text("ComboBox2"), "115200");
  EXPECT_EQ(form->ItemIndex("ComboBox2"), -1) << "a rate the list does not hold";
}

TEST_F(MainWindowTest, OwnEnabledFlagIsReportedUnderADisabledPage) {
  // Button2 cannot be used yet, because its page is disabled, but its own flag is still true and
  // that is what IsEnabled() reports.
  EXPECT_TRUE(form->IsEnabled("Button2"));
  form->SetEnabled("Button2", false);
  EXPECT_FALSE(form->IsEnabled("Button2"));
  // Enabling the page must not undo the button's own disabled state.
  form->SetEnabled("PageControl1", true);
  EXPECT_FALSE(form->IsEnabled("Button2"));
  form->SetEnabled("Button2", true);
  // QWidget::isEnabled() gives the effective state, true only when the parents are enabled as
  // well; so this checks page and button together.
  EXPECT_TRUE(form->Control("Button2")->isEnabled());
}

TEST_F(MainWindowTest, ShapesTakeNamedColours) {
  form->SetColor("U_Status", "lime");
  EXPECT_EQ(form->ShapeColor("U_Status"), QColor(0, 255, 0));
  form->SetColor("Shape1", "lime");
  // Shape1 starts red, so it is first turned lime; otherwise setting it to red would prove
  // nothing.
  form->SetColor("Shape1", "red");
  EXPECT_EQ(form->ShapeColor("Shape1"), QColor(255, 0, 0));
}

TEST_F(MainWindowTest, UnknownControlIsAnErrorNotACrash) {
  EXPECT_THROW(form->Text("Edit99"), std::invalid_argument);
  EXPECT_THROW(form->SetEnabled("Nothing", true), std::invalid_argument);
  // Edit6 exists but is not a combo box: a control of the wrong type is refused with the same
  // exception as an unknown name.
  EXPECT_THROW(form->SetItemIndex("Edit6", 0), std::invalid_argument);
  EXPECT_THROW(form->SetColor("U_Status", "no such colour"), std::invalid_argument);
}

// Moving the slider from 0 to 200 runs the change handler, which answers with the prompt because
// no test point is chosen. The second call sets the value it already has, so no change is
// signalled and the cleared status stays empty.
TEST_F(MainWindowTest, SetPositionRaisesTheChangeHandler) {
  form->SetPosition("TrackBar5", 200);
  EXPECT_EQ(form->Position("TrackBar5"), 200);
  EXPECT_EQ(form->Text("StatusBar1"), "请选择测试点！");  // the page's answer
  form->SetStatus("");
  form->SetPosition("TrackBar5", 200);
  EXPECT_EQ(form->Text("StatusBar1"), "");
}

// The production page's events reach the calibration page with the control
// that raised them: each request below carries the sender's place.
TEST(ProductionPageWindow, ProductionEventsReachTheirHandlersWithTheSender) {
  using namespace radiocfg;
  // The wire and opener are declared before the window so that they are destroyed after it, while
  // its link may still be open.
  radiosim::LoopbackWire wire;
  radiosim::WireOpener opener;
  opener.Attach(1, wire);
  TForm1 form({windowtest::Port(1, "loopback")}, opener, false);
  Recorder boxes;
  boxes.Attach(form);
  // Port 1 is the only entry, so it is already selected and the click opens it. The assertion
  // below stops the test if that fails, since the later requests need an open link.
  form.Button1Click();
  ASSERT_TRUE(form.link().IsOpen());
  // Takes the newest log line, so it must follow an action that logs something; last() needs a
  // non-empty list.
  auto lastSent = [&form] { return form.LogLines().last().toStdString(); };
  // Builds the log line expected for a request: the "<- " prefix and the bytes in hex.
  auto hex = [](const std::uint8_t* b, std::size_t n) {
    return "<- " + radioframe::BytesToHex(b, n);
  };
  // One buffer serves all expected requests. Each builder fills it and returns the length, and as
  // a function argument it runs before hex reads the bytes.
  std::uint8_t b[kMaxRequest];

  form.Click("Button6");
  EXPECT_EQ(lastSent(), hex(b, request::TestEnter(b)));
  // The chosen point is kept in the engine and goes into the level and adjustment requests below,
  // where it appears as 3.
  form.SetChecked("RadioButton3", true);
  EXPECT_EQ(form.engine().TestPoint, 3);
  form.Click("Button11");  // fourth transmit test
  EXPECT_EQ(lastSent(), hex(b, request::TransmitTest(b, 4)));
  form.Click("Button19");  // read squelch level 2 of test point 3
  EXPECT_EQ(lastSent(), hex(b, request::ReadLevel(b, kLevelSquelch, 3, 2)));
  form.Click("Button18");  // store it
  EXPECT_EQ(lastSent(), hex(b, request::StoreLevel(b, kLevelSquelch, 3, 2)));
  // The handler learns from the sender which slider moved: SliderNo counts from 1, and Label44
  // shows the value of slider 5.
  form.SetPosition("TrackBar5", 200);
  EXPECT_EQ(form.engine().SliderNo, 5);
  EXPECT_EQ(form.Text("Label44"), "200");
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.Control("Label33"), &dbl);  // caption of slider 5
  // kSliderCodes is indexed from zero, so slider 5 uses entry 4; the last argument is the test
  // point chosen earlier.
  EXPECT_EQ(lastSent(), hex(b, request::ReadAdjustment(b, kSliderCodes[4], 3)));
  form.Click("Button20");
  EXPECT_EQ(lastSent(), hex(b, request::TestLeave(b)));
  EXPECT_TRUE(boxes.calls.empty());
}

// The numbers restart in each group, as 0 for both RadioButton1 and Button8 shows, and they do not
// follow the button names: Button19 comes before Button13, and Button18 is last.
TEST_F(MainWindowTest, TabOrderNumbersOfTheProductionGroups) {
  const std::pair<const char*, int> order[] = {
      {"RadioButton1", 0}, {"RadioButton5", 4}, {"Button8", 0},  {"Button11", 3},
      {"Button12", 1},     {"Button14", 2},     {"Button16", 3}, {"Button19", 4},
      {"Button13", 5},     {"Button15", 6},     {"Button17", 7}, {"Button18", 8}};
  for (const auto& [name, n] : order)
    EXPECT_EQ(form->Control(name)->property("TabOrder").toInt(), n) << name;
}

// ---------------------------------------------------------------- errors and about

TEST_F(MainWindowTest, AnErrorLeavingAHandlerIsShownAndTheWindowGoesOn) {
  // Leaving the test mode writes at once; the port is closed.
  form->SetEnabled("PageControl1", true);
  form->Click("Button20");
  // Must be fatal, because the next lines index into the recorded calls.
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].kind, TForm1::MessageBoxCall::Error);
  EXPECT_TRUE(boxes.calls[0].text.startsWith("Write: port not open"))
      << boxes.calls[0].text.toStdString();
  // A second click shows that handlers still run after the error. This one reports the closed port
  // in the status bar, so the number of message boxes stays at one.
  form->Click("Button6");
  EXPECT_EQ(form->Text("StatusBar1"), "串口未打开");
  EXPECT_EQ(boxes.calls.size(), 1u);
}

TEST_F(MainWindowTest, ShowMessageUsesTheHook) {
  form->ShowMessage("音量测试只能选择第一点!");
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].kind, TForm1::MessageBoxCall::Info);
  EXPECT_EQ(boxes.calls[0].text, "音量测试只能选择第一点!");
}

TEST_F(MainWindowTest, AboutEntryInTheHeaderAndWindowMenus) {
  QWidget* header = form->Control("HeaderStrip");
  ASSERT_NE(header, nullptr);
  // With this policy Qt builds the context menu from the widget's own action list, so the entry is
  // reachable only if the action has been added to that widget.
  EXPECT_EQ(header->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_FALSE(header->actions().isEmpty());
  QAction* about = header->actions().constFirst();
  EXPECT_EQ(about->text(), "关于 Wireless");
  // The window holds the same QAction object, not a copy, so one trigger handler serves both
  // menus.
  EXPECT_TRUE(form->actions().contains(about));
  EXPECT_EQ(form->contextMenuPolicy(), Qt::ActionsContextMenu);
  about->trigger();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].kind, TForm1::MessageBoxCall::About);
  EXPECT_EQ(boxes.calls[0].title, "VORLEN 1.2 无线配置程序");
  EXPECT_TRUE(boxes.calls[0].text.contains("@"));
}

// ---------------------------------------------------------------- accessibility

struct CaptionCase {
  const char* field;
  // Frequency edits combine two labels, the channel of the row and the heading of the column:
  // Edit6 has "信道1：" followed by "发射频率".
  const char* caption;
};
void PrintTo(const CaptionCase& c, std::ostream* os) {
  *os << c.field;
}

class CaptionTest : public MainWindowTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionTest, ScreenReadersNameTheFieldByItsCaption) {
  QWidget* w = form->Control(GetParam().field);
  ASSERT_NE(w, nullptr);
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(w);
  ASSERT_NE(acc, nullptr);
  // Edits carry the caption as their name; combo boxes on Linux report their
  // text as the name and the caption through the labelled-by relation.
  QStringList names{acc->text(QAccessible::Name)};
  // relations() returns pairs of interface and relation type; the first member is the labelling
  // widget, whose name is added to the candidates.
  for (const auto& rel : acc->relations(QAccessible::Label))
    names << rel.first->text(QAccessible::Name);
  EXPECT_TRUE(names.contains(QString::fromUtf8(GetParam().caption)))
      << names.join(" | ").toStdString();
  // The accessible name must be set on the widget itself too, however the platform presents it.
  EXPECT_EQ(w->accessibleName().toStdString(), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionTest,
    ::testing::Values(
        CaptionCase{"ComboBox1", "串  口："}, CaptionCase{"ComboBox2", "波特率："},
        CaptionCase{"ComboBox5", "校验位："}, CaptionCase{"ComboBox6", "数据位："},
        CaptionCase{"ComboBox7", "停止位："}, CaptionCase{"ComboBox3", "信道："},
        CaptionCase{"Edit3", "版本："}, CaptionCase{"Edit2", "地址："},
        CaptionCase{"Edit1", "RSSI："}, CaptionCase{"ComboBox4", "串口波特率："},
        CaptionCase{"ComboBox8", "校验位："}, CaptionCase{"ComboBox9", "空中波特率："},
        CaptionCase{"ComboBox12", "功率档位："}, CaptionCase{"ComboBox10", "Vox 档位："},
        CaptionCase{"ComboBox11", "静噪档位："}, CaptionCase{"Edit5", "保持时间："},
        CaptionCase{"Edit6", "信道1：发射频率"}, CaptionCase{"Edit21", "信道8：接收频率"},
        CaptionCase{"Edit22", "Vox等级1档值"}, CaptionCase{"Edit23", "Vox等级2档值"},
        CaptionCase{"Edit24", "静噪等级1档值"}, CaptionCase{"Edit25", "静噪等级2档值"}),
    testsupport::ParamName([](const CaptionCase& c) { return std::string(c.field); }));

TEST_F(MainWindowTest, EveryEditAndComboBoxHasACaption) {
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w)) continue;
    if (qobject_cast<QComboBox*>(w->parentWidget())) continue;  // a combo box's own line edit
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    bool buddy = false;
    for (QLabel* l : form->findChildren<QLabel*>()) buddy = buddy || l->buddy() == w;
    // A label can point to just one buddy, so the frequency edits, which share row and column
    // labels, are accepted by the "频率" in their name. Other fields need a label of their own.
    EXPECT_TRUE(buddy || w->accessibleName().contains("频率")) << w->objectName().toStdString();
  }
}

// ---------------------------------------------------------------- screenshots

TEST_F(MainWindowTest, ScreenshotsWithChineseTexts) {
  // Without a Chinese font the captions could not be drawn properly, so the picture checks below
  // would say nothing about the window.
  ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
      << "no CJK font found (fonts-wqy-microhei)";
  form->show();
  form->AppendLog("<- 55 AA 03 10 00 00 13 ");
  form->AppendLog("-> 55 AA 03 10 00 12 00 25 ");
  // A reply long enough to wrap: its rows count toward the log's limit.
  std::string flood = "-> ";
  // Makes 3 + 150 * 3 = 453 characters. Only three lines are appended in all, so a count above
  // three shows that LogLineCount() counts wrapped rows.
  for (int i = 0; i < 150; ++i) flood += "A5 ";
  form->AppendLog(flood);
  form->SetStatus("已打开串口!");
  // Lets pending layout and paint events run before rows are counted and the picture is taken.
  QCoreApplication::processEvents();
  EXPECT_GT(form->LogLineCount(), 3);
  const QString dir = windowtest::ScreenshotDir();
  const QImage main = picturetest::Picture(form.get());
  EXPECT_TRUE(main.save(dir + "/radiocfg_main.png"));
  // The check returns the texts it could not find in the picture; comparing with an empty list
  // makes a failure print which ones.
  EXPECT_EQ(picturetest::TextsNotShown(form.get(), main), std::vector<std::string>{});
  form->Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
  form->SetEnabled("PageControl1", true);
  form->SetColor("Shape1", "lime");
  QCoreApplication::processEvents();
  const QImage production = picturetest::Picture(form.get());
  EXPECT_TRUE(production.save(dir + "/radiocfg_production.png"));
  EXPECT_EQ(picturetest::TextsNotShown(form.get(), production), std::vector<std::string>{});
}

}  // namespace

// The production page is built when its tab is first chosen; it then sits in
// the focus chain where the rest of the window's construction put it: after
// the parameter page, before the log.
TEST_F(MainWindowTest, ProductionPageBuiltOnItsTabTakesItsPlaceInTheFocusChain) {
  form->show();
  QCoreApplication::processEvents();
  auto* pages = form->Control<QTabWidget>("PageControl1");
  pages->setEnabled(true);
  // Choosing the tab is the step under test: it triggers the late construction whose effect on the
  // focus chain is checked below.
  pages->setCurrentIndex(1);
  QCoreApplication::processEvents();
  QWidget* page = pages->widget(1);
  for (const char* name :
       {"Label29", "TrackBar7", "RadioButton5", "Shape1", "Button11", "Edit25"}) {
    // findChild() searches only the existing object tree, so these names are found only if the tab
    // change has really built the page.
    QWidget* w = form->findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_TRUE(w->isVisible()) << name;
  }
  // The tab order: the widgets of the focus chain that take the focus.
  std::vector<QWidget*> chain;
  // The focus chain is a ring, so the walk ends when it comes back to the window. Labels and other
  // widgets with no focus policy are left out.
  for (QWidget* w = form->nextInFocusChain(); w != form.get(); w = w->nextInFocusChain())
    if (w->focusPolicy() != Qt::NoFocus) chain.push_back(w);
  // Gives a control's position in the chain; one that is absent yields chain.size().
  const auto at = [&](const char* name) {
    return std::find(chain.begin(), chain.end(), form->findChild<QWidget*>(name)) - chain.begin();
  };
  const auto first = at("Button4") + 1;  // the parameter page's last control
  const auto log = at("Memo1");
  // Also guards the indexing below: with first less than log, and log at most the chain's size,
  // chain[first] exists.
  ASSERT_LT(first, log);
  EXPECT_EQ(chain[static_cast<std::size_t>(first)]->objectName(), "TrackBar1");
  // Two checks work together: the number of page controls in the whole chain equals the gap
  // between Button4 and the log, and every widget in that gap belongs to the page. So the page
  // forms one unbroken block with none of its controls elsewhere.
  std::size_t onPage = 0;
  for (QWidget* w : chain) onPage += page->isAncestorOf(w) ? 1 : 0;
  EXPECT_EQ(static_cast<std::size_t>(log - first), onPage);
  for (auto i = first; i < log; ++i)
    EXPECT_TRUE(page->isAncestorOf(chain[static_cast<std::size_t>(i)]))
        << chain[static_cast<std::size_t>(i)]->objectName().toStdString();
}
