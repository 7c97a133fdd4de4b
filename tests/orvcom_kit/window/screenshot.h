// Saves a window (or a part) as $TEST_BINARY_DIR/screenshots/<name>.png.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace orvtest {

// False if the picture could not be taken or saved.
bool SaveScreenshot(QWidget* w, const QString& name);

// Saves the picture and returns what it does not show whole of w's texts
// (picturetest::TextsNotShown), or "not saved".
std::vector<std::string> ScreenshotFaults(QWidget* w, const QString& name);

}  // namespace orvtest
