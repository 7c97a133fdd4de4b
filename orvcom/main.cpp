// ORVCOM: configuration tool and serial terminal for the data transceiver.
#include <exception>

#include "Startup.h"
#include "gui_session.h"

namespace {

constexpr const char* kHelp =
    "Usage: ORVCOM [Qt options]\n"
    "Configures the data transceiver over a serial port (channel, serial settings, model and\n"
    "version) and is a serial data terminal with an error-rate test.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Ports COM1 to COM8 come from the map directory ($SERIALCOMM_DIR, else\n"
    "$XDG_RUNTIME_DIR/serialcomm) and the serial devices in sysfs. ORVCOM needs a graphical\n"
    "session (DISPLAY or WAYLAND_DISPLAY); radioctl reads and writes the radio on the command\n"
    "line.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace orvcom;
  // Decided before Qt is touched, so that it works without a display.
  const serialcomm::GuiProgramInfo info{"ORVCOM", RADIOTOOLS_VERSION, kHelp};
  // A negative code means carry on; zero or more is the exit status and ends the program before
  // any Qt object exists.
  if (int code = serialcomm::HandleGuiStart(argc, argv, info); code >= 0) return code;
  // The application object must exist before CreateForms(), since widgets cannot be made without
  // it.
  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ORVCOM"));
  // An exception from either call leaves the try block, so the event loop is not entered again: a
  // message is shown and main() still returns 0. Anything not derived from std::exception carries
  // no text, hence the empty string.
  try {
    CreateForms();
    QApplication::exec();
  } catch (const std::exception& e) {
    ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowException(QString());
  }
  return 0;
}
