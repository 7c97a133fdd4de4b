// ORVCOM: configuration tool and serial terminal for the data transceiver.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "Startup.h"

namespace {

void ShowException(const QString& text) {
  QMessageBox::critical(nullptr, QStringLiteral("ORVCOM"), text);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVCOM"));
    try {
      CreateForms();
      QApplication::exec();
    } catch (const std::exception& e) {
      ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      ShowException(QString());
    }
  } catch (...) {
    // Without an application object no box can be shown.
  }
  return 0;
}
