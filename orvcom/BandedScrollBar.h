#pragma once

#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <vector>

namespace orvcom {

// A scroll bar that looks exactly like QScrollBar and costs less to repaint
// many times a second (the receive area's bar moves on every tick):
// - QScrollBar paints in bands of at most kBandRows rows. Qt's raster engine
//   hands every fill of 96 rows or more to its thread pool and waits for it;
//   for the bar's thin lines and gradient that costs more than the fill.
// - When the style's painting covers every pixel of the bar (Fusion's groove
//   does), the bar is opaque, so the widgets under it are not painted first,
//   and the last kPictures looks it had are kept as pictures: with the pointer
//   away, a look seen before (the receive area's bar goes through the same
//   few as it fills and empties) is drawn from its picture.
class BandedScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  static constexpr int kBandRows = 95;
  static constexpr std::size_t kPictures = 48;

  explicit BandedScrollBar(Qt::Orientation o, QWidget* parent = nullptr);

  // Whether the bar's own painting hides whatever is under it (known once
  // it has a size).
  bool PaintsOpaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }
  // Looks drawn by the style so far, for pictures (the rest were copied).
  int LooksDrawn() const { return drawn_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // Everything QScrollBar's painting depends on with the pointer away. Qt's
  // own styles draw a bar from where its parts lie, and from whether it is
  // at either end: for them, bars whose numbers differ but whose parts lie
  // alike look alike (the receive area's bar, always at its end, takes only
  // as many looks as its slider has lengths).
  struct Look {
    QStyleOptionSlider option;
    const QStyle* style = nullptr;
    qreal dpr = 1;
    bool byParts = false;  // compared by parts, not by numbers
    QRect parts[6];        // groove, slider, the lines and the pages
    bool atMin = false, atMax = false, empty = false;
    bool operator==(const Look& o) const;
  };
  struct Picture {
    Look look;
    QImage image;
  };

  void PaintBands(QPaintEvent* e);
  QImage Draw(const Look& look) const;
  void Describe(Look& look) const;
  void CheckOpaque();

  bool painting_ = false;          // QScrollBar's own painting, for a picture
  std::vector<Picture> pictures_;  // least recently used first
  mutable int drawn_ = 0;

  bool checking_ = false;  // rendering for the check sends pending resizes
};

}  // namespace orvcom
