// radiocfg: configuration tool for the eight-channel UHF data radio.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <exception>

#include "Unit1.h"
#include "app_settings.h"
#include "gui_session.h"

namespace {

// Last line of defence: nothing thrown by an event handler crosses the loop.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  // Covers only what the event loop delivers. An exception from the form's constructor, or from
  // showing it, is thrown outside any event and is caught in main instead.
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), applicationName(), "未知错误");
    }
    // Reached only after an exception was reported: the event counts as not handled, and the loop
    // goes on with the next one.
    return false;
  }
};

constexpr const char* kHelp =
    "Usage: radiocfg [Qt options]\n"
    "Configures the eight-channel UHF data radio over a serial port: radio search, parameters,\n"
    "channel frequencies, production calibration and a traffic log.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Ports are listed as COM1, COM2, ... from the map directory ($SERIALCOMM_DIR, else\n"
    "$XDG_RUNTIME_DIR/serialcomm) and the serial devices in sysfs. radiocfg needs a graphical\n"
    "session (DISPLAY or WAYLAND_DISPLAY); radioctl does the same work on the command line.\n";

}  // namespace

int main(int argc, char** argv) {
  // Decided before Qt is touched, so that it works without a display.
  const serialcomm::GuiProgramInfo info{"radiocfg", RADIOTOOLS_VERSION, kHelp};
  // A code of zero or more is the exit status of a start that is already finished; a negative one
  // means go on and open the window.
  if (int code = serialcomm::HandleGuiStart(argc, argv, info); code >= 0) return code;
  Application app(argc, argv);
  QApplication::setApplicationName(radiocfg::settings::kApplicationName);
  QApplication::setWindowIcon(radiocfg::AppIcon());
  try {
    // The form lives inside the try block, so it is destroyed before a handler below shows its
    // message box, and always before the Application it depends on.
    TForm1 form;
    // Without a primary screen the pointer is null and the window stays where the window system
    // puts it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect r = form.frameGeometry();
      r.moveCenter(screen->availableGeometry().center());
      // move() places the frame's corner, not the client area's, which is why the rectangle comes
      // from frameGeometry().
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
