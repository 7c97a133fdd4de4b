#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

namespace orvtest {

bool SaveScreenshot(QWidget* w, const QString& name) {
  QDir dir(qEnvironmentVariable("TEST_BINARY_DIR", QDir::tempPath()));
  dir.mkpath(QStringLiteral("screenshots"));
  QApplication::processEvents();
  const QPixmap shot = w->grab();
  return !shot.isNull() && shot.save(dir.filePath(QStringLiteral("screenshots/") + name + ".png"));
}

}  // namespace orvtest
