/*
 * Builds the main window with its toolbar, menu, groups and status row, and runs its shell: exit,
 * opening the other windows and the timed service combination. Construction sets up the title, the
 * timers and the start of the service window; MakeControls() then builds the controls once, no
 * later than the first show, and connects them to their handlers. Until that has run the control
 * pointers are null, so panel texts must not be set earlier. Closing the window, the exit menu
 * item and the exit button share one path that closes the port and then calls ExitProcess. The
 * status bar remembers each panel's text height and background, so that a changing counter costs
 * little layout and painting.
 */
#include "Qm_srdo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "Icons.h"
#include "Language.h"
#include "QmControls.h"
#include "Qmcmd.h"
#include "Serialopen.h"
#include "Test.h"
#include "about.h"
#include "connect_wait.h"
#include "net_serial_port.h"
#include "qt_scheduler.h"

namespace orvcom {

FormPointer<TForm1> Form1;

// ---------------------------------------------------------------------------
// TPanel, TStatusBar

TPanel::TPanel(const QString& objectName, const QString& caption, QWidget* parent)
    : QLabel(caption, parent) {
  setObjectName(objectName);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAlignment(Qt::AlignCenter);
  setMargin(2);
}

// Qt sends the release to the widget that took the press, even when the pointer has since moved
// off it. The rect() test therefore lets a user cancel a click by dragging away before letting go,
// as on a real button.
void TPanel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

// A QLabel takes no focus by default, so plain captions pass their keys on to the base class. Only
// a panel given a focus policy, as PanelTrttTest is, turns Space, Return or Enter into a click.
// Returning early keeps the base class from passing a used key on to the parent.
void TPanel::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (focusPolicy() != Qt::NoFocus &&
      (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(e);
}

TStatusBar::TStatusBar(const QString& objectName, const QList<int>& widths, QWidget* parent)
    : QStatusBar(parent) {
  setObjectName(objectName);
  setSizeGripEnabled(false);
  setAccessibleName(QStringLiteral("状态栏"));
  // The row around it holds the service panels; the bar takes its panels' width.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < widths.size(); ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("%1_Panel%2").arg(objectName).arg(i));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (widths[i] == 0) {
      // Holds text for other code to read; never seen.
      panel->setFixedWidth(0);
      panel->setFrameStyle(QFrame::NoFrame);
      panel->hide();
    } else {
      panel->setFixedWidth(widths[i]);
    }
    addWidget(panel);
    // The zero-width panel is listed like the others, so one index means the same panel in widths,
    // panels_ and measured_.
    panels_.append(panel);
  }
  // This also gives measured_ one entry per panel. SetPanelText() indexes that list without a
  // check of its own, so the call has to come before the first text is set.
  Refit();
}

// Every seen panel has a fixed size, the height the bar's row would give it:
// a panel whose minimum and maximum size agree does not relayout the bar
// when its text changes (Qt's updateGeometry() skips it), so a counter that
// changes 20 times a second repaints itself only, not the whole bar.
void TStatusBar::SetPanelText(int index, const QString& text) {
  // value() gives null for an index outside the list, so a text for a panel that does not exist is
  // dropped here, before measured_ is indexed.
  QLabel* panel = panels_.value(index);
  if (panel == nullptr) return;
  if (!opaqueKnown_) CheckOpaquePanels();
  panel->setText(text);
  // The old height has to be read first, because TextHeight() overwrites the entry. When the new
  // text is as tall as the old one the row cannot change, and FitHeight() is skipped.
  const int before = measured_[index].height;
  if (TextHeight(index) == before) return;
  FitHeight();
}

void TStatusBar::Refit() {
  // Fresh entries have no font and no height, so each panel is measured again. That is how a new
  // style gets in, since the style is not among the values TextHeight() compares. Setting height_
  // to -1 makes FitHeight() apply its result even if the number comes out as before.
  measured_ = QList<Measured>(panels_.size());
  for (int i = 0; i < panels_.size(); ++i) TextHeight(i);
  height_ = -1;
  FitHeight();
}

