#include "Unit1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <stdexcept>

#include "app_settings.h"

// The icons live in a static library: their resources need an explicit init,
// which must be made from the global namespace.
static void InitIconResources() {
  Q_INIT_RESOURCE(radiocfg_icons);
}

namespace radiocfg {

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::setBrush(const QColor& c) {
  if (c == brush_) return;
  brush_ = c;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pen_, 1.5));
  p.setBrush(brush_);
  const int side = std::min(width(), height()) - 3;
  p.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

namespace {

// Mast with radio waves on a blue ground.
void DrawMark(QPainter& p, const QRectF& r) {
  const double cx = r.center().x();
  const double top = r.top() + r.height() * 0.36;
  const double bottom = r.bottom() - r.height() * 0.12;
  p.setPen(QPen(Qt::white, std::max(2.0, r.width() * 0.06), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(cx, top), QPointF(cx, bottom));
  p.drawLine(QPointF(cx, bottom), QPointF(cx - r.width() * 0.18, bottom));
  p.drawLine(QPointF(cx, bottom), QPointF(cx + r.width() * 0.18, bottom));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(cx, top), r.width() * 0.05, r.width() * 0.05);
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 3; ++i) {
    const double rad = r.width() * 0.09 * i;
    QRectF arc(cx - rad, top - rad, 2 * rad, 2 * rad);
    p.drawArc(arc, -45 * 16, 90 * 16);
    p.drawArc(arc, 135 * 16, 90 * 16);
  }
}

void FillGround(QPainter& p, const QRectF& r, double radius) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(30, 110, 200));
  g.setColorAt(1, QColor(10, 50, 120));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, radius, radius);
}

}  // namespace

QPixmap MakeLogo(const QSize& size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
  FillGround(p, all, 8);
  const double markSide = size.height();
  DrawMark(p, QRectF(2, 0, markSide, markSide));
  QFont f;
  f.setFamily("DejaVu Sans");
  f.setBold(true);
  f.setPixelSize(static_cast<int>(size.height() * 0.42));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(markSide, 0, size.width() - markSide - 4, size.height() * 0.72),
             Qt::AlignCenter, "TAVIX");
  f.setBold(false);
  f.setPixelSize(static_cast<int>(size.height() * 0.17));
  p.setFont(f);
  p.setPen(QColor(190, 215, 255));
  p.drawText(
      QRectF(markSide, size.height() * 0.6, size.width() - markSide - 4, size.height() * 0.3),
      Qt::AlignCenter, "WIRELESS");
  return pm;
}

QIcon AppIcon() {
  InitIconResources();
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/radiocfg_%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace radiocfg

namespace {

using radiocfg::TShape;

const char* const kOpenFailed = "不能打开该串口!";

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geom,
                  Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(geom);
  l->setAlignment(align);
  return l;
}

void SetCaption(QLabel* caption, QWidget* field, const QString& name) {
  if (caption) caption->setBuddy(field);
  field->setAccessibleName(name);
}

QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, int index,
                     QRect geom, QLabel* caption) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  // Typed text is only read, never added to the list; no inline completion
  // that would turn "1" into "1200" behind the user's back.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setCompleter(nullptr);
  c->addItems(items);
  c->setCurrentIndex(index);
  c->setGeometry(geom);
  SetCaption(caption, c, caption ? caption->text() : QString());
  return c;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int maxLength,
                    QRect geom, QLabel* caption) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  e->setText(text);
  e->setGeometry(geom);
  SetCaption(caption, e, caption ? caption->text() : QString());
  return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geom) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(geom);
  b->setAutoDefault(false);
  return b;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title, QRect geom) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(name);
  g->setGeometry(geom);
  return g;
}

const QStringList kBauds = {"600", "1200", "2400", "4800", "9600"};
const QStringList kParities = {"N (无)", "O (奇)", "E (偶)"};

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(serialcomm::PortDirectory(), parent) {}

