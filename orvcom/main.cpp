// ORVCOM: configuration tool and serial terminal for the data transceiver.
#include <exception>

#include "Startup.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ORVCOM"));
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
