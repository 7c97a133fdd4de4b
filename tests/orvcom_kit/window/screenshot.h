// Saves a window (or a part) as $TEST_BINARY_DIR/screenshots/<name>.png.
#pragma once

#include <QString>
#include <QWidget>

namespace orvtest {

// False if the picture could not be taken or saved.
bool SaveScreenshot(QWidget* w, const QString& name);

}  // namespace orvtest