TForm1::TForm1(serialcomm::PortDirectory directory, QWidget* parent) : QMainWindow(parent) {
  ownOpener_ = std::make_unique<serialcomm::DirectoryPortOpener>(std::move(directory));
  Init(ownOpener_->directory().List(), *ownOpener_, true);
}

TForm1::TForm1(std::vector<serialcomm::PortEntry> ports, serialcomm::PortOpener& opener, bool watch,
               QWidget* parent)
    : QMainWindow(parent) {
  Init(std::move(ports), opener, watch);
}

TForm1::~TForm1() {
  // Stop the watcher before the window it posts to goes away.
  if (link_) Guarded([&] { link_->Close(500); });
  engine_.reset();
  calibration_.reset();
  link_.reset();
}

void TForm1::Init(std::vector<serialcomm::PortEntry> ports, serialcomm::PortOpener& opener,
                  bool watch) {
  BuildUi();
  link_ = std::make_unique<radiocfg::SerialLink>(*this, opener, watch);
  engine_ = std::make_unique<radiocfg::Engine>(*this, *link_);
  calibration_ = std::make_unique<radiocfg::Calibration>(*engine_);
  engine_->SetCalibrationHooks(calibration_.get());
  auto route = [this](void (radiocfg::Calibration::*handler)(const std::string&)) {
    return [this, handler](const std::string& sender) { (calibration_.get()->*handler)(sender); };
  };
  production_.Button6Click = route(&radiocfg::Calibration::Button6Click);
  production_.Button20Click = route(&radiocfg::Calibration::Button20Click);
  production_.RadioButton1Click = route(&radiocfg::Calibration::RadioButton1Click);
  production_.Button8Click = route(&radiocfg::Calibration::Button8Click);
  production_.Button12Click = route(&radiocfg::Calibration::Button12Click);
  production_.Button13Click = route(&radiocfg::Calibration::Button13Click);
  production_.TrackBar1Change = route(&radiocfg::Calibration::TrackBar1Change);
  production_.Label29DblClick = route(&radiocfg::Calibration::Label29DblClick);
  FormCreate(ports);
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(500);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  timer1_->start();
}

// ---------------------------------------------------------------- layout

