// The main window's layout: header, top bar, parameter page, log and status
// line, each control at its fixed position.
#include <QAction>
#include <QLinearGradient>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>

#include "Unit1.h"
#include "Unit1_parts.h"
#include "app_settings.h"
#include "field_mapping.h"

namespace {

using namespace radiocfg::form;
using radiocfg::TShape;

using radiocfg::ctl::ComboOf;
using radiocfg::ctl::TextOf;
namespace ctl = radiocfg::ctl;

// The header's logo: an empty picture of its size until it is first painted,
// so that drawing it (and loading its font) waits until the window is up.
class LogoLabel final : public QLabel {
 public:
  // The blank pixmap fixes the logo's size in advance: the first paint reads 142 x 56 back from it
  // and asks MakeLogo() for a picture of that size.
  explicit LogoLabel(QWidget* parent) : QLabel(parent) {
    QPixmap blank(142, 56);
    blank.fill(Qt::transparent);
    setPixmap(blank);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!drawn_) {
      // The flag is set before setPixmap(), which requests another update, so later paints reuse
      // the picture. The base class call below already draws the new one in this same pass.
      drawn_ = true;
      setPixmap(radiocfg::MakeLogo(pixmap().size()));
    }
    QLabel::paintEvent(e);
  }

 private:
  bool drawn_ = false;
};

}  // namespace

// Init() calls this before the link, the engine and the calibration exist. Code here may create
// widgets and connect slots, but must not do anything that reaches those objects.
void TForm1::BuildUi() {
  setObjectName("Form1");
  setWindowTitle("Tavix技术V1.3");
  setWindowIcon(radiocfg::AppIcon());
  // CustomizeWindowHint turns off the default title bar hints, so only the listed ones apply.
  // There is no maximize button, in keeping with the fixed size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The height is the sum of the stacked strips: 64 for the header, 503 for Panel1, 88 for the log
  // and 22 for the status bar make 677. Changing one of them means moving those below it and
  // adjusting this total.
  setFixedSize(1192, 677);

  auto* central = new QWidget(this);
  central->setObjectName("ClientArea");
  setCentralWidget(central);

  // The action must exist, be named and belong to the window before BuildHeader() runs, because
  // the header finds it by that name.
  auto* about = new QAction("关于 Wireless", this);
  about->setObjectName("AboutAction");
  about->setShortcut(QKeySequence::HelpContents);
  connect(about, &QAction::triggered, this, &TForm1::ShowAbout);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  BuildHeader(central);

  auto* panel1 = new QWidget(central);
  panel1->setObjectName("Panel1");
  panel1->setGeometry(0, 64, 1192, 503);
  BuildTopBar(panel1);

  auto* pages = new QTabWidget(panel1);
  pages->setObjectName(ctl::kPages);
  // The tabs start 2 pixels below the 44 pixel top bar and end at 46 + 455 = 501, inside the
  // panel's 503.
  pages->setGeometry(4, 46, 1184, 455);
  auto* sheet1 = new QWidget;
  sheet1->setObjectName("TabSheet1");
  auto* sheet2 = new QWidget;
  sheet2->setObjectName("TabSheet2");
  pages->addTab(sheet1, "参 数 设 置");
  pages->addTab(sheet2, "生 产 配 置");
  BuildParameterPage(sheet1);
  // The production page is off screen until its tab is chosen; it is built
  // then (or when the engine first reaches one of its controls).
  productionPage_ = sheet2;
  // Index 1 is TabSheet2 because it is the second tab added; inserting a tab before it would break
  // this test. Connecting after both addTab() calls keeps their own index changes from reaching
  // the lambda.
  connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 1) EnsureProductionPage();
  });
  pages->setCurrentIndex(0);
  // findChild() is used here rather than Control(), which would build the production page whenever
  // a name is not found. Names without a widget at this point are skipped.
  for (const std::string& name : ctl::StartDisabled())
    if (auto* w = findChild<QWidget*>(Q(name))) w->setEnabled(false);

  memo_ = new QPlainTextEdit(central);
  memo_->setObjectName(ctl::kLog);
  memo_->setGeometry(0, 567, 1192, 88);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A vertical scroll bar only: long traffic lines wrap.
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo_->setAccessibleName("通信记录");

  auto* bar = new QStatusBar(this);
  bar->setObjectName(ctl::kStatus);
  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(22);
  bar->setToolTip("双击状态栏计数清零");
  const QString support = QString("技术支持： %1         QQ： %2")
                              .arg(radiocfg::settings::kSupportPhone)
                              .arg(radiocfg::settings::kSupportQQ);
  const char* names[3] = {"StatusBar1Panel0", "StatusBar1Panel1", "StatusBar1Panel2"};
  const QString texts[3] = {QString(), "深 圳 Tavix 技 术 有 限 公 司", support};
  // status_ and the names share the index. Only panel 0 starts empty and is left-aligned; the
  // other two hold fixed, centred text.
  for (int i = 0; i < 3; ++i) {
    status_[i] = new QLabel(texts[i], bar);
    status_[i]->setObjectName(names[i]);
    status_[i]->setFrameShape(QFrame::StyledPanel);
    status_[i]->setFrameShadow(QFrame::Sunken);
    status_[i]->setAlignment(i == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
  }
  status_[0]->setFixedWidth(300);
  status_[1]->setFixedWidth(400);
  bar->addWidget(status_[0]);
  bar->addWidget(status_[1]);
  // The first two panels keep 300 and 400 pixels however long their text is; the stretch factor
  // gives this one the remaining width.
  bar->addWidget(status_[2], 1);
  setStatusBar(bar);
}