// A fixed panel's own size hint is its fixed size; the measuring label gives
// the height its text asks for. A text's height depends on the fonts its
// characters are drawn from, not on the characters: one that differs from
// the last only in digits, all of which the font has, has the same height.
int TStatusBar::TextHeight(int index) {
  const QLabel* panel = panels_[index];
  Measured& last = measured_[index];
  // A new font makes the stored height worthless, so -1 forces a measurement below. The digits are
  // looked up once per font here and not at each text, which keeps the frequent path cheap.
  if (!last.fontSeen || last.font != panel->font()) {
    last.fontSeen = true;
    last.font = panel->font();
    last.height = -1;
    const QFontMetrics fm(last.font);
    last.digitsInFont = true;
    for (char16_t c = u'0'; c <= u'9'; ++c) last.digitsInFont &= fm.inFont(QChar(c));
  }
  QString key = panel->text();
  // With all digits in the font, 1 to 9 become 0 in the key: "RX:1234" and "RX:1235" both give
  // "RX:0000", so the second is not measured. Going from "RX:999" to "RX:1000" changes the key
  // from "RX:000" to "RX:0000" and measures once. If a digit is missing from the font, the text
  // itself is the key.
  if (last.digitsInFont) {
    for (QChar& c : key)
      if (c.unicode() >= u'1' && c.unicode() <= u'9') c = QChar(u'0');
  }
  if (last.height >= 0 && key == last.key && last.frameStyle == panel->frameStyle() &&
      last.lineWidth == panel->lineWidth() && last.margin == panel->margin() &&
      last.indent == panel->indent() && last.alignment == panel->alignment())
    return last.height;
  last.key = key;
  last.frameStyle = panel->frameStyle();
  last.lineWidth = panel->lineWidth();
  last.margin = panel->margin();
  last.indent = panel->indent();
  last.alignment = panel->alignment();
  last.height = Measure(panel);
  return last.height;
}

// Reached only when TextHeight() has no matching entry, so measurements_ counts the misses. The
// one label is made on first use and kept; it copies whatever bears on the height from the panel,
// and setters are called only for values that differ, as each may cost Qt a new layout of the
// label.
int TStatusBar::Measure(const QLabel* panel) {
  ++measurements_;
  if (!measure_) measure_ = std::make_unique<QLabel>();
  QLabel* m = measure_.get();
  if (m->font() != panel->font()) m->setFont(panel->font());
  if (m->frameStyle() != panel->frameStyle()) m->setFrameStyle(panel->frameStyle());
  if (m->lineWidth() != panel->lineWidth()) m->setLineWidth(panel->lineWidth());
  if (m->margin() != panel->margin()) m->setMargin(panel->margin());
  if (m->indent() != panel->indent()) m->setIndent(panel->indent());
  if (m->alignment() != panel->alignment()) m->setAlignment(panel->alignment());
  m->setText(panel->text());
  return m->minimumSizeHint().height();
}

// The row's height as QStatusBar makes it: the font's line, or the tallest
// panel's minimum for its text (a taller script on one panel raises them all).
void TStatusBar::FitHeight() {
  // With a font line of 17 and panels measured at 19, 19 and 23, the row becomes 23 and each
  // visible panel is fixed at 23. If the text of 23 is later replaced by one of 19, the row
  // shrinks to 19. An unchanged result returns early, so no panel is resized and the bar is not
  // laid out again.
  int h = fontMetrics().height();
  for (const Measured& m : measured_) h = std::max(h, m.height);
  if (h == height_) return;
  height_ = h;
  // A maximum width of 0 marks the panel that only holds text; it is given no height.
  for (QLabel* p : panels_)
    if (p->maximumWidth() > 0) p->setFixedHeight(h);
}

// A panel that fills its own background spares Qt painting the bar and the
// window under it each time its text changes (20 times a second for RX).
// Only where that changes no pixel: the window's picture of the panel's place
// is the same with the panel filling its background as without.
void TStatusBar::CheckOpaquePanels() {
  QWidget* w = window();
  // Leaving before opaqueKnown_ is set means the test is tried again at the next SetPanelText(),
  // until the bar is on screen and its panels have their places.
  if (!isVisible()) return;  // not laid out yet
  opaqueKnown_ = true;
  for (QLabel* p : panels_) {
    if (p->isHidden() || p->size().isEmpty()) continue;
    // render() takes its region in the window's coordinates, so the panel's rectangle is mapped
    // there first. The image has just the panel's size and starts transparent, so a spot that
    // nothing paints compares equal in both pictures.
    const QRect place(p->mapTo(w, QPoint(0, 0)), p->size());
    auto picture = [&](bool fill) {
      p->setAutoFillBackground(fill);
      QImage img(place.size(), QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      w->render(&img, QPoint(), QRegion(place));
      return img;
    };
    // Each picture() call leaves the panel in the state it drew, so the last
    // setAutoFillBackground() has to settle it. On a plain background both pictures match and the
    // panel fills its own; where the style draws, say, a gradient behind the panel they differ,
    // and it stays see-through.
    const QImage seeThrough = picture(false);
    p->setAutoFillBackground(picture(true) == seeThrough);
  }
}

void TStatusBar::resizeEvent(QResizeEvent* e) {
  QStatusBar::resizeEvent(e);
  // A new size can put other background behind the panels, so the earlier answer no longer holds.
  // The next SetPanelText() works it out again.
  opaqueKnown_ = false;
}

void TStatusBar::changeEvent(QEvent* e) {
  QStatusBar::changeEvent(e);
  // A palette alters colours but no heights, so it only cancels the background test. A font or
  // style change also needs the panels measured again.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange ||
      e->type() == QEvent::FontChange)
    opaqueKnown_ = false;
  // After the panels have taken the new font or style.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
    QTimer::singleShot(0, this, &TStatusBar::Refit);
}