void TForm1::BuildUi() {
  setObjectName("Form1");
  setWindowTitle("Tavix技术V1.3");
  setWindowIcon(radiocfg::AppIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(1192, 677);

  auto* central = new QWidget(this);
  central->setObjectName("ClientArea");
  setCentralWidget(central);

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
  pages->setObjectName("PageControl1");
  pages->setGeometry(4, 46, 1184, 455);
  auto* sheet1 = new QWidget;
  sheet1->setObjectName("TabSheet1");
  auto* sheet2 = new QWidget;
  sheet2->setObjectName("TabSheet2");
  pages->addTab(sheet1, "参 数 设 置");
  pages->addTab(sheet2, "生 产 配 置");
  BuildParameterPage(sheet1);
  BuildProductionPage(sheet2);
  pages->setCurrentIndex(0);
  pages->setEnabled(false);

  memo_ = new QPlainTextEdit(central);
  memo_->setObjectName("Memo1");
  memo_->setGeometry(0, 567, 1192, 88);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setAccessibleName("通信记录");

  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar1");
  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(22);
  bar->setToolTip("双击状态栏计数清零");
  const QString support = QString("技术支持： %1         QQ： %2")
                              .arg(radiocfg::settings::kSupportPhone)
                              .arg(radiocfg::settings::kSupportQQ);
  const char* names[3] = {"StatusBar1Panel0", "StatusBar1Panel1", "StatusBar1Panel2"};
  const QString texts[3] = {QString(), "深 圳 Tavix 技 术 有 限 公 司", support};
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
  bar->addWidget(status_[2], 1);
  setStatusBar(bar);
}

void TForm1::BuildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName("HeaderStrip");
  header->setGeometry(0, 0, 1192, 64);
  header->setAutoFillBackground(true);
  QPalette pal = header->palette();
  QLinearGradient g(0, 0, 1192, 0);
  g.setColorAt(0, QColor(235, 243, 255));
  g.setColorAt(1, QColor(205, 222, 245));
  pal.setBrush(QPalette::Window, g);
  header->setPalette(pal);
  header->setContextMenuPolicy(Qt::ActionsContextMenu);
  header->addAction(findChild<QAction*>("AboutAction"));

  auto* image = new QLabel(header);
  image->setObjectName("Image1");
  image->setGeometry(4, 4, 142, 56);
  image->setPixmap(radiocfg::MakeLogo(QSize(142, 56)));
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
  const int y = 10, h = 24;
  auto* l2 = MakeLabel(bar, "Label2", "串  口：", QRect(12, y, 62, h));
  auto* c1 = MakeCombo(bar, "ComboBox1", {}, -1, QRect(76, y, 110, h), l2);
  auto* l4 = MakeLabel(bar, "Label4", "波特率：", QRect(204, y, 62, h));
  MakeCombo(bar, "ComboBox2", kBauds, 4, QRect(268, y, 100, h), l4);
  auto* l6 = MakeLabel(bar, "Label6", "校验位：", QRect(386, y, 62, h));
  MakeCombo(bar, "ComboBox5", kParities, 0, QRect(450, y, 100, h), l6);
  auto* l7 = MakeLabel(bar, "Label7", "数据位：", QRect(568, y, 62, h));
  MakeCombo(bar, "ComboBox6", {"4", "5", "6", "7", "8"}, 4, QRect(632, y, 60, h), l7)
      ->setEnabled(false);
  auto* l8 = MakeLabel(bar, "Label8", "停止位：", QRect(710, y, 62, h));
  MakeCombo(bar, "ComboBox7", {"1", "1.5", "2"}, 0, QRect(774, y, 60, h), l8)->setEnabled(false);
  auto* shape = new TShape(bar);
  shape->setObjectName("U_Status");
  shape->setGeometry(856, 8, 28, 28);
  shape->setAccessibleName("串口状态");
  connect(MakeButton(bar, "Button1", "打开", QRect(900, 7, 96, 30)), &QPushButton::clicked, this,
          &TForm1::Button1Click);
  connect(MakeButton(bar, "Button7", "查找电台", QRect(1010, 7, 110, 30)), &QPushButton::clicked,
          this, &TForm1::Button7Click);
  c1->setFocus();
}

