// The status panels and the receive area's scroll bar repaint 20 times a
// second while data arrives; what makes that cheap must not change a pixel.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "BandedScrollBar.h"
#include "Qm_srdo.h"
#include "shell_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

int CountLayoutRequests(QObject* target, const std::function<void()>& act) {
  struct Counter : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::LayoutRequest) ++n;
      return false;
    }
  } counter;
  target->installEventFilter(&counter);
  act();
  QApplication::processEvents();
  target->removeEventFilter(&counter);
  return counter.n;
}

// Panel heights as a plain QStatusBar lays them out, for the same texts.
std::vector<int> ReferenceHeights(const TStatusBar* bar) {
  QStatusBar ref;
  ref.setFont(bar->font());
  ref.setSizeGripEnabled(false);
  std::vector<QLabel*> labels;
  for (int i = 0; i < bar->PanelCount(); ++i) {
    auto* l = new QLabel(bar->PanelText(i), &ref);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameStyle(bar->Panel(i)->frameStyle());
    l->setFixedWidth(bar->Panel(i)->maximumWidth());
    l->setVisible(!bar->Panel(i)->isHidden());
    ref.addWidget(l);
    labels.push_back(l);
  }
  ref.show();
  QApplication::processEvents();
  std::vector<int> h;
  for (QLabel* l : labels) h.push_back(l->isHidden() ? -1 : l->height());
  return h;
}

std::vector<int> Heights(const TStatusBar* bar) {
  std::vector<int> h;
  for (int i = 0; i < bar->PanelCount(); ++i)
    h.push_back(bar->Panel(i)->isHidden() ? -1 : bar->Panel(i)->height());
  return h;
}

TEST_F(ShellTest, StatusPanelsHaveTheRowsHeightAndACounterDoesNotRelayoutTheBar) {
  Form1->show();
  TStatusBar* bar = Form1->StatusBar1;
  // A taller script on one panel raises the whole row, as in QStatusBar,
  // also when a counter's text changes in more than its digits.
  const struct {
    int panel;
    const char* text;
  } steps[] = {{3, "断开的"},        {3, "Disconnect"}, {3, "连接中..."}, {3, ""},
               {3, "Connecting..."}, {5, "RX : 1"},     {5, "RX : 2连"},  {5, "RX : 3"},
               {5, "RX : 4连"},      {4, "TX : 17"},    {5, "RX : 5"}};
  for (const auto& step : steps) {
    Form1->SetPanelText(step.panel, QString::fromUtf8(step.text));
    QApplication::processEvents();
    EXPECT_EQ(Heights(bar), ReferenceHeights(bar)) << step.text;
  }
  const std::vector<int> before = Heights(bar);
  Form1->SetPanelText(5, QStringLiteral("RX : 1000"));
  Form1->SetPanelText(4, QStringLiteral("TX : 1"));
  const int measured = bar->Measurements();
  const int requests = CountLayoutRequests(bar, [&] {
    for (int n : {2000, 3456, 9999, 10000}) {
      Form1->SetPanelText(5, QStringLiteral("RX : %1").arg(n));
      Form1->SetPanelText(4, QStringLiteral("TX : %1").arg(n));
      QApplication::processEvents();
    }
  });
  EXPECT_EQ(requests, 0);
  // Measured again only when a counter gains a digit: TX twice, RX once.
  EXPECT_EQ(bar->Measurements() - measured, 3);
  EXPECT_EQ(Heights(bar), before);
  EXPECT_EQ(Form1->PanelText(5), "RX : 10000");
}

// The window's pixels at the status bar, and the same with every panel
// letting the window show through.
std::pair<QImage, QImage> BarPictures(TForm1* form) {
  TStatusBar* bar = form->StatusBar1;
  const QRect place(bar->mapTo(form, QPoint(0, 0)), bar->size());
  const QImage now = form->grab(place).toImage();
  std::vector<bool> fill;
  for (int i = 0; i < bar->PanelCount(); ++i) {
    fill.push_back(bar->Panel(i)->autoFillBackground());
    bar->Panel(i)->setAutoFillBackground(false);
  }
  const QImage seeThrough = form->grab(place).toImage();
  for (int i = 0; i < bar->PanelCount(); ++i) bar->Panel(i)->setAutoFillBackground(fill[i]);
  return {now, seeThrough};
}

