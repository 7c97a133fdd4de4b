/*
 * Runs the main form against one pty: OpenPort puts the slave side into the program's global port,
 * and the test plays the far end on the master. Ticks are direct calls of the form's timer
 * handlers, so a test decides how many it adds. OpenPort must come before Arrive and ClosePort,
 * which use PortHandle unchecked.
 */
#include "terminal_fixture.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <chrono>
#include <thread>

#include "Language.h"
#include "TermText.h"
#include "posix_serial_port.h"

using namespace orvcom;

namespace orvtest {

void TypeInto(QWidget* w, const QString& text) {
  w->setFocus();
  for (QChar c : text) {
    const bool br = c == QChar('\n');
    // Qt's key codes for A to Z are those of the capitals, so 'a' is sent as 0x41, Qt::Key_A.
    // Characters other than letters, digits and the line break carry key 0 and are known by their
    // text alone.
    const int key = br ? Qt::Key_Return : (c.isLetterOrNumber() ? c.toUpper().unicode() : 0);
    const QString t = br ? QStringLiteral("\r") : QString(c);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

void TerminalWindow::SetUp() {
  ResetQmcmdState();
  LanguageFlag = 0;
  view.showProgress = false;
  SetQmcmdView(&view);
  form = new TForm1;
  Form1 = form;
  form->show();
  QApplication::processEvents();
  ASSERT_TRUE(pty.ok());
}

// Form1 is cleared before the delete, so code that runs during destruction finds no form instead
// of a half-destroyed one.
void TerminalWindow::TearDown() {
  SetQmcmdView(nullptr);
  ResetQmcmdState();
  Form1 = nullptr;
  delete form;
  LanguageFlag = 0;
}

void TerminalWindow::OpenPort() {
  auto port = std::make_unique<serialcomm::PosixSerialPort>();
  serialcomm::SerialError err;
  ASSERT_TRUE(port->Open(pty.slavePath(), &err)) << err.text;
  PortHandle = std::move(port);
  PortNumber = 1;
  BaudIndex = 1;
}

void TerminalWindow::ClosePort() {
  PortHandle->Close();
  PortHandle.reset();
  PortNumber = 0;
}

// Polls up to 500 times, 2 ms apart, for the waiting count to rise by the bytes sent. Bytes
// already queued are allowed for: with 3 waiting and 4 sent it waits for 7. Nothing may read the
// port meanwhile, or the count falls short.
void TerminalWindow::Arrive(const std::string& bytes) {
  const std::size_t before = PortHandle->Status().waiting;
  ASSERT_TRUE(pty.WriteMaster(testsupport::Bytes(bytes.begin(), bytes.end())));
  for (int i = 0; i < 500; ++i) {
    if (PortHandle->Status().waiting >= before + bytes.size()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  FAIL() << "the bytes did not arrive";
}

std::string TerminalWindow::Drain(int timeoutMs) {
  const testsupport::Bytes b = pty.DrainMaster(timeoutMs);
  return std::string(b.begin(), b.end());
}

void TerminalWindow::RecTicks(int n) {
  for (int i = 0; i < n; ++i) form->Timer_RecDataTimer();
}

void TerminalWindow::TrttTicks(int n) {
  for (int i = 0; i < n; ++i) form->Timer_TrttDataTimer();
}

void TerminalWindow::TypeSendText(const QString& text) {
  TypeInto(form->Memo_Trtt, text);
}

std::string TerminalWindow::Gbk(const char* utf8) {
  return termtext::ToLine(QString::fromUtf8(utf8));
}

}  // namespace orvtest