void TForm1::BuildParameterPage(QWidget* page) {
  auto* g1 = MakeGroup(page, "GroupBox1", "基本设置", QRect(10, 8, 560, 408));
  const int la = 20, fa = 126, lb = 290, fb = 404, lw = 104, fw = 130, h = 26;
  auto row = [](int i) { return 32 + i * 40; };
  auto* l1 = MakeLabel(g1, "Label1", "信道：", QRect(la, row(0), lw, h));
  auto* c3 = MakeCombo(g1, "ComboBox3", {"1", "2", "3", "4", "5", "6", "7", "8"}, -1,
                       QRect(fa, row(0), fw, h), l1);
  c3->setEditText("1");
  auto* l5 = MakeLabel(g1, "Label5", "版本：", QRect(lb, row(0), lw, h));
  MakeEdit(g1, "Edit3", "1", 32767, QRect(fb, row(0), fw, h), l5)->setEnabled(false);
  auto* l3 = MakeLabel(g1, "Label3", "地址：", QRect(la, row(1), lw, h));
  MakeEdit(g1, "Edit2", "1", 6, QRect(fa, row(1), fw, h), l3)->setEnabled(false);
  auto* l11 = MakeLabel(g1, "Label11", "RSSI：", QRect(lb, row(1), lw, h));
  MakeEdit(g1, "Edit1", "1", 32767, QRect(fb, row(1), fw, h), l11)->setEnabled(false);
  auto* l9 = MakeLabel(g1, "Label9", "串口波特率：", QRect(la, row(2), lw, h));
  MakeCombo(g1, "ComboBox4", kBauds, 0, QRect(fa, row(2), fw, h), l9);
  auto* l10 = MakeLabel(g1, "Label10", "校验位：", QRect(lb, row(2), lw, h));
  MakeCombo(g1, "ComboBox8", kParities, 0, QRect(fb, row(2), fw, h), l10);
  auto* l12 = MakeLabel(g1, "Label12", "空中波特率：", QRect(la, row(3), lw, h));
  MakeCombo(g1, "ComboBox9", {"1200", "2400"}, 0, QRect(fa, row(3), fw, h), l12);
  auto* l16 = MakeLabel(g1, "Label16", "功率档位：", QRect(lb, row(3), lw, h));
  auto* c12 =
      MakeCombo(g1, "ComboBox12", {"默认", "高", "中", "低"}, -1, QRect(fb, row(3), fw, h), l16);
  c12->setEditText("默认");

  auto* g2 = MakeGroup(g1, "GroupBox2", "Vox设置", QRect(20, 196, 520, 130));
  auto* l13 = MakeLabel(g2, "Label13", "Vox 档位：", QRect(la, 30, lw - 14, h));
  MakeCombo(g2, "ComboBox10", {"无", "1档", "2档"}, 0, QRect(fa - 14, 30, fw - 10, h), l13);
  auto* l14 = MakeLabel(g2, "Label14", "静噪档位：", QRect(lb - 24, 30, lw, h));
  MakeCombo(g2, "ComboBox11", {"1档", "2档"}, 0, QRect(fb - 34, 30, fw - 10, h), l14);
  auto* l15 = MakeLabel(g2, "Label15", "保持时间：", QRect(la, 78, lw - 14, h));
  MakeEdit(g2, "Edit5", "0", 3, QRect(fa - 14, 78, fw - 10, h), l15);
  MakeLabel(g2, "Label27", "0为1s，其他步进50ms", QRect(lb - 24, 78, 220, h));

  connect(MakeButton(g1, "Button2", "读参数", QRect(110, 348, 120, 34)), &QPushButton::clicked,
          this, &TForm1::Button2Click);
  connect(MakeButton(g1, "Button3", "写参数", QRect(330, 348, 120, 34)), &QPushButton::clicked,
          this, &TForm1::Button3Click);

  auto* g3 = MakeGroup(page, "GroupBox3", "频率设置", QRect(586, 8, 584, 408));
  const int tx = 140, rx = 350, ew = 170;
  MakeLabel(g3, "Label17", "发射频率", QRect(tx, 26, ew, 22), Qt::AlignCenter);
  MakeLabel(g3, "Label18", "接收频率", QRect(rx, 26, ew, 22), Qt::AlignCenter);
  auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), g3);
  for (int k = 0; k < 8; ++k) {
    const int y = 52 + k * 36;
    const QString caption = QString("信道%1：").arg(k + 1);
    const QByteArray labelName = QString("Label%1").arg(19 + k).toLatin1();
    auto* label = MakeLabel(g3, labelName.constData(), caption, QRect(40, y, 90, h));
    const QString text = QString("450.%1").arg(125 + 100 * k);
    for (int side = 0; side < 2; ++side) {
      const QByteArray name = QString("Edit%1").arg(6 + 2 * k + side).toLatin1();
      auto* e = MakeEdit(g3, name.constData(), text, 7, QRect(side ? rx : tx, y, ew, h), nullptr);
      e->setAccessibleName(caption + (side ? "接收频率" : "发射频率"));
      e->setValidator(validator);
      e->installEventFilter(this);
      if (side == 0) label->setBuddy(e);
    }
  }
  connect(MakeButton(g3, "Button5", "读信道", QRect(150, 348, 120, 34)), &QPushButton::clicked,
          this, &TForm1::Button5Click);
  connect(MakeButton(g3, "Button4", "写信道", QRect(360, 348, 120, 34)), &QPushButton::clicked,
          this, &TForm1::Button4Click);
}

