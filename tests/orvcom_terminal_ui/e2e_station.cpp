// orvcom_e2e_station: one ORVCOM station of the end-to-end tests, run as its
// own process: the program's windows, driven by a script of user actions from
// the environment (ORVTERM_STATION_SCRIPT), reporting what it shows on stdout.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "Language.h"
#include "Qm_srdo.h"
#include "Serialopen.h"
#include "Startup.h"
#include "terminal_fixture.h"

using namespace orvcom;

namespace orvtest {
namespace {

// "Form1.Memo_Rec": a control by window and name.
QWidget* Find(const QString& path) {
  // Splits at the first dot. A path without a dot, such as "Form1", gives the window itself, and a
  // window or control that is not there gives null.
  const QString window = path.section('.', 0, 0);
  const QString name = path.section('.', 1);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() != window) continue;
    if (name.isEmpty()) return top;
    if (auto* w = top->findChild<QWidget*>(name)) return w;
  }
  return nullptr;
}

QString TextOf(QWidget* w) {
  // A control that is missing is reported as such, so a dump goes on. A kind of widget not listed
  // here gives an empty text.
  if (w == nullptr) return QStringLiteral("<none>");
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

// Runs the event loop for the given time, so timers, port ticks and painting go on while the
// script waits. The short sleep keeps the loop from using a whole processor.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// Sends the mouse events straight to the middle of the widget, which must not be null. sendEvent
// returns after the handlers have run, so a slot that blocks makes this call last as long.
void Click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // The left button caused the event but is no longer down, hence NoButton as the state.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
  QApplication::processEvents();
}

// The script is split at line ends, so a line break inside typed text has to travel as a backslash
// and an n.
QString Unescape(QString s) {
  return s.replace("\\n", "\n");
}

void Say(const char* kind, const QString& what, const QString& value) {
  // The value goes out as hex of its UTF-8, so blanks and line breaks in it cannot break the line
  // apart: "OK" becomes 4f4b.
  std::printf("%s %s %s\n", kind, what.toUtf8().constData(), value.toUtf8().toHex().constData());
  // Output to a pipe is held back in a buffer. Flushing lets the reader see a line at once and
  // keeps it if the process is killed.
  std::fflush(stdout);
}

int RunStation(const QString& script) {
  const QString sync = qEnvironmentVariable("ORVTERM_SYNC_DIR");

  // Message boxes are reported and closed, as a user reads and confirms them.
  QTimer boxes;
  // A message box shown from a click runs its own event loop, in which this timer still fires.
  // Without it the click would never return and the script would hang.
  QObject::connect(&boxes, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Say("MESSAGE", box->windowTitle().isEmpty() ? "-" : box->windowTitle(), box->text());
      box->accept();
    }
  });
  boxes.start(50);

  CreateForms();
  Pump(100);
  qint64 lastClickMs = 0;
  for (const QString& raw : script.split('\n', Qt::SkipEmptyParts)) {
    const QString cmd = raw.section(' ', 0, 0);
    const QString arg = raw.section(' ', 1, 1);
    // Everything from the third field on, blanks included: "type Form1.Memo_Trtt 55 aa" gives "55
    // aa". A trailing blank counts as well, which matters to waittext for hex.
    const QString rest = Unescape(raw.section(' ', 2));
    if (cmd == "lang") {
      Click(arg == "en" ? static_cast<QWidget*>(Form2->Radio_English)
                        : static_cast<QWidget*>(Form2->Radio_Chinese));
      Click(Form2->BitBtn1);
    } else if (cmd == "service") {
      Click(Form1->Panel10);
      Click(Form1->Panel11);
    } else if (cmd == "open") {
      Click(Form1->Speed_O);
      // The script counts ports from 1 and the list from 0.
      Serial_Form->Comb_ComNo->setCurrentIndex(arg.toInt() - 1);
      const QString baud = raw.section(' ', 2, 2);
      // The second number is a place in the baud list, not a rate. Left out, it means entry 1.
      Serial_Form->ComboBaudRate->setCurrentIndex(baud.isEmpty() ? 1 : baud.toInt());
      Click(Serial_Form->Button1);
    } else if (cmd == "type") {
      QWidget* w = Find(arg);
      // Selects the old text of a line edit so that typing replaces it. A memo gets no selection.
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
      TypeInto(w, rest);
    } else if (cmd == "click") {
      QElapsedTimer took;
      took.start();
      Click(Find(arg));
      // The time includes the handler's work, and the next dump reports it as clickMs.
      lastClickMs = took.elapsed();
    } else if (cmd == "menu") {  // a menu item of the main window
      if (auto* item = Form1->findChild<QAction*>(arg)) item->trigger();
      Pump(50);
    } else if (cmd == "sleep") {
      Pump(arg.toInt());
    } else if (cmd == "signal") {
      // A signal is an empty file in the directory both stations share. It stays once made, so
      // waiting for it after it was given returns at once.
      QFile f(sync + "/" + arg);
      f.open(QIODevice::WriteOnly);
    } else if (cmd == "waitsignal") {
      // Gives up after 1500 waits of 20 ms, about 30 s, and goes on with the script. The dumps
      // then show what was missing.
      for (int i = 0; i < 1500 && !QFile::exists(sync + "/" + arg); ++i) Pump(20);
    } else if (cmd == "waittext") {  // until a control shows the text, at most 15 s
      QWidget* w = Find(arg);
      for (int i = 0; i < 750 && TextOf(w) != rest; ++i) Pump(20);
    } else if (cmd == "waitrx") {  // until the RX counter shows the number, at most 30 s
      const QString want = QStringLiteral("RX : ") + arg;
      for (int i = 0; i < 1500 && Form1->PanelText(5) != want; ++i) Pump(20);
    } else if (cmd == "shot") {
      // Here the picture's name comes first and the widget's path second.
      SaveScreenshot(Find(rest), arg);
    } else if (cmd == "dump") {
      // The label has to come first: the reader files the STATE lines that follow under it until
      // the next label.
      Say("STATE", "label", arg);
      for (const char* name : {"Form1.Memo_Rec", "Form1.Edit1", "Form1.Edit2", "Form1.Edit3",
                               "Form1.Edit4", "FormTest.EditDis", "FormTest.Memo1"})
        Say("STATE", name, TextOf(Find(name)));
      Say("STATE", "clickMs", QString::number(lastClickMs));
      Say("STATE", "panel4", Form1->PanelText(4));
      Say("STATE", "panel5", Form1->PanelText(5));
    }
  }
  boxes.stop();
  DestroyForms();
  return 0;
}

}  // namespace
}  // namespace orvtest

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString script = qEnvironmentVariable("ORVTERM_STATION_SCRIPT");
  // Without a script there is nothing to drive, so it ends with 2 before a window is made.
  if (script.isEmpty()) {
    std::fprintf(stderr, "orvcom_e2e_station: started by the end-to-end tests only\n");
    return 2;
  }
  return orvtest::RunStation(script);
}
