// Every window shows the same picture that the desktop entry installs (compared
// premultiplied: a pixmap keeps no colour under fully transparent pixels).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "Icons.h"
#include "Language.h"
#include "Qm_srdo.h"

using namespace orvcom;

TEST(WindowIcon, MainWindowAndLanguageDialogShowTheInstalledDesktopIcon) {
  TForm1 form;
  TForm2 language;
  for (const QWidget* w :
       {static_cast<const QWidget*>(&form), static_cast<const QWidget*>(&language)}) {
    const QIcon icon = w->windowIcon();
    ASSERT_FALSE(icon.isNull()) << w->objectName().toStdString();
    for (int size : {16, 48, 256}) {
      const QImage shown =
          icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      const QImage installed =
          QImage(QString(TEST_SOURCE_DIR "/../packaging/icons/orvcom_%1.png").arg(size))
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      ASSERT_FALSE(installed.isNull()) << size;
      EXPECT_TRUE(shown == installed) << w->objectName().toStdString() << " " << size;
    }
  }
}
