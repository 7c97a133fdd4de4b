// The production page: the adjustment sliders, test points, test-mode entry,
// transmit tests and level rows. Its events go to the calibration page with
// the name of the control that raised them.
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <vector>

#include "Unit1.h"
#include "Unit1_parts.h"

namespace {

using namespace radiocfg::form;
using radiocfg::TShape;
namespace ctl = radiocfg::ctl;

// The returned array owns its bytes, so a constData() pointer taken from it is good only while the
// array lives: keep it in a local, or use it within the same full expression.
QByteArray Name(const std::string& name) {
  return QByteArray::fromStdString(name);
}

// A null sender gives an empty name instead of a crash.
std::string SenderName(QObject* sender) {
  return sender ? sender->objectName().toStdString() : std::string();
}

}  // namespace

// Builds the page at most once and returns true only from the call that built it. The flag is set
// before the building starts, so a nested call on the way returns false and adds no second set of
// controls.
bool TForm1::EnsureProductionPage() const {
  if (productionBuilt_ || !productionPage_) return false;
  auto* self = const_cast<TForm1*>(this);
  self->productionBuilt_ = true;
  self->BuildProductionPage(productionPage_);
  self->PlaceProductionFocusChain(productionPage_);
  // Children made under a page already on screen wait for an explicit show.
  if (productionPage_->isVisible()) {
    // Direct children are enough, since showing a group box also shows the controls inside it.
    for (QWidget* w : productionPage_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      w->show();
  }
  return true;
}

// Moves the page's focusable widgets, in their present order, to just before memo_ in the tab
// order. It relies on them still standing behind memo_ in the chain, where newly made widgets are
// added.
void TForm1::PlaceProductionFocusChain(QWidget* page) {
  // Only widgets that take the focus have a place in the tab order (and
  // setTabOrder moves no other).
  std::vector<QWidget*> block;
  QWidget* beforeLog = nullptr;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (w->focusPolicy() == Qt::NoFocus) continue;
    if (w == memo_) break;
    beforeLog = w;
  }
  // Collected first and moved afterwards, because setTabOrder relinks the very chain this loop
  // walks.
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (w->focusPolicy() != Qt::NoFocus && page->isAncestorOf(w)) block.push_back(w);
  }
  // With A before the log and a block of x and y, the order becomes A, x, y, memo_. Without such
  // an A, x keeps its place and y follows it.
  QWidget* prev = beforeLog;
  for (QWidget* w : block) {
    if (prev) setTabOrder(prev, w);
    prev = w;
  }
}

