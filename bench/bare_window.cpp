// The anchor of the start-up and memory figures: a bare Qt 6 Widgets window.
// --cjk puts a line of Chinese into the editor (the cost of the CJK font that
// both programs need); --grab FILE saves a picture of the whole screen instead
// (for checking what the bench clicks under Xvfb).
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && QString::fromLatin1(argv[1]) == QLatin1String("--grab")) {
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  }
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("bench bare window"));
  auto* edit = new QPlainTextEdit(&window);
  if (argc == 2 && QString::fromLatin1(argv[1]) == QLatin1String("--cjk"))
    edit->setPlainText(QStringLiteral("数传电台配置软件"));
  window.setCentralWidget(edit);
  window.resize(640, 480);
  window.show();
  return QApplication::exec();
}
