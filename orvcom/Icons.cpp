#include "Icons.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>

namespace orvcom {

namespace {

// All drawing is done on a 32 x 32 grid and scaled.
void DrawArrow(QPainter& p, bool down, const QColor& color) {
  QPolygonF arrow;
  if (down) {
    arrow << QPointF(13, 3) << QPointF(19, 3) << QPointF(19, 12) << QPointF(24, 12)
          << QPointF(16, 20) << QPointF(8, 12) << QPointF(13, 12);
  } else {
    arrow << QPointF(16, 3) << QPointF(24, 11) << QPointF(19, 11) << QPointF(19, 20)
          << QPointF(13, 20) << QPointF(13, 11) << QPointF(8, 11);
  }
  p.setPen(QPen(color.darker(150), 1.2));
  p.setBrush(color);
  p.drawPolygon(arrow);
}

// A small radio box with an antenna, at the bottom of the picture.
void DrawRadio(QPainter& p) {
  p.setPen(QPen(QColor(40, 50, 70), 1.4));
  p.setBrush(QColor(90, 110, 140));
  p.drawRoundedRect(QRectF(5, 21, 22, 9), 2, 2);
  p.setBrush(QColor(170, 230, 170));
  p.drawRect(QRectF(8, 23.5, 9, 4));
  p.setBrush(QColor(230, 200, 80));
  p.drawEllipse(QPointF(22, 25.5), 2, 2);
}

void DrawPlug(QPainter& p, bool connected) {
  const QColor body(60, 120, 200);
  p.setPen(QPen(body.darker(160), 1.4));
  p.setBrush(body);
  // Left half: plug with two pins.
  p.drawRoundedRect(QRectF(3, 11, 9, 10), 2, 2);
  p.setBrush(QColor(200, 200, 200));
  const qreal pinX = connected ? 12 : 12;
  p.drawRect(QRectF(pinX, 12.5, 5, 2));
  p.drawRect(QRectF(pinX, 17.5, 5, 2));
  // Right half: socket, joined or pulled apart.
  const qreal socketX = connected ? 17 : 21;
  p.setBrush(body);
  p.drawRoundedRect(QRectF(socketX, 10, 10, 12), 2, 2);
  p.setPen(QPen(body.darker(160), 2));
  p.drawLine(QPointF(1, 16), QPointF(3, 16));
  p.drawLine(QPointF(socketX + 10, 16), QPointF(31, 16));
  if (!connected) {
    p.setPen(QPen(QColor(210, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 4), QPointF(23, 12));
    p.drawLine(QPointF(23, 4), QPointF(15, 12));
  }
}

void Draw(QPainter& p, ToolIcon kind) {
  switch (kind) {
    case ToolIcon::Read:
      DrawRadio(p);
      DrawArrow(p, false, QColor(60, 170, 80));
      break;
    case ToolIcon::Write:
      DrawRadio(p);
      DrawArrow(p, true, QColor(220, 120, 40));
      break;
    case ToolIcon::OpenPort:
      DrawPlug(p, true);
      break;
    case ToolIcon::ClosePort:
      DrawPlug(p, false);
      break;
    case ToolIcon::About: {
      p.setPen(QPen(QColor(30, 80, 160), 1.5));
      p.setBrush(QColor(70, 130, 220));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(16, 9.5), 2.3, 2.3);
      p.drawRoundedRect(QRectF(13.8, 13.5, 4.4, 12), 1.5, 1.5);
      break;
    }
    case ToolIcon::Exit: {
      // A door frame with an arrow leaving it.
      p.setPen(QPen(QColor(90, 60, 40), 1.4));
      p.setBrush(QColor(170, 120, 70));
      p.drawRect(QRectF(4, 3, 14, 26));
      p.setBrush(QColor(120, 80, 40));
      QPolygonF door;
      door << QPointF(4, 3) << QPointF(12, 6) << QPointF(12, 31) << QPointF(4, 29);
      p.drawPolygon(door);
      QPolygonF arrow;
      arrow << QPointF(16, 13) << QPointF(23, 13) << QPointF(23, 8) << QPointF(31, 16)
            << QPointF(23, 24) << QPointF(23, 19) << QPointF(16, 19);
      p.setPen(QPen(QColor(150, 20, 20), 1.2));
      p.setBrush(QColor(215, 50, 50));
      p.drawPolygon(arrow);
      break;
    }
    case ToolIcon::Ok: {
      QPainterPath tick;
      tick.moveTo(4, 17);
      tick.lineTo(12, 26);
      tick.lineTo(28, 6);
      p.setPen(QPen(QColor(20, 140, 40), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
      break;
    }
    case ToolIcon::Program:
      break;  // a picture file, not drawn: see MakeToolIcon
  }
}

}  // namespace

QPixmap MakeToolPixmap(ToolIcon kind, int size) {
  if (kind == ToolIcon::Program) return MakeToolIcon(kind).pixmap(size, size);
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  Draw(p, kind);
  return pm;
}

}  // namespace orvcom

// The icons live in a static library: their resources need an explicit init,
// which must be made from the global namespace.
static void InitIconResources() {
  Q_INIT_RESOURCE(orvcom_icons);
}

namespace orvcom {

namespace {

QIcon BuildToolIcon(ToolIcon kind) {
  QIcon icon;
  if (kind == ToolIcon::Program) {
    // The same pictures as the installed desktop icon.
    InitIconResources();
    for (int size : {16, 32, 48, 64, 128, 256})
      icon.addFile(QStringLiteral(":/icons/orvcom_%1.png").arg(size), QSize(size, size));
    return icon;
  }
  for (int size : {16, 24, 32, 48}) icon.addPixmap(MakeToolPixmap(kind, size));
  return icon;
}

// Each picture is made once per application: the program icon alone decodes
// six PNG files, and three windows ask for it at start-up. The cache goes
// with the application object, before the window system does.
class IconCache final : public QObject {
 public:
  using QObject::QObject;
  QIcon icons[static_cast<int>(ToolIcon::Program) + 1];
};

}  // namespace

QIcon MakeToolIcon(ToolIcon kind) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return BuildToolIcon(kind);
  static QPointer<IconCache> cache;
  if (!cache) cache = new IconCache(app);
  QIcon& icon = cache->icons[static_cast<int>(kind)];
  if (icon.isNull()) icon = BuildToolIcon(kind);
  return icon;
}

}  // namespace orvcom