QString TStatusBar::PanelText(int index) const {
  QLabel* panel = panels_.value(index);
  return panel ? panel->text() : QString();
}

// ---------------------------------------------------------------------------
// Construction

namespace {

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, ToolIcon icon,
                             const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(MakeToolIcon(icon));
  b->setIconSize(QSize(32, 32));
  b->setAutoRaise(true);
  b->setToolTip(hint);
  b->setAccessibleName(hint);
  return b;
}

QComboBox* MakeCombo(QWidget* parent, QmCtl ctl) {
  const QmComboDesign& design = QmCombo(ctl);
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(design.name));
  for (const std::string& item : design.items) c->addItem(QString::fromStdString(item));
  // QComboBox selects the first item by itself when one is added to an empty box. The index must
  // therefore be set after the items, and a design index of -1 is needed here to clear that
  // selection.
  c->setCurrentIndex(design.index);
  c->setEnabled(design.enabled);
  c->setMinimumWidth(110);
  return c;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, bool checked) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(checked);
  return c;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int width) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setFixedWidth(width);
  return e;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(QString::fromLatin1(name));
  // A scroll bar that is always shown keeps the text area at one width, so lines do not wrap anew
  // when the text outgrows the view.
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setMinimumSize(280, 110);
  return m;
}

TPanel* MakeCaption(QWidget* parent, const char* name, const QString& caption, int width = 0) {
  auto* p = new TPanel(QString::fromLatin1(name), caption, parent);
  if (width > 0) p->setMinimumWidth(width);
  return p;
}

}  // namespace

// The other constructor runs to its end first, FormCreate() included, so the timers exist and
// Timer1 is running before a control is made.
TForm1::TForm1(QWidget* parent) : TForm1(parent, LaterControls{}) {
  MakeControls();
}

TForm1::TForm1(QWidget* parent, LaterControls) : QMainWindow(parent) {
  qtglue::UseEventLoopForConnects();
  SetQmcmdScheduler(&qtglue::EventLoopScheduler());
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("数传电台演示软件"));
  setWindowIcon(MakeToolIcon(ToolIcon::Program));
  // _Exit() runs no destructors or exit handlers and flushes no stdio buffers, which is why
  // fflush(nullptr) writes out all open output streams first. Anything that must happen before the
  // end has to be done before or inside this function. A replacement may return, so callers must
  // cope with that.
  ExitProcess = [this](int code) {
    // Leave without returning to the message loop; only the output of the
    // port just closed is still given its time, with no window on screen.
    FinishOutputBeforeExit();
    std::fflush(nullptr);
    std::_Exit(code);
  };

  // The timers are created stopped, with only their interval set. As children of the window they
  // are deleted with it.
  auto makeTimer = [this](const char* name, int interval) {
    auto* t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(interval);
    return t;
  };
  Timer_SdCmd = makeTimer("Timer_SdCmd", 10);
  Timer_RecCmd = makeTimer("Timer_RecCmd", 10);
  Timer_TrttData = makeTimer("Timer_TrttData", 10);
  Timer_RecData = makeTimer("Timer_RecData", 50);
  Timer1 = makeTimer("Timer1", 100);
  connect(Timer_SdCmd, &QTimer::timeout, this, &TForm1::Timer_SdCmdTimer);
  connect(Timer_RecCmd, &QTimer::timeout, this, &TForm1::Timer_RecCmdTimer);
  connect(Timer_TrttData, &QTimer::timeout, this, &TForm1::Timer_TrttDataTimer);
  connect(Timer_RecData, &QTimer::timeout, this, &TForm1::Timer_RecDataTimer);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  sendPump_ = makeTimer("SendPump", 10);
  connect(sendPump_, &QTimer::timeout, this, &TForm1::PumpSend);

  // The service window counts from the program's start, controls made or not.
  FormCreate();
}