// A panel fills its own background only where the window looks the same.
TEST_F(ShellTest, StatusPanelsAreOpaqueOnlyWhereNoPixelChanges) {
  Form1->show();
  QApplication::processEvents();
  TStatusBar* bar = Form1->StatusBar1;
  Form1->SetPanelText(5, QStringLiteral("RX : 1"));
  if (QApplication::style()->name() == "fusion") {
    EXPECT_TRUE(bar->PanelOpaque(5));
  }
  auto [now, seeThrough] = BarPictures(Form1);
  EXPECT_EQ(now, seeThrough);
  // A bar with a painted background: the panels let it show through.
  bar->setStyleSheet(
      "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #c0e0ff, "
      "stop:1 #ffe0c0); }");
  QApplication::processEvents();
  Form1->SetPanelText(5, QStringLiteral("RX : 2"));
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(bar->PanelOpaque(i)) << i;
  std::tie(now, seeThrough) = BarPictures(Form1);
  EXPECT_EQ(now, seeThrough);
  bar->setStyleSheet(QString());
  QApplication::processEvents();
  Form1->SetPanelText(5, QStringLiteral("RX : 3"));
  std::tie(now, seeThrough) = BarPictures(Form1);
  EXPECT_EQ(now, seeThrough);
}

TEST_F(ShellTest, TheReceiveAreasScrollBarPaintsInBandsAndOpaque) {
  auto* bar = qobject_cast<BandedScrollBar*>(Form1->Memo_Rec->verticalScrollBar());
  ASSERT_TRUE(bar);
  Form1->show();
  QApplication::processEvents();
  if (QApplication::style()->name() == "fusion") {
    EXPECT_TRUE(bar->PaintsOpaque());
  }
}

QImage Painted(QScrollBar& b, int height, int max, int page, int value) {
  b.resize(16, height);
  b.setRange(0, max);
  b.setPageStep(page);
  b.setValue(value);
  return b.grab().toImage();
}

// The same pixels as QScrollBar's own painting, whether one band or many,
// and wherever a band boundary falls on the slider or the arrows.
TEST(BandedScrollBar, PaintsTheSamePixelsAsQScrollBar) {
  const struct {
    int height, max, page, value;
  } cases[] = {
      {60, 100, 10, 0}, {95, 10, 5, 10},     {96, 10, 5, 3},   {181, 100, 13, 37},
      {190, 0, 10, 0},  {300, 500, 13, 500}, {301, 50, 40, 1}, {777, 1000, 13, 999},
  };
  // One bar through every case twice: the second time each look is drawn
  // from the picture kept of it; the third time with the pointer over it,
  // painted as QScrollBar paints.
  BandedScrollBar banded(Qt::Vertical);
  for (int round = 0; round < 3; ++round) {
    banded.setAttribute(Qt::WA_UnderMouse, round == 2);
    for (const auto& c : cases) {
      QScrollBar plain(Qt::Vertical);
      plain.setAttribute(Qt::WA_UnderMouse, round == 2);
      EXPECT_EQ(Painted(banded, c.height, c.max, c.page, c.value),
                Painted(plain, c.height, c.max, c.page, c.value))
          << round << ": " << c.height << " " << c.max << " " << c.page << " " << c.value;
    }
  }
}

// Looks kept by where the parts lie: a picture drawn for other numbers is
// used only where QScrollBar paints the same pixels, in Qt's own styles.
TEST(BandedScrollBar, ALookKeptForOtherNumbersHasTheSamePixels) {
  for (const char* name : {"fusion", "windows"}) {
    std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(name)));
    ASSERT_TRUE(style) << name;
    BandedScrollBar banded(Qt::Vertical);
    banded.setStyle(style.get());
    int cases = 0;
    // As the receive area's bar goes: at its end while lines arrive, then
    // emptied; also one step short of either end and with nothing to scroll.
    for (int max = 0; max <= 200; ++max) {
      for (int value : {max, max - 1, 0}) {
        if (value < 0 || value > max) continue;
        QScrollBar plain(Qt::Vertical);
        plain.setStyle(style.get());
        EXPECT_EQ(Painted(banded, 181, max, 13, value), Painted(plain, 181, max, 13, value))
            << name << ": " << max << " " << value;
        ++cases;
      }
    }
    // Else the pictures were never shared and the above proves nothing.
    EXPECT_LT(banded.LooksDrawn(), cases / 2) << name;
  }
}

TEST(BandedScrollBar, IsOpaqueOnlyWhenItsPaintingCoversEveryPixel) {
  BandedScrollBar bar(Qt::Vertical);
  bar.resize(16, 200);
  if (QApplication::style()->name() == "fusion") {
    EXPECT_TRUE(bar.PaintsOpaque());
  }
  bar.setStyleSheet(
      "QScrollBar:vertical { background: transparent; width: 16px; }"
      "QScrollBar::handle:vertical { background: red; min-height: 20px; }");
  bar.resize(16, 201);
  EXPECT_FALSE(bar.PaintsOpaque());
}

}  // namespace
}  // namespace orvtest