void TForm1::BuildProductionPage(QWidget* page) {
  struct Row {
    const char* caption;
    int max;
  };
  const Row rows[7] = {{"语音 频偏：", 15},   {"MS  频 偏：", 15},   {"音     量：", 7},
                       {"发射高功率：", 255}, {"发射中功率：", 255}, {"发射低功率：", 255},
                       {"接收  APC：", 255}};
  for (int i = 0; i < 7; ++i) {
    const int y = 22 + i * 52;
    const QByteArray cap = QString("Label%1").arg(29 + i).toLatin1();
    const QByteArray bar = QString("TrackBar%1").arg(1 + i).toLatin1();
    const QByteArray val = QString("Label%1").arg(40 + i).toLatin1();
    auto* label = MakeLabel(page, cap.constData(), rows[i].caption, QRect(20, y, 110, 30));
    label->installEventFilter(this);
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(bar);
    slider->setRange(0, rows[i].max);
    slider->setValue(0);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(rows[i].max > 15 ? 16 : 1);
    slider->setGeometry(136, y, 400, 34);
    slider->setAccessibleName(rows[i].caption);
    label->setBuddy(slider);
    connect(slider, &QSlider::valueChanged, this, [this, slider] { TrackBar1Change(slider); });
    MakeLabel(page, val.constData(), "0", QRect(548, y, 50, 30));
  }

  auto* g4 = MakeGroup(page, "GroupBox4", "选择测试点", QRect(620, 10, 548, 64));
  const char* points[5] = {"第一点", "第二点", "第三点", "第四点", "第五点"};
  QWidget* prev = nullptr;
  for (int i = 0; i < 5; ++i) {
    const QByteArray name = QString("RadioButton%1").arg(i + 1).toLatin1();
    auto* r = new QRadioButton(points[i], g4);
    r->setObjectName(name);
    r->setGeometry(24 + i * 104, 28, 96, 24);
    r->setProperty("TabOrder", i);
    if (prev) setTabOrder(prev, r);
    prev = r;
    connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
      if (on) RadioButton1Click(r);
    });
  }

  auto* b6 = MakeButton(page, "Button6", "进入生产调试模式", QRect(620, 88, 180, 34));
  connect(b6, &QPushButton::clicked, this, [this, b6] { Button6Click(b6); });
  auto* b20 = MakeButton(page, "Button20", "退出生产调试模式", QRect(816, 88, 180, 34));
  connect(b20, &QPushButton::clicked, this, [this, b20] { Button20Click(b20); });
  auto* shape = new TShape(page);
  shape->setObjectName("Shape1");
  shape->setGeometry(1014, 91, 28, 28);
  shape->setAccessibleName("生产调试模式");

  auto* g5 = MakeGroup(page, "GroupBox5", "测试模式下开启发射", QRect(620, 134, 548, 70));
  const char* tx[4] = {"发射载波", "发射msk", "载波+msk", "结束发射"};
  prev = nullptr;
  for (int i = 0; i < 4; ++i) {
    const QByteArray name = QString("Button%1").arg(8 + i).toLatin1();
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
    const char* edit;
    const char* read;
    const char* write;
  };
  const Level levels[4] = {{"Label50", "Vox等级1档值", "Edit22", "Button12", "Button13"},
                           {"Label37", "Vox等级2档值", "Edit23", "Button14", "Button15"},
                           {"Label38", "静噪等级1档值", "Edit24", "Button16", "Button17"},
                           {"Label39", "静噪等级2档值", "Edit25", "Button19", "Button18"}};
  QWidget* reads[4];
  QWidget* writes[4];
  for (int r = 0; r < 4; ++r) {
    const int y = 30 + r * 42;
    auto* l = MakeLabel(g6, levels[r].label, levels[r].caption, QRect(20, y, 130, 28));
    auto* e = MakeEdit(g6, levels[r].edit, QString(), 4, QRect(156, y, 110, 28), l);
    e->setProperty("TabOrder", 9 + r);
    auto* rb = MakeButton(g6, levels[r].read, "读取", QRect(290, y - 1, 100, 30));
    auto* wb = MakeButton(g6, levels[r].write, "写入", QRect(410, y - 1, 100, 30));
    rb->setProperty("TabOrder", 1 + r);
    wb->setProperty("TabOrder", 5 + r);
    reads[r] = rb;
    writes[r] = wb;
    connect(rb, &QPushButton::clicked, this, [this, rb] { Button12Click(rb); });
    connect(wb, &QPushButton::clicked, this, [this, wb] { Button13Click(wb); });
  }
  for (int r = 1; r < 4; ++r) setTabOrder(reads[r - 1], reads[r]);
  setTabOrder(reads[3], writes[0]);
  for (int r = 1; r < 4; ++r) setTabOrder(writes[r - 1], writes[r]);
}