void TForm1::MakeControls() {
  // Both the constructor and each showing of the window can come here. A second pass would build a
  // second set of controls and connect it, so the flag is set before the work starts.
  if (controlsMade_) return;
  controlsMade_ = true;
  BuildMenu();

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("Form1Client"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(4, 2, 4, 4);
  column->setSpacing(4);

  BuildToolbar(central);
  column->addWidget(Panel1);

  auto* body = new QHBoxLayout;
  body->setSpacing(6);
  auto* left = new QVBoxLayout;
  left->addWidget(BuildModelGroup());
  left->addWidget(BuildParamGroup());
  left->addStretch(1);
  body->addLayout(left);
  body->addWidget(BuildDataGroup(), 1);
  // The groups are made without a parent. Joining their layout to the column of central makes them
  // its children, and so hands them to the window to own.
  column->addLayout(body);

  column->addWidget(BuildStatusRow());
  column->addWidget(BuildStatsPanel());
  setCentralWidget(central);

  // The window's size follows its content.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Must follow all the Build functions, since it and UpdateAccessibleNames() use the controls
  // without checking for null.
  ConnectHandlers();
  UpdateAccessibleNames();
}

// show() and hide() both go through this virtual function, so no way of showing the window can
// bypass the building of its controls. Hiding builds nothing, which lets FormCreate() hide a
// window that has no controls yet.
void TForm1::setVisible(bool visible) {
  if (visible) MakeControls();
  QMainWindow::setVisible(visible);
}

TForm1::~TForm1() {
  LeavePort(PortActivity::Terminal);  // its wake-up calls this window
}

void TForm1::BuildToolbar(QWidget* parent) {
  Panel1 = new QFrame(parent);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  Speed_R = MakeSpeedButton(Panel1, "Speed_R", ToolIcon::Read, QStringLiteral("读参数"));
  Speed_W = MakeSpeedButton(Panel1, "Speed_W", ToolIcon::Write, QStringLiteral("写参数"));
  Speed_W->setEnabled(QmStartsEnabled(QmCtl::Speed_W));
  Speed_O = MakeSpeedButton(Panel1, "Speed_O", ToolIcon::OpenPort, QStringLiteral("打开串口"));
  Speed_C = MakeSpeedButton(Panel1, "Speed_C", ToolIcon::ClosePort, QStringLiteral("关闭串口"));
  BitBtn1 = MakeSpeedButton(Panel1, "BitBtn1", ToolIcon::About, QStringLiteral("About"));
  Speed_E = MakeSpeedButton(Panel1, "Speed_E", ToolIcon::Exit, QStringLiteral("退出"));
  for (QToolButton* b : {Speed_R, Speed_W, Speed_O, Speed_C, BitBtn1, Speed_E}) row->addWidget(b);
  row->addStretch(1);
}

void TForm1::BuildMenu() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  auto action = [this](QMenu* menu, const char* name, const QString& caption) {
    auto* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // addAction() makes the menu the action's parent; this moves it to the window, which then owns
    // it and finds it as a direct child.
    a->setParent(this);
    return a;
  };

  FIle_M = MainMenu1->addMenu(QStringLiteral("文件(&F)"));
  FIle_M->setObjectName(QStringLiteral("FIle_M"));
  FileRead = action(FIle_M, "FileRead", QStringLiteral("读电台(&R)"));
  FileWrite = action(FIle_M, "FileWrite", QStringLiteral("写电台(&W)"));
  FileWrite->setEnabled(QmStartsEnabled(QmCtl::FileWrite));
  N2 = FIle_M->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  FileExit = action(FIle_M, "FileExit", QStringLiteral("退出(&X)"));

  Seri_M = MainMenu1->addMenu(QStringLiteral("电台(&E)"));
  Seri_M->setObjectName(QStringLiteral("Seri_M"));
  Seri_O_M = action(Seri_M, "Seri_O_M", QStringLiteral("打开串口(&O)"));
  Seri_C_M = action(Seri_M, "Seri_C_M", QStringLiteral("关闭串口(&C)"));

  Help_M = MainMenu1->addMenu(QStringLiteral("帮助(&H)"));
  Help_M->setObjectName(QStringLiteral("Help_M"));
  Help_U_M = action(Help_M, "Help_U_M", QStringLiteral("使用说明(&M)"));
  Help_A_M = action(Help_M, "Help_A_M", QStringLiteral("关于(&A)"));
  Help_A_M->setToolTip(QStringLiteral("Help Contents"));
  Help_A_M->setStatusTip(QStringLiteral("Help Contents"));
  Help_M->setToolTipsVisible(true);

  Test_M = MainMenu1->addAction(QStringLiteral("测试"));
  Test_M->setObjectName(QStringLiteral("Test_M"));
  Test_M->setParent(this);
  Test_M->setVisible(false);

  setMenuBar(MainMenu1);
}

