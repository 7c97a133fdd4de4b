// radiocfg: configuration tool for the eight-channel UHF data radio.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <exception>

#include "Unit1.h"
#include "app_settings.h"

namespace {

// Last line of defence: nothing thrown by an event handler crosses the loop.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), applicationName(), "未知错误");
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  QApplication::setApplicationName(radiocfg::settings::kApplicationName);
  QApplication::setWindowIcon(radiocfg::AppIcon());
  try {
    TForm1 form;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect r = form.frameGeometry();
      r.moveCenter(screen->availableGeometry().center());
      form.move(r.topLeft());
    }
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, radiocfg::settings::kApplicationName,
                          QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, radiocfg::settings::kApplicationName, "未知错误");
  }
  return 1;
}
