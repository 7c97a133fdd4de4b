#include "BandedScrollBar.h"

#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace orvcom {

BandedScrollBar::BandedScrollBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) {}

bool BandedScrollBar::Look::operator==(const Look& o) const {
  const QStyleOptionSlider& a = option;
  const QStyleOptionSlider& b = o.option;
  const bool common = style == o.style && dpr == o.dpr && byParts == o.byParts &&
                      a.rect == b.rect && a.state == b.state && a.direction == b.direction &&
                      a.palette.cacheKey() == b.palette.cacheKey() &&
                      a.palette.currentColorGroup() == b.palette.currentColorGroup() &&
                      a.orientation == b.orientation && a.upsideDown == b.upsideDown &&
                      a.subControls == b.subControls && a.activeSubControls == b.activeSubControls;
  if (!common) return false;
  if (byParts)
    return std::equal(std::begin(parts), std::end(parts), std::begin(o.parts)) &&
           atMin == o.atMin && atMax == o.atMax && empty == o.empty;
  return a.minimum == b.minimum && a.maximum == b.maximum && a.sliderPosition == b.sliderPosition &&
         a.sliderValue == b.sliderValue && a.singleStep == b.singleStep && a.pageStep == b.pageStep;
}

void BandedScrollBar::Describe(Look& look) const {
  const QString name = look.style->name();
  look.byParts = name == QLatin1String("fusion") || name == QLatin1String("windows");
  if (!look.byParts) return;
  const QStyleOptionSlider& o = look.option;
  const QStyle::SubControl parts[] = {QStyle::SC_ScrollBarGroove,  QStyle::SC_ScrollBarSlider,
                                      QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine,
                                      QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage};
  for (int i = 0; i < 6; ++i)
    look.parts[i] = look.style->subControlRect(QStyle::CC_ScrollBar, &o, parts[i], this);
  look.atMin = o.sliderValue == o.minimum;
  look.atMax = o.sliderValue == o.maximum;
  look.empty = o.minimum == o.maximum;
}

void BandedScrollBar::paintEvent(QPaintEvent* e) {
  // Pointer over it or held: QScrollBar's own state (which part is hovered
  // or pressed) decides, which a picture cannot know.
  const bool still = !underMouse() && !isSliderDown() && mouseGrabber() != this;
  if (!still || checking_ || !PaintsOpaque()) {
    PaintBands(e);
    return;
  }
  // What QScrollBar paints with nothing hovered or pressed.
  Look look;
  initStyleOption(&look.option);
  look.option.subControls = QStyle::SC_All;
  look.option.activeSubControls = QStyle::SC_None;
  look.style = style();
  look.dpr = devicePixelRatio();
  Describe(look);
  auto it = std::find_if(pictures_.begin(), pictures_.end(),
                         [&](const Picture& p) { return p.look == look; });
  if (it == pictures_.end()) {
    if (pictures_.size() >= kPictures) pictures_.erase(pictures_.begin());
    pictures_.push_back({look, Draw(look)});
    it = pictures_.end() - 1;
  } else if (it != pictures_.end() - 1) {
    std::rotate(it, it + 1, pictures_.end());  // most recent last
    it = pictures_.end() - 1;
  }
  // Copied in bands too: a copy of 96 rows or more goes to the thread pool.
  const QImage& img = it->image;
  QPainter p(this);
  for (int y = 0; y < img.height(); y += kBandRows) {
    const QRect from(0, y, img.width(), std::min(kBandRows, img.height() - y));
    p.drawImage(QRectF(QPointF(from.topLeft()) / look.dpr, QSizeF(from.size()) / look.dpr), img,
                from);
  }
}

// The style's painting of the bar, in bands as on screen (by the system
// clip, which the style's own clipping cannot widen).
QImage BandedScrollBar::Draw(const Look& look) const {
  ++drawn_;
  QImage img((QSizeF(size()) * look.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(look.dpr);
  img.fill(Qt::transparent);
  QPaintEngine* engine = img.paintEngine();
  for (int y = 0; y < img.height(); y += kBandRows) {
    engine->setSystemClip(QRegion(0, y, img.width(), kBandRows));
    QPainter p(&img);
    // Set up as a painter on the bar itself is: a style may leave the pen,
    // the font or the background (under a pattern brush) as it finds them.
    p.setPen(palette().color(foregroundRole()));
    p.setBackground(palette().brush(backgroundRole()));
    p.setFont(font());
    style()->drawComplexControl(QStyle::CC_ScrollBar, &look.option, &p, this);
  }
  engine->setSystemClip(QRegion());
  // Every pixel is covered (the bar is opaque): copied, not blended.
  return img.convertToFormat(QImage::Format_RGB32);
}

void BandedScrollBar::PaintBands(QPaintEvent* e) {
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
  if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) {
    pictures_.clear();
    CheckOpaque();
  }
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
    setAttribute(Qt::WA_OpaquePaintEvent, false);  // painted as on screen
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

}  // namespace orvcom