void TForm1::BuildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName("HeaderStrip");
  header->setGeometry(0, 0, 1192, 64);
  // Without this a plain child widget does not paint its palette's window brush, and the gradient
  // would not show.
  header->setAutoFillBackground(true);
  QPalette pal = header->palette();
  // The gradient runs along x only, from 0 to the strip's full width of 1192, so its end points
  // must follow a change of that width.
  QLinearGradient g(0, 0, 1192, 0);
  g.setColorAt(0, QColor(235, 243, 255));
  g.setColorAt(1, QColor(205, 222, 245));
  pal.setBrush(QPalette::Window, g);
  header->setPalette(pal);
  header->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Under this policy the header's context menu is made from the header's own action list, so the
  // window's action has to be added here too.
  header->addAction(findChild<QAction*>("AboutAction"));

  auto* image = new LogoLabel(header);
  image->setObjectName("Image1");
  // The rectangle matches the size of LogoLabel's blank pixmap, and 4 + 56 + 4 fills the 64 pixel
  // strip.
  image->setGeometry(4, 4, 142, 56);
  image->setAccessibleName("Tavix");

  auto* title = MakeLabel(header, "Label28", "深圳Tavix技术有限公司数传电台配置软件",
                          QRect(170, 4, 1000, 56));
  QFont f = title->font();
  f.setPointSize(20);
  f.setBold(true);
  title->setFont(f);
  QPalette tp = title->palette();
  tp.setColor(QPalette::WindowText, QColor(10, 50, 120));
  title->setPalette(tp);
}