QWidget* TForm1::BuildModelGroup() {
  GroupBox3 = new QGroupBox(QStringLiteral("电台型号"));
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  auto* grid = new QGridLayout(GroupBox3);
  ParaModel = MakeCaption(GroupBox3, "ParaModel", QStringLiteral("电台型号"), 90);
  EditModelVer = MakeEdit(GroupBox3, "EditModelVer", 120);
  EditModelVer->setEnabled(QmStartsEnabled(QmCtl::EditModelVer));
  EditModelVer->installEventFilter(this);
  ParaID = MakeCaption(GroupBox3, "ParaID", QStringLiteral("电台ID码"), 90);
  ParaID->hide();
  EditID = MakeEdit(GroupBox3, "EditID", 120);
  // Up to six digits typed, like its edit mask; a short ID is padded with '0'
  // when written. No maxLength: it would also cut what the radio reports.
  EditID->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), EditID));
  EditID->hide();
  grid->addWidget(ParaModel, 0, 0);
  grid->addWidget(EditModelVer, 0, 1);
  grid->addWidget(ParaID, 1, 0);
  grid->addWidget(EditID, 1, 1);
  return GroupBox3;
}

QWidget* TForm1::BuildParamGroup() {
  GroupBox1 = new QGroupBox(QStringLiteral("电台参数"));
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* grid = new QGridLayout(GroupBox1);
  ParaChnn = MakeCaption(GroupBox1, "ParaChnn", QStringLiteral("信道号"), 90);
  ComboChnn = MakeCombo(GroupBox1, QmCtl::ComboChnn);
  ParaAriBaud = MakeCaption(GroupBox1, "ParaAriBaud", QStringLiteral("空中速率"), 90);
  ComboAirBaud = MakeCombo(GroupBox1, QmCtl::ComboAirBaud);
  ParaAriBaud->hide();
  // The caption and box still get their row in the grid below. A layout gives hidden widgets no
  // room, so the rows around them close up, yet code can go on using the box.
  ComboAirBaud->hide();
  ParaSerialBaud = MakeCaption(GroupBox1, "ParaSerialBaud", QStringLiteral("串口模式"), 90);
  ComboRadioSerBaud = MakeCombo(GroupBox1, QmCtl::ComboRadioSerBaud);
  ParaSerialParity = MakeCaption(GroupBox1, "ParaSerialParity", QStringLiteral("串口检验"), 90);
  ComboRadioParity = MakeCombo(GroupBox1, QmCtl::ComboRadioParity);
  int row = 0;
  for (auto [caption, field] : {std::pair<TPanel*, QWidget*>{ParaChnn, ComboChnn},
                                {ParaAriBaud, ComboAirBaud},
                                {ParaSerialBaud, ComboRadioSerBaud},
                                {ParaSerialParity, ComboRadioParity}}) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  }
  return GroupBox1;
}

