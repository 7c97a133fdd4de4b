/*
 * Takes a picture of a widget and saves it as a PNG in one folder. Pending events are processed
 * first, so that queued layout and paint work is done before the picture is taken.
 */
#include "screenshot.h"

#include <QApplication>
#include <QDir>

#include "picture_check.h"

namespace orvtest {

namespace {

// Creates the folder if it is missing, since QImage::save does not; without TEST_BINARY_DIR the
// temporary directory is used.
QString PathOf(const QString& name) {
  QDir dir(qEnvironmentVariable("TEST_BINARY_DIR", QDir::tempPath()));
  dir.mkpath(QStringLiteral("screenshots"));
  return dir.filePath(QStringLiteral("screenshots/") + name + ".png");
}

}  // namespace

bool SaveScreenshot(QWidget* w, const QString& name) {
  QApplication::processEvents();
  const QImage shot = picturetest::Picture(w);
  return !shot.isNull() && shot.save(PathOf(name));
}

std::vector<std::string> ScreenshotFaults(QWidget* w, const QString& name) {
  QApplication::processEvents();
  const QImage shot = picturetest::Picture(w);
  if (shot.isNull() || !shot.save(PathOf(name))) return {"not saved"};
  return picturetest::TextsNotShown(w, shot);
}

}  // namespace orvtest
