// What the picture of a window shows of its texts, for tests that save
// pictures: a control with a text must not be blank in the picture, and its
// text must fit (a clipped caption reads as another word).
#pragma once

#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

namespace picturetest {

// The window (or part) as it is drawn now, at one device pixel per pixel.
QImage Picture(QWidget* w);

// One line per visible control of w (w included) whose text is not shown
// whole in shot, a picture of w: "<name> '<text>': blank" when its area is
// of one colour, "... clipped (needs N px, has M)" when the text does not
// fit. Controls whose text is empty or only spaces are passed over.
std::vector<std::string> TextsNotShown(QWidget* w, const QImage& shot);

}  // namespace picturetest