// The ctl name functions count from 1 and the loops from 0, hence the i + 1 and r + 1 throughout.
void TForm1::BuildProductionPage(QWidget* page) {
  const char* captions[ctl::kSliders] = {"语音 频偏：",  "MS  频 偏：",  "音     量：",
                                         "发射高功率：", "发射中功率：", "发射低功率：",
                                         "接收  APC："};
  for (int i = 0; i < ctl::kSliders; ++i) {
    const int y = 22 + i * 52;
    const int max = ctl::SliderMax(i + 1);
    const QByteArray cap = Name(ctl::SliderCaption(i + 1));
    const QByteArray val = Name(ctl::SliderValue(i + 1));
    auto* label = MakeLabel(page, cap.constData(), captions[i], QRect(20, y, 110, 30));
    // QLabel has no double-click signal, so the form watches the caption's events itself.
    label->installEventFilter(this);
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(Name(ctl::Slider(i + 1)));
    slider->setRange(0, max);
    slider->setValue(0);
    slider->setTickPosition(QSlider::TicksBelow);
    // A range up to 15 gets a tick for each step; a maximum of 100 gets ticks at 0, 16, 32 and so
    // on up to 96.
    slider->setTickInterval(max > 15 ? 16 : 1);
    slider->setGeometry(136, y, 400, 34);
    slider->setAccessibleName(captions[i]);
    label->setBuddy(slider);
    // Connected after the range and start value are set, so building the page raises no change
    // event. Later changes made through SetPosition do raise it.
    connect(slider, &QSlider::valueChanged, this, [this, slider] { TrackBar1Change(slider); });
    MakeLabel(page, val.constData(), "0", QRect(548, y, 50, 30));
  }

  auto* g4 = MakeGroup(page, "GroupBox4", "选择测试点", QRect(620, 10, 548, 64));
  const char* points[5] = {"第一点", "第二点", "第三点", "第四点", "第五点"};
  QWidget* prev = nullptr;
  for (int i = 0; i < ctl::kTestPoints; ++i) {
    auto* r = new QRadioButton(points[i], g4);
    r->setObjectName(Name(ctl::TestPoint(i + 1)));
    r->setGeometry(24 + i * 104, 28, 96, 24);
    // This property is only the number that TabOrder() reports; the keyboard order comes from
    // setTabOrder.
    r->setProperty("TabOrder", i);
    if (prev) setTabOrder(prev, r);
    prev = r;
    // A change of selection toggles two buttons, one off and one on; only the one switched on is
    // passed on.
    connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
      if (on) RadioButton1Click(r);
    });
  }

  auto* b6 = MakeButton(page, ctl::kTestEnter, "进入生产调试模式", QRect(620, 88, 180, 34));
  connect(b6, &QPushButton::clicked, this, [this, b6] { Button6Click(b6); });
  auto* b20 = MakeButton(page, ctl::kTestLeave, "退出生产调试模式", QRect(816, 88, 180, 34));
  connect(b20, &QPushButton::clicked, this, [this, b20] { Button20Click(b20); });
  auto* shape = new TShape(page);
  shape->setObjectName(ctl::kTestLamp);
  shape->setGeometry(1014, 91, 28, 28);
  shape->setAccessibleName("生产调试模式");

  auto* g5 = MakeGroup(page, "GroupBox5", "测试模式下开启发射", QRect(620, 134, 548, 70));
  const char* tx[4] = {"发射载波", "发射msk", "载波+msk", "结束发射"};
  prev = nullptr;
  for (int i = 0; i < 4; ++i) {
    const QByteArray name = Name(ctl::TxTest(i + 1));
    auto* b = MakeButton(g5, name.constData(), tx[i], QRect(20 + i * 130, 26, 112, 32));
    b->setProperty("TabOrder", i);
    if (prev) setTabOrder(prev, b);
    prev = b;
    connect(b, &QPushButton::clicked, this, [this, b] { Button8Click(b); });
  }

  auto* g6 = MakeGroup(page, "GroupBox6", "Vox设置", QRect(620, 214, 548, 202));
  struct Level {
    const char* label;
    const char* caption;
  };
  const Level levels[ctl::kLevelRows] = {{"Label50", "Vox等级1档值"},
                                         {"Label37", "Vox等级2档值"},
                                         {"Label38", "静噪等级1档值"},
                                         {"Label39", "静噪等级2档值"}};
  // Kept until all rows exist, as the tab order runs down the columns, not along the rows.
  QWidget* reads[ctl::kLevelRows];
  QWidget* writes[ctl::kLevelRows];
  for (int r = 0; r < ctl::kLevelRows; ++r) {
    const int y = 30 + r * 42;
    auto* l = MakeLabel(g6, levels[r].label, levels[r].caption, QRect(20, y, 130, 28));
    auto* e = MakeEdit(g6, Name(ctl::LevelEdit(r + 1)).constData(), QString(), 4,
                       QRect(156, y, 110, 28), l);
    // Numbers run by column: reads from 1, writes from 5, edits from 9. The second row thus has
    // read 2, write 6 and edit 10.
    e->setProperty("TabOrder", 9 + r);
    auto* rb =
        MakeButton(g6, Name(ctl::LevelRead(r + 1)).constData(), "读取", QRect(290, y - 1, 100, 30));
    auto* wb = MakeButton(g6, Name(ctl::LevelWrite(r + 1)).constData(), "写入",
                          QRect(410, y - 1, 100, 30));
    rb->setProperty("TabOrder", 1 + r);
    wb->setProperty("TabOrder", 5 + r);
    reads[r] = rb;
    writes[r] = wb;
    connect(rb, &QPushButton::clicked, this, [this, rb] { Button12Click(rb); });
    connect(wb, &QPushButton::clicked, this, [this, wb] { Button13Click(wb); });
  }
  // Read buttons from top to bottom, then write buttons. The literal 4 and 3 must change along
  // with kLevelRows.
  for (int r = 1; r < 4; ++r) setTabOrder(reads[r - 1], reads[r]);
  setTabOrder(reads[3], writes[0]);
  for (int r = 1; r < 4; ++r) setTabOrder(writes[r - 1], writes[r]);
}

void TForm1::Button6Click(QObject* sender) {
  Guarded([&] { calibration_->Button6Click(SenderName(sender)); });
}
void TForm1::Button20Click(QObject* sender) {
  Guarded([&] { calibration_->Button20Click(SenderName(sender)); });
}
void TForm1::RadioButton1Click(QObject* sender) {
  Guarded([&] { calibration_->RadioButton1Click(SenderName(sender)); });
}
void TForm1::Button8Click(QObject* sender) {
  Guarded([&] { calibration_->Button8Click(SenderName(sender)); });
}
// The four read buttons share this handler, so the object name alone tells which row was meant.
void TForm1::Button12Click(QObject* sender) {
  Guarded([&] { calibration_->Button12Click(SenderName(sender)); });
}
void TForm1::Button13Click(QObject* sender) {
  Guarded([&] { calibration_->Button13Click(SenderName(sender)); });
}
// Only the slider's name is handed on, not its new position.
void TForm1::TrackBar1Change(QObject* sender) {
  Guarded([&] { calibration_->TrackBar1Change(SenderName(sender)); });
}
void TForm1::Label29DblClick(QObject* sender) {
  Guarded([&] { calibration_->Label29DblClick(SenderName(sender)); });
}
