// The drawn pictures of the main window: the round indicators, the header's
// logo and the program icon.
#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <iterator>

#include "Unit1.h"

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

namespace {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// The program's icon, read from the resources size by size when it is asked
// for: the window system takes each size once, and the decoded pictures
// (over a third of a megabyte) need not stay for the whole run.
class AppIconEngine final : public QIconEngine {
 public:
  QIconEngine* clone() const override { return new AppIconEngine; }
  QString key() const override { return QStringLiteral("radiocfg-app"); }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int n : kIconSizes) sizes.append(QSize(n, n));
    return sizes;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int n = FileSize(size);
    return QSize(n, n).scaled(size, Qt::KeepAspectRatio).boundedTo(QSize(n, n));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    const int n = FileSize(size);
    QPixmap pm(QStringLiteral(":/icons/radiocfg_%1.png").arg(n));
    if (pm.width() > size.width() || pm.height() > size.height())
      pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mode != QIcon::Normal) {
      QStyleOption opt;
      pm = QApplication::style()->generatedIconPixmap(mode, pm, &opt);
    }
    return pm;
  }
  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPixmap pm = pixmap(rect.size(), mode, state);
    p->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - pm.width()) / 2,
                                                (rect.height() - pm.height()) / 2),
                        pm.size()),
                  pm);
  }

 private:
  // The smallest picture that covers the size asked for, else the largest.
  static int FileSize(const QSize& size) {
    const int want = std::max(size.width(), size.height());
    for (int n : kIconSizes)
      if (n >= want) return n;
    return kIconSizes[std::size(kIconSizes) - 1];
  }
};

}  // namespace

QIcon AppIcon() {
  InitIconResources();
  return QIcon(new AppIconEngine);
}

}  // namespace radiocfg