QWidget* TForm1::BuildDataGroup() {
  GroupBox2 = new QGroupBox(QStringLiteral("数据传输"));
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto* grid = new QGridLayout(GroupBox2);
  grid->setVerticalSpacing(3);

  Panel8 = MakeCaption(GroupBox2, "Panel8", QStringLiteral("接收区"));
  Memo_Rec = MakeMemo(GroupBox2, "Memo_Rec");
  Memo_Rec->setReadOnly(false);
  SetUpReceiveArea();
  Check_RecHex = MakeCheck(GroupBox2, "Check_RecHex", QStringLiteral("十六进制显示"), false);
  Check_AutoClr = MakeCheck(GroupBox2, "Check_AutoClr", QStringLiteral("自动清空"), true);
  Button1 = MakeButton(GroupBox2, "Button1", QStringLiteral("停止显示"));
  Button_ClrRecMemo = MakeButton(GroupBox2, "Button_ClrRecMemo", QStringLiteral("清空接收区"));
  Button3 = MakeButton(GroupBox2, "Button3", QStringLiteral("复位计数器"));

  Panel9 = MakeCaption(GroupBox2, "Panel9", QStringLiteral("发送区"));
  Memo_Trtt = MakeMemo(GroupBox2, "Memo_Trtt");
  Button_ManulTrtt = MakeButton(GroupBox2, "Button_ManulTrtt", QStringLiteral("手动发送"));
  Button_ClrTrttMemo = MakeButton(GroupBox2, "Button_ClrTrttMemo", QStringLiteral("清空发送区"));
  Check_AutoTrtt = MakeCheck(GroupBox2, "Check_AutoTrtt", QStringLiteral("自动发送"), false);
  Label9 = new QLabel(QStringLiteral("自动发送周期"), GroupBox2);
  Label9->setObjectName(QStringLiteral("Label9"));
  Edit_TrttPerio = MakeEdit(GroupBox2, "Edit_TrttPerio", 60);
  Edit_TrttPerio->setText(QStringLiteral("1000"));
  Label10 = new QLabel(QStringLiteral("毫秒"), GroupBox2);
  Label10->setObjectName(QStringLiteral("Label10"));
  Check_TrttHex = MakeCheck(GroupBox2, "Check_TrttHex", QStringLiteral("十六进制发送"), false);

  auto* recSide = new QVBoxLayout;
  recSide->setSpacing(3);
  for (QWidget* w : std::initializer_list<QWidget*>{Check_RecHex, Check_AutoClr, Button1,
                                                    Button_ClrRecMemo, Button3})
    recSide->addWidget(w);
  recSide->addStretch(1);

  auto* period = new QHBoxLayout;
  period->setSpacing(3);
  period->addWidget(Edit_TrttPerio);
  period->addWidget(Label10);
  period->addStretch(1);
  auto* sendSide = new QVBoxLayout;
  sendSide->setSpacing(3);
  for (QWidget* w : std::initializer_list<QWidget*>{Button_ManulTrtt, Button_ClrTrttMemo,
                                                    Check_AutoTrtt, Label9})
    sendSide->addWidget(w);
  sendSide->addLayout(period);
  sendSide->addWidget(Check_TrttHex);
  sendSide->addStretch(1);

  grid->addWidget(Panel8, 0, 0);
  grid->addWidget(Memo_Rec, 1, 0);
  grid->addLayout(recSide, 1, 1);
  grid->addWidget(Panel9, 2, 0);
  grid->addWidget(Memo_Trtt, 3, 0);
  grid->addLayout(sendSide, 3, 1);
  grid->setColumnStretch(0, 1);
  return GroupBox2;
}

QWidget* TForm1::BuildStatusRow() {
  auto* rowWidget = new QWidget;
  rowWidget->setObjectName(QStringLiteral("StatusRow"));
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  StatusBar1 =
      new TStatusBar(QStringLiteral("StatusBar1"), {0, 100, 100, 100, 150, 150}, rowWidget);
  // Panel 0 is left out and starts empty. SetPanelText() goes through StatusBar1, so the bar has
  // to be assigned before this loop.
  for (int panel = 1; panel < kQmPanels; ++panel)
    SetPanelText(panel, QString::fromStdString(QmStartPanelText(panel, false)));
  row->addWidget(StatusBar1);
  row->addStretch(1);
  for (TPanel** p : {&Panel10, &Panel11}) {
    *p = new TPanel(p == &Panel10 ? QStringLiteral("Panel10") : QStringLiteral("Panel11"),
                    QString(), rowWidget);
    (*p)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    (*p)->setFixedWidth(24);
    row->addWidget(*p);
  }
  return rowWidget;
}

QWidget* TForm1::BuildStatsPanel() {
  Panel2 = new QFrame;
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* row = new QHBoxLayout(Panel2);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  PanelTrttTest = MakeCaption(Panel2, "PanelTrttTest", QStringLiteral("ERR TEST"));
  // A panel that works as a push button: raised inner bevel.
  PanelTrttTest->setFrameStyle(QFrame::Box | QFrame::Raised);
  PanelTrttTest->setLineWidth(1);
  PanelTrttTest->setMidLineWidth(1);
  PanelTrttTest->setCursor(Qt::PointingHandCursor);
  PanelTrttTest->setFocusPolicy(Qt::StrongFocus);
  CheckTrtt = MakeCheck(Panel2, "CheckTrtt", QStringLiteral("RECORD"), false);
  row->addWidget(PanelTrttTest);
  row->addWidget(CheckTrtt);
  // Takes the addresses of the members so that it can fill them in, and adds caption and field to
  // the row at once. The order of the calls below is therefore the order on screen.
  auto pair = [&](TPanel** caption, const char* capName, const QString& text, QLineEdit** edit,
                  const char* editName, int editWidth = 56) {
    *caption = MakeCaption(Panel2, capName, text);
    *edit = MakeEdit(Panel2, editName, editWidth);
    row->addWidget(*caption);
    row->addWidget(*edit);
  };
  pair(&Panel3, "Panel3", QStringLiteral("TX CNT"), &Edit1, "Edit1");
  pair(&Panel4, "Panel4", QStringLiteral("RX CNT"), &Edit2, "Edit2");
  pair(&Panel7, "Panel7", QStringLiteral("REC ERR"), &Edit4, "Edit4");
  // Wide enough for "100.0000".
  pair(&Panel5, "Panel5", QStringLiteral("SUCESS"), &Edit3, "Edit3", 76);
  Panel6 = MakeCaption(Panel2, "Panel6", QStringLiteral("%"), 20);
  Panel6->hide();
  row->addWidget(Panel6);
  row->addStretch(1);
  // Hidden until EnterServiceMode() shows it, together with the Test_M menu item.
  Panel2->hide();
  return Panel2;
}

