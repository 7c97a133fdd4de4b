// The window shows the same picture that the desktop entry installs (compared
// premultiplied: a pixmap keeps no colour under fully transparent pixels).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include "Unit1.h"
#include "port_directory.h"

TEST(WindowIcon, IsTheInstalledDesktopIcon) {
  QTemporaryDir map;
  TForm1 form(serialcomm::PortDirectory(map.path().toStdString(), map.path().toStdString()));
  const QIcon icon = form.windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 48, 256}) {
    const QImage shown =
        icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage installed =
        QImage(QString(TEST_SOURCE_DIR "/../packaging/icons/radiocfg_%1.png").arg(size))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(installed.isNull()) << size;
    EXPECT_TRUE(shown == installed) << size;
  }
}