// ---------------------------------------------------------------- start, show, close

void TForm1::FormCreate(const std::vector<serialcomm::PortEntry>& ports) {
  Guarded([&] {
    auto* combo = Control<QComboBox>("ComboBox1");
    combo->clear();
    std::vector<serialcomm::PortEntry> sorted = ports;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.number < b.number; });
    for (const auto& p : sorted) {
      combo->addItem(QString("COM%1").arg(p.number));
      QString tip = Q(p.devicePath);
      if (!p.description.empty() && p.description != p.devicePath) tip += " — " + Q(p.description);
      combo->setItemData(combo->count() - 1, tip, Qt::ToolTipRole);
    }
    auto* g3 = Control<QGroupBox>("GroupBox3");
    for (int i = 0; i < 16; ++i)
      freqEdits_[static_cast<std::size_t>(i)] =
          g3->findChild<QLineEdit*>(QString("Edit%1").arg(i + 6));
    if (combo->count() > 0) combo->setCurrentIndex(0);
    memo_->clear();
    link_->SetNotify([this](int port) {
      // Watcher thread: only post.
      QMetaObject::invokeMethod(
          this, [this, port] { OnCommReceive(port); }, Qt::QueuedConnection);
    });
  });
}

void TForm1::FormShow() {
  auto* edit5 = Control<QLineEdit>("Edit5");
  edit5->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit5));
}

void TForm1::FormClose() {
  if (link_) link_->Close(20);
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shown_) {
    shown_ = true;
    Guarded([&] { FormShow(); });
  }
}

