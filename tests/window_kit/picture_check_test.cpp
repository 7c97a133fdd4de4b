// The check on saved pictures finds what a reader of the picture would miss.
#include "picture_check.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A window with one control of each kind under test. The member initialisers below run before the
// constructor body, so the controls exist when the layout takes them; adding them makes them
// children of top, which deletes them.
struct Window {
  Window() {
    top.resize(320, 240);
    auto* layout = new QVBoxLayout(&top);
    // This order becomes the child order, and so the order of the faults the tests expect.
    for (QWidget* w : std::initializer_list<QWidget*>{label, button, check, group, memo}) {
      layout->addWidget(w);
    }
    label->setObjectName("label");
    button->setObjectName("button");
    check->setObjectName("check");
    group->setObjectName("group");
    memo->setObjectName("memo");
    memo->setPlainText(QString::fromUtf8("收到：你好"));
    // Showing lays the controls out; the clipping test relies on the y and height they get here.
    top.show();
  }
  QWidget top;
  QLabel* label = new QLabel(QString::fromUtf8("电台型号"));
  QPushButton* button = new QPushButton(QStringLiteral("Read Paras(&R)"));
  QCheckBox* check = new QCheckBox(QStringLiteral("Auto clear"));
  QGroupBox* group = new QGroupBox(QStringLiteral("Comunication"));
  QPlainTextEdit* memo = new QPlainTextEdit;
};

TEST(PictureCheck, AWindowDrawnWholeHasNoFaults) {
  Window w;
  EXPECT_EQ(picturetest::TextsNotShown(&w.top, picturetest::Picture(&w.top)),
            std::vector<std::string>{});
}

TEST(PictureCheck, ABlankPictureShowsNoText) {
  Window w;
  QImage blank = picturetest::Picture(&w.top);
  blank.fill(Qt::white);
  // Names carry the caption as drawn, so the button's "(&R)" is expected as "(R)".
  EXPECT_EQ(picturetest::TextsNotShown(&w.top, blank),
            (std::vector<std::string>{"label '电台型号': blank", "button 'Read Paras(R)': blank",
                                      "check 'Auto clear': blank", "group 'Comunication': blank",
                                      "memo '收到：你好': blank"}));
}

TEST(PictureCheck, CaptionsNarrowerThanTheirTextAreClipped) {
  Window w;
  // A live layout could set the widths back; deleting it leaves the controls in place.
  delete w.top.layout();
  // The memo is left out because its width is not checked.
  for (QWidget* c : std::initializer_list<QWidget*>{w.label, w.button, w.check, w.group}) {
    c->setGeometry(0, c->y(), 12, c->height());
  }
  const std::vector<std::string> faults =
      picturetest::TextsNotShown(&w.top, picturetest::Picture(&w.top));
  // Four faults, all clipped, also means none is blank; stopping here keeps faults[0] valid.
  ASSERT_EQ(faults.size(), 4u);
  for (const std::string& f : faults)
    EXPECT_NE(f.find(": clipped (needs "), std::string::npos) << f;
  // rfind from position 0 tests for a prefix, leaving out the pixel counts, which depend on the
  // font.
  EXPECT_EQ(faults[0].rfind("label '电台型号': clipped", 0), 0u) << faults[0];
}

}  // namespace