// Connecting twice would run each handler twice per click. MakeControls() calls this once, behind
// its flag.
void TForm1::ConnectHandlers() {
  connect(Speed_R, &QToolButton::clicked, this, &TForm1::Speed_RClick);
  connect(FileRead, &QAction::triggered, this, &TForm1::Speed_RClick);
  connect(Speed_W, &QToolButton::clicked, this, &TForm1::Speed_WClick);
  connect(FileWrite, &QAction::triggered, this, &TForm1::Speed_WClick);
  connect(Speed_O, &QToolButton::clicked, this, &TForm1::Speed_OClick);
  connect(Seri_O_M, &QAction::triggered, this, &TForm1::Seri_O_MClick);
  connect(Speed_C, &QToolButton::clicked, this, &TForm1::Speed_CClick);
  connect(Seri_C_M, &QAction::triggered, this, &TForm1::Speed_CClick);
  connect(BitBtn1, &QToolButton::clicked, this, &TForm1::Help_A_MClick);
  connect(Help_A_M, &QAction::triggered, this, &TForm1::Help_A_MClick);
  connect(Help_U_M, &QAction::triggered, this, &TForm1::Help_U_MClick);
  connect(Speed_E, &QToolButton::clicked, this, &TForm1::Speed_EClick);
  connect(FileExit, &QAction::triggered, this, &TForm1::FileExitClick);
  connect(Test_M, &QAction::triggered, this, &TForm1::Test_MClick);
  connect(Panel10, &TPanel::clicked, this, &TForm1::Panel10Click);
  connect(Panel11, &TPanel::clicked, this, &TForm1::Panel11Click);

  connect(Button_ManulTrtt, &QPushButton::clicked, this, &TForm1::Button_ManulTrttClick);
  // clicked is emitted for the user's action but not by setChecked(), so code that changes the box
  // does not set off the handler.
  connect(Check_AutoTrtt, &QCheckBox::clicked, this, &TForm1::Check_AutoTrttClick);
  connect(PanelTrttTest, &TPanel::clicked, this, &TForm1::PanelTrttTestClick);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button_ClrRecMemo, &QPushButton::clicked, this, &TForm1::Button_ClrRecMemoClick);
  connect(Button_ClrTrttMemo, &QPushButton::clicked, this, &TForm1::Button_ClrTrttMemoClick);
}

void TForm1::UpdateAccessibleNames() {
  auto plain = [](QString text) { return text.remove(QLatin1Char('&')).trimmed(); };
  const std::pair<QLabel*, QWidget*> pairs[] = {
      {ParaModel, EditModelVer},
      {ParaID, EditID},
      {ParaChnn, ComboChnn},
      {ParaAriBaud, ComboAirBaud},
      {ParaSerialBaud, ComboRadioSerBaud},
      {ParaSerialParity, ComboRadioParity},
      {Panel8, Memo_Rec},
      {Panel9, Memo_Trtt},
      {Label9, Edit_TrttPerio},
      {Panel3, Edit1},
      {Panel4, Edit2},
      {Panel7, Edit4},
      {Panel5, Edit3},
  };
  // The caption's text becomes the field's name for assistive technology: Edit1 is announced as
  // "TX CNT". A '&' is removed first, as it only marks a shortcut key. The names are copies, so a
  // caption changed later needs this function run again.
  for (const auto& [caption, field] : pairs) {
    caption->setBuddy(field);
    field->setAccessibleName(plain(caption->text()));
  }
  for (QToolButton* b : {Speed_R, Speed_W, Speed_O, Speed_C, BitBtn1, Speed_E})
    b->setAccessibleName(b->toolTip());
  Panel10->setAccessibleName(QString());
  Panel11->setAccessibleName(QString());
}

void TForm1::RefitSize() {
  // Same effect as switching AutoSize off and on: fit the window to its content.
  if (QLayout* l = layout()) {
    // invalidate() drops the sizes the layout has stored and activate() lays it out at once.
    // Without them adjustSize() could still work from the content as it was before.
    l->invalidate();
    l->activate();
  }
  adjustSize();
}

// ---------------------------------------------------------------------------
// Handlers

