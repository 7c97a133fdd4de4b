#include "BandedScrollBar.h"

#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>

BandedScrollBar::BandedScrollBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) {}

void BandedScrollBar::paintEvent(QPaintEvent* e) {
  // The paint goes through the engine's system clip (where the window may
  // paint now, in device coordinates); each band narrows it and QScrollBar
  // paints as usual inside. Same pixels, fills of fewer rows.
  QPaintEngine* engine = nullptr;
  {
    QPainter probe(this);
    engine = probe.paintEngine();
  }
  const QRegion clip = engine ? engine->systemClip() : QRegion();
  const QRect all = clip.boundingRect();
  if (clip.isEmpty() || all.height() <= kBandRows) {
    QScrollBar::paintEvent(e);
    return;
  }
  for (int y = all.top(); y <= all.bottom(); y += kBandRows) {
    const QRegion band = clip & QRect(all.left(), y, all.width(), kBandRows);
    if (band.isEmpty()) continue;
    engine->setSystemClip(band);
    QScrollBar::paintEvent(e);
  }
  engine->setSystemClip(clip);
}

void BandedScrollBar::resizeEvent(QResizeEvent* e) {
  QScrollBar::resizeEvent(e);
  CheckOpaque();
}

void BandedScrollBar::changeEvent(QEvent* e) {
  QScrollBar::changeEvent(e);
  if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) CheckOpaque();
}

// Paints the bar once on a transparent image: opaque when no pixel is left
// see-through. A style whose bars come and go (transient) is never trusted.
void BandedScrollBar::CheckOpaque() {
  if (checking_) return;
  checking_ = true;
  bool opaque = false;
  if (!size().isEmpty() && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    opaque = true;
    for (int y = 0; y < img.height() && opaque; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        if (qAlpha(row[x]) != 255) {
          opaque = false;
          break;
        }
      }
    }
  }
  setAttribute(Qt::WA_OpaquePaintEvent, opaque);
  checking_ = false;
}