void TForm1::BuildTopBar(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName("Panel3");
  bar->setGeometry(0, 0, 1192, 44);
  // Controls are centred in the 44 pixel bar: 10 + 24 + 10 for labels and combo boxes, 8 + 28 + 8
  // for the lamp, 7 + 30 + 7 for the buttons.
  const int y = 10, h = 24;
  auto* l2 = MakeLabel(bar, "Label2", "串  口：", QRect(12, y, 62, h));
  // The port list is read again whenever it opens: adapters come and go.
  auto* c1 = MakeCombo(bar, ComboOf(ctl::kPort), QRect(76, y, 110, h), l2,
                       new radiocfg::form::RefreshingCombo(bar));
  auto* l4 = MakeLabel(bar, "Label4", "波特率：", QRect(204, y, 62, h));
  MakeCombo(bar, ComboOf(ctl::kPortBaud), QRect(268, y, 100, h), l4);
  auto* l6 = MakeLabel(bar, "Label6", "校验位：", QRect(386, y, 62, h));
  MakeCombo(bar, ComboOf(ctl::kPortParity), QRect(450, y, 100, h), l6);
  auto* l7 = MakeLabel(bar, "Label7", "数据位：", QRect(568, y, 62, h));
  MakeCombo(bar, ComboOf(ctl::kPortDataBits), QRect(632, y, 60, h), l7);
  auto* l8 = MakeLabel(bar, "Label8", "停止位：", QRect(710, y, 62, h));
  MakeCombo(bar, ComboOf(ctl::kPortStopBits), QRect(774, y, 60, h), l8);
  auto* shape = new TShape(bar);
  shape->setObjectName(ctl::kPortLamp);
  shape->setGeometry(856, 8, 28, 28);
  shape->setAccessibleName("串口状态");
  connect(
      MakeButton(bar, ctl::kOpenButton, Q(TextOf(ctl::kOpenButton).text), QRect(900, 7, 96, 30)),
      &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(MakeButton(bar, ctl::kFindButton, "查找电台", QRect(1010, 7, 110, 30)),
          &QPushButton::clicked, this, &TForm1::Button7Click);
  // The window is not shown yet, so Qt remembers this and gives the port list the keyboard focus
  // once the window becomes active.
  c1->setFocus();
}

void TForm1::BuildParameterPage(QWidget* page) {
  auto* g1 = MakeGroup(page, "GroupBox1", "基本设置", QRect(10, 8, 560, 408));
  // Two columns of label and field: labels start at la and lb, fields at fa and fb, with widths lw
  // and fw. The right-hand fields end at 404 + 130 = 534, inside the group's 560.
  const int la = 20, fa = 126, lb = 290, fb = 404, lw = 104, fw = 130, h = 26;
  // Rows are 40 pixels apart: row 0 is at 32 and row 3 at 152. With a height of 26 the last row
  // ends at 178, above GroupBox2 at 196.
  auto row = [](int i) { return 32 + i * 40; };
  auto* l1 = MakeLabel(g1, "Label1", "信道：", QRect(la, row(0), lw, h));
  MakeCombo(g1, ComboOf(ctl::kChannel), QRect(fa, row(0), fw, h), l1);
  auto* l5 = MakeLabel(g1, "Label5", "版本：", QRect(lb, row(0), lw, h));
  MakeEdit(g1, TextOf(ctl::kVersion), 0, QRect(fb, row(0), fw, h), l5);
  auto* l3 = MakeLabel(g1, "Label3", "地址：", QRect(la, row(1), lw, h));
  MakeEdit(g1, TextOf(ctl::kAddress), 6, QRect(fa, row(1), fw, h), l3);
  auto* l11 = MakeLabel(g1, "Label11", "RSSI：", QRect(lb, row(1), lw, h));
  MakeEdit(g1, TextOf(ctl::kRssi), 0, QRect(fb, row(1), fw, h), l11);
  auto* l9 = MakeLabel(g1, "Label9", "串口波特率：", QRect(la, row(2), lw, h));
  MakeCombo(g1, ComboOf(ctl::kRadioBaud), QRect(fa, row(2), fw, h), l9);
  auto* l10 = MakeLabel(g1, "Label10", "校验位：", QRect(lb, row(2), lw, h));
  MakeCombo(g1, ComboOf(ctl::kRadioParity), QRect(fb, row(2), fw, h), l10);
  auto* l12 = MakeLabel(g1, "Label12", "空中波特率：", QRect(la, row(3), lw, h));
  MakeCombo(g1, ComboOf(ctl::kAirRate), QRect(fa, row(3), fw, h), l12);
  auto* l16 = MakeLabel(g1, "Label16", "功率档位：", QRect(lb, row(3), lw, h));
  MakeCombo(g1, ComboOf(ctl::kPower), QRect(fb, row(3), fw, h), l16);

  // This group is a child of GroupBox1, so its position counts from there, and its own controls
  // count from its corner. It ends at 196 + 130 = 326, which leaves room for the buttons at 348.
  auto* g2 = MakeGroup(g1, "GroupBox2", "Vox设置", QRect(20, 196, 520, 130));
  auto* l13 = MakeLabel(g2, "Label13", "Vox 档位：", QRect(la, 30, lw - 14, h));
  // The column positions are reused with small offsets because this group is narrower: here the
  // field runs from 112 to 232, and the one on the right from 370 to 490 of 520.
  MakeCombo(g2, ComboOf(ctl::kVox), QRect(fa - 14, 30, fw - 10, h), l13);
  auto* l14 = MakeLabel(g2, "Label14", "静噪档位：", QRect(lb - 24, 30, lw, h));
  MakeCombo(g2, ComboOf(ctl::kSquelch), QRect(fb - 34, 30, fw - 10, h), l14);
  auto* l15 = MakeLabel(g2, "Label15", "保持时间：", QRect(la, 78, lw - 14, h));
  MakeEdit(g2, TextOf(ctl::kHoldTime), 3, QRect(fa - 14, 78, fw - 10, h), l15);
  MakeLabel(g2, "Label27", "0为1s，其他步进50ms", QRect(lb - 24, 78, 220, h));

  connect(MakeButton(g1, ctl::kReadParams, "读参数", QRect(110, 348, 120, 34)),
          &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(MakeButton(g1, ctl::kWriteParams, "写参数", QRect(330, 348, 120, 34)),
          &QPushButton::clicked, this, &TForm1::Button3Click);

  // FormCreate() looks for the frequency edits inside this group by its object name, so the name
  // and the parent of the edits must stay as they are.
  auto* g3 = MakeGroup(page, "GroupBox3", "频率设置", QRect(586, 8, 584, 408));
  const int tx = 140, rx = 350, ew = 170;
  MakeLabel(g3, "Label17", "发射频率", QRect(tx, 26, ew, 22), Qt::AlignCenter);
  MakeLabel(g3, "Label18", "接收频率", QRect(rx, 26, ew, 22), Qt::AlignCenter);
  // One row for each channel, k + 1. The first is at y = 52 with Label19, the last at 52 + 7 * 36
  // = 304 with Label26; it ends at 330, above the buttons.
  for (int k = 0; k < 8; ++k) {
    const int y = 52 + k * 36;
    const QString caption = QString("信道%1：").arg(k + 1);
    // The byte array is kept in a variable because constData() points into it and must stay valid
    // during the call below.
    const QByteArray labelName = QString("Label%1").arg(19 + k).toLatin1();
    auto* label = MakeLabel(g3, labelName.constData(), caption, QRect(40, y, 90, h));
    // Side 0 is the transmit edit in the left column, side 1 the receive edit in the right one.
    for (int side = 0; side < 2; ++side) {
      const std::string name = side ? ctl::RxFrequency(k + 1) : ctl::TxFrequency(k + 1);
      // Edit6KeyPress filters typed keys; pasted text keeps only these too.
      auto* e =
          MakeEdit(g3, TextOf(name), 7, QRect(side ? rx : tx, y, ew, h), nullptr, "0123456789.");
      e->setAccessibleName(caption + (side ? "接收频率" : "发射频率"));
      // Sends the edit's key presses through TForm1::eventFilter() first, which drops the
      // characters a frequency cannot contain.
      e->installEventFilter(this);
      // A label has a single buddy, so it goes to the transmit edit; the accessible name set above
      // tells the two edits of a row apart.
      if (side == 0) label->setBuddy(e);
    }
  }
  connect(MakeButton(g3, ctl::kReadChannels, "读信道", QRect(150, 348, 120, 34)),
          &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(MakeButton(g3, ctl::kWriteChannels, "写信道", QRect(360, 348, 120, 34)),
          &QPushButton::clicked, this, &TForm1::Button4Click);
}