void TForm1::closeEvent(QCloseEvent* e) {
  Guarded([&] { FormClose(); });
  e->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QChar key;
    switch (ke->key()) {
      case Qt::Key_Backspace:
        key = QChar('\b');
        break;
      case Qt::Key_Delete:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        return false;
      default:
        if (ke->text().isEmpty()) return false;  // arrows, Home, End, ...
        key = ke->text().at(0);
    }
    Edit6KeyPress(watched, key);
    return key.isNull();
  }
  if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched)) {
    Label29DblClick(watched);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::Edit6KeyPress(QObject*, QChar& key) {
  if (!((key >= QChar('0') && key <= QChar('9')) || key == QChar('.') || key == QChar('\b')))
    key = QChar();
}

// ---------------------------------------------------------------- handlers

void TForm1::Button1Click() {
  Guarded([&] { link_->Button1Click(); });
  // Why the port would not open: the status line's tooltip.
  if (!link_->IsOpen() && status_[0]->text() == kOpenFailed)
    status_[0]->setToolTip(Q(link_->lastOpenError()));
}

void TForm1::Button7Click() {
  Guarded([&] { engine_->Button7Click(); });
}
void TForm1::Button2Click() {
  Guarded([&] { engine_->Button2Click(); });
}
void TForm1::Button3Click() {
  Guarded([&] { engine_->Button3Click(); });
}
void TForm1::Button5Click() {
  Guarded([&] { engine_->Button5Click(); });
}
void TForm1::Button4Click() {
  Guarded([&] { engine_->Button4Click(); });
}
void TForm1::ApplyPortSettings() {
  Guarded([&] { link_->ApplyPortSettings(); });
}
void TForm1::Timer1Timer() {
  Guarded([&] { engine_->Timer1Timer(); });
}

void TForm1::OnCommReceive(int port) {
  ++receiveCount_;
  Guarded([&] { engine_->OnCommReceive(port); });
}

std::size_t TForm1::PumpReceive() {
  std::size_t moved = 0;
  Guarded([&] { moved = link_->Pump(); });
  if (moved > 0) OnCommReceive(link_->PortNumber());
  return moved;
}

void TForm1::ShowAbout() {
  Guarded([&] {
    MessageBoxCall call;
    call.kind = MessageBoxCall::About;
    call.title = "VORLEN 1.2 无线配置程序";
    call.text = QString("VORLEN 1.2 无线配置程序\n\n电子邮件：%1\nQQ：%2\n\n%3")
                    .arg(radiocfg::settings::kAboutEmail)
                    .arg(radiocfg::settings::kAboutQQ)
                    .arg(radiocfg::settings::kRightsNotice);
    ShowBox(call);
  });
}

void TForm1::Production(const std::function<void(const std::string&)>& handler, QObject* sender) {
  Guarded([&] {
    if (handler) handler(sender ? sender->objectName().toStdString() : std::string());
  });
}

void TForm1::Button6Click(QObject* sender) {
  Production(production_.Button6Click, sender);
}
void TForm1::Button20Click(QObject* sender) {
  Production(production_.Button20Click, sender);
}
void TForm1::RadioButton1Click(QObject* sender) {
  Production(production_.RadioButton1Click, sender);
}
void TForm1::Button8Click(QObject* sender) {
  Production(production_.Button8Click, sender);
}
void TForm1::Button12Click(QObject* sender) {
  Production(production_.Button12Click, sender);
}
void TForm1::Button13Click(QObject* sender) {
  Production(production_.Button13Click, sender);
}
void TForm1::TrackBar1Change(QObject* sender) {
  Production(production_.TrackBar1Change, sender);
}
void TForm1::Label29DblClick(QObject* sender) {
  Production(production_.Label29DblClick, sender);
}

// ---------------------------------------------------------------- messages

void TForm1::ShowBox(const MessageBoxCall& call) {
  if (messageHook_) {
    messageHook_(call);
    return;
  }
  QMessageBox box(
      call.kind == MessageBoxCall::Error ? QMessageBox::Critical : QMessageBox::Information,
      call.title, call.text, QMessageBox::Ok, this);
  box.exec();
}

void TForm1::ShowMessage(const std::string& text) {
  ShowBox({MessageBoxCall::Info, radiocfg::settings::kApplicationName, Q(text)});
}

void TForm1::ReportError(const std::string& text) noexcept {
  try {
    ShowBox({MessageBoxCall::Error, radiocfg::settings::kApplicationName, Q(text)});
  } catch (...) {
    // Nothing sensible is left to report it with.
  }
}

void TForm1::Sleep(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

// ---------------------------------------------------------------- FormView

QWidget* TForm1::Find(std::string_view control) const {
  auto* w = Control(control);
  if (!w) throw std::invalid_argument("没有控件 " + std::string(control));
  return w;
}

void TForm1::SetStatus(const std::string& text) {
  status_[0]->setText(Q(text));
  status_[0]->setToolTip(QString());
}

void TForm1::AppendLog(const std::string& line) {
  memo_->appendPlainText(Q(line));
}

void TForm1::ClearLog() {
  memo_->clear();
}

int TForm1::LogLineCount() const {
  const QTextDocument* doc = memo_->document();
  if (doc->isEmpty()) return 0;
  return doc->blockCount();
}

QStringList TForm1::LogLines() const {
  if (memo_->document()->isEmpty()) return {};
  return memo_->toPlainText().split('\n');
}

void TForm1::ScrollLogToEnd() {
  memo_->moveCursor(QTextCursor::End);
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

std::string TForm1::Text(std::string_view control) const {
  if (control == "StatusBar1") return status_[0]->text().toStdString();
  QWidget* w = Find(control);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  if (auto* s = qobject_cast<QSlider*>(w)) return std::to_string(s->value());
  if (w == this) return windowTitle().toStdString();
  throw std::invalid_argument("控件没有文本 " + std::string(control));
}

void TForm1::SetText(std::string_view control, const std::string& text) {
  if (control == "StatusBar1") return SetStatus(text);
  QWidget* w = Find(control);
  const QString t = Q(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(t);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) return c->setEditText(t);
    return c->setCurrentText(t);
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setText(t);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->setText(t);
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->setTitle(t);
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->setPlainText(t);
  throw std::invalid_argument("控件没有文本 " + std::string(control));
}

int TForm1::ItemIndex(std::string_view control) const {
  auto* c = qobject_cast<QComboBox*>(Find(control));
  if (!c) throw std::invalid_argument("不是组合框 " + std::string(control));
  return c->currentIndex();
}

void TForm1::SetItemIndex(std::string_view control, int index) {
  auto* c = qobject_cast<QComboBox*>(Find(control));
  if (!c) throw std::invalid_argument("不是组合框 " + std::string(control));
  c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int TForm1::ItemCount(std::string_view control) const {
  auto* c = qobject_cast<QComboBox*>(Find(control));
  if (!c) throw std::invalid_argument("不是组合框 " + std::string(control));
  return c->count();
}

void TForm1::SetEnabled(std::string_view control, bool enabled) {
  Find(control)->setEnabled(enabled);
}

bool TForm1::IsEnabled(std::string_view control) const {
  // The control's own flag, as a disabled page leaves its children's flags alone.
  return !Find(control)->testAttribute(Qt::WA_ForceDisabled);
}

int TForm1::Position(std::string_view control) const {
  auto* s = qobject_cast<QSlider*>(Find(control));
  if (!s) throw std::invalid_argument("不是滑块 " + std::string(control));
  return s->value();
}

void TForm1::SetPosition(std::string_view control, int position) {
  auto* s = qobject_cast<QSlider*>(Find(control));
  if (!s) throw std::invalid_argument("不是滑块 " + std::string(control));
  s->setValue(position);
}

void TForm1::SetColor(std::string_view control, const std::string& color) {
  auto* s = qobject_cast<TShape*>(Find(control));
  if (!s) throw std::invalid_argument("不是形状 " + std::string(control));
  const QColor c = QColor::fromString(Q(color));
  if (!c.isValid()) throw std::invalid_argument("未知颜色 " + color);
  s->setBrush(c);
}

QColor TForm1::ShapeColor(std::string_view control) const {
  auto* s = qobject_cast<TShape*>(Find(control));
  return s ? s->brush() : QColor();
}

QString TForm1::StatusToolTip() const {
  return status_[0]->toolTip();
}

void TForm1::Repaint(std::string_view control) {
  Find(control)->repaint();
}

bool TForm1::IsChecked(std::string_view control) const {
  auto* b = qobject_cast<QAbstractButton*>(Find(control));
  return b && b->isChecked();
}

void TForm1::SetChecked(std::string_view control, bool checked) {
  auto* b = qobject_cast<QAbstractButton*>(Find(control));
  if (!b || !b->isCheckable()) throw std::invalid_argument("不是选择框 " + std::string(control));
  b->setChecked(checked);
}

int TForm1::TabOrder(std::string_view control) const {
  const QVariant order = Find(control)->property("TabOrder");
  bool ok = false;
  const int n = order.toInt(&ok);
  return order.isValid() && ok ? n : -1;
}

void TForm1::Click(std::string_view control) {
  auto* b = qobject_cast<QAbstractButton*>(Find(control));
  if (!b) throw std::invalid_argument("不是按钮 " + std::string(control));
  // Like a click from code: runs the handler even when
  // the button or its page is disabled at that moment.
  if (b->isCheckable())
    b->setChecked(true);
  else
    emit b->clicked(false);
}