void TForm1::FormCreate() {
  // EditID is null when the constructor calls this, because both constructors get here before
  // MakeControls(). The check makes the function usable in either state.
  if (EditID) EditID->setText(QString());
  hide();
  setVisible(false);
  // From this start Timer1Timer() counts the ticks during which the service combination is
  // accepted.
  Timer1->start();
}

void TForm1::closeEvent(QCloseEvent* e) {
  // Accepted before the exit sequence starts, as the default ExitProcess does not come back. With
  // a replacement that returns, the window still closes normally.
  e->accept();
  FormClose();
}

// The filter sees a key press before the field does, so returning true leaves the text as code set
// it. Keys such as Shift carry no text, hence the test before at(0). EditModelVerKeyPress() clears
// only the local copy ch; it is the return value that stops the event.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditModelVer && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QChar ch = key->text().isEmpty() ? QChar() : key->text().at(0);
    EditModelVerKeyPress(ch);
    return true;  // every key is discarded
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::EditModelVerKeyPress(QChar& Key) {
  Key = QChar();
}

void TForm1::FormClose() {
  ExitSequence();
}
void TForm1::FileExitClick() {
  ExitSequence();
}
void TForm1::Speed_EClick() {
  ExitSequence();
}

// The port is closed first because ExitProcess normally does not return. Output still waiting at
// the close is then given its time by FinishOutputBeforeExit().
void TForm1::ExitSequence() {
  Speed_CClick();
  ExitProcess(1);
}

void TForm1::FinishOutputBeforeExit() {
  // With nothing left to send the exit is immediate. Otherwise the wait at the end blocks this
  // thread, so the hiding of the windows must be carried through beforehand. User input is left
  // out of that event pass, so no click or key can start another handler during the exit.
  if (!PortDrainRunning()) return;
  for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QApplication::sync();
  WaitForPortDrains();
}

// Closes the port when one is open: panel 3 "Disconnect"/"已断开", Timer_RecData off.
void TForm1::Speed_CClick() {
  ClosePort();
}

void TForm1::Speed_OClick() {
  if (!Serial_Form) return;
  Serial_Form->show();
  Serial_Form->raise();
  Serial_Form->activateWindow();
}

void TForm1::Seri_O_MClick() {
  Speed_OClick();
}

void TForm1::Help_A_MClick() {
  if (!AboutBox) return;
  AboutBox->show();
  AboutBox->raise();
  AboutBox->activateWindow();
}

void TForm1::Help_U_MClick() {}

void TForm1::Test_MClick() {
  if (!FormTest) return;
  FormTest->setVisible(true);
  FormTest->raise();
  FormTest->activateWindow();
  FormTest->setFocus();
}

// Service mode: click Panel10, then Panel11 within kFirstStepLapseTicks,
// during the first kServiceWindowTicks of Timer1 after start. A second click
// on a panel takes its step back.
void TForm1::Panel10Click() {
  // Timer1 runs only during the service window, so a stopped timer means the time is over. Each
  // accepted click also restarts the count for the second step.
  if (serviceMode_ || !Timer1->isActive()) return;
  flag10_ = !flag10_;
  flag11_ = false;
  stepTicks_ = 0;
}

void TForm1::Panel11Click() {
  if (serviceMode_ || !Timer1->isActive()) return;
  if (!flag10_) {
    flag11_ = false;  // out of order: start again
    return;
  }
  flag11_ = !flag11_;
  // With flag10_ set, this click completes the pair and service mode starts at once, without
  // waiting for a tick.
  if (flag10_ && flag11_) EnterServiceMode();
}

void TForm1::Timer1Timer() {
  ++serviceTicks_;
  // If Panel10 is clicked just after tick 30, ticks 31 to 50 raise stepTicks_ to 20 and the step
  // lapses at tick 50. If it is clicked after tick 70, the window's end at tick 80 comes first and
  // cancels it.
  if (flag10_ && ++stepTicks_ >= kFirstStepLapseTicks) {
    flag10_ = false;
    flag11_ = false;
  }
  if (serviceTicks_ >= kServiceWindowTicks) {
    flag10_ = false;
    flag11_ = false;
    // Stopping the timer is also what closes the window: both panel handlers and
    // ServiceWindowOpen() ask whether it is active.
    Timer1->stop();
  }
}

void TForm1::EnterServiceMode() {
  // Both panel handlers test this flag first, so further clicks on them change nothing. The window
  // is held at the size of its content, so RefitSize() must follow once Panel2 needs its room.
  serviceMode_ = true;
  flag10_ = flag11_ = false;
  Test_M->setVisible(true);
  Panel2->setVisible(true);
  RefitSize();
}

}  // namespace orvcom
