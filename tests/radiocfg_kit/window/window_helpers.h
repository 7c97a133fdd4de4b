// Shared bits of the main-window tests: a window whose message boxes are
// recorded instead of shown, key presses, bounded event-loop spinning.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Unit1.h"

namespace windowtest {

// Opens nothing: every port is missing.
class NoPortOpener : public serialcomm::PortOpener {
 public:
  // Fails each time with error 2; err may be null when the caller wants no reason.
  std::unique_ptr<serialcomm::SerialLine> Open(int, serialcomm::SerialError* err) override {
    if (err) *err = {2, "No such file or directory"};
    return nullptr;
  }
};

inline serialcomm::PortEntry Port(int n, const std::string& path, const std::string& desc = {}) {
  serialcomm::PortEntry e;
  e.number = n;
  e.devicePath = path;
  e.description = desc;
  return e;
}

// The hook holds this recorder's address, so the recorder must stay in place and outlive the
// form's last message.
struct Recorder {
  std::vector<TForm1::MessageBoxCall> calls;
  void Attach(TForm1& form) {
    form.SetMessageHook([this](const TForm1::MessageBoxCall& c) { calls.push_back(c); });
  }
};

inline void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

inline void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    int key = c.unicode();
    // Qt's key codes for letters are those of the capitals: 'a' is sent as key 0x41 while its text
    // stays 'a'.
    if (c.isLetter()) key = c.toUpper().unicode();
    Key(w, key, QString(c));
  }
}

// Runs the event loop until cond() or timeoutMs.
inline bool SpinUntil(const std::function<bool()>& cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  // cond() is tested before the time, so a condition that already holds returns true without
  // running any events. A condition that is never true makes this a plain wait with the event loop
  // running, which the tests use to let things settle.
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

inline QString ScreenshotDir() {
  QString base = qEnvironmentVariable("TEST_BINARY_DIR");
  if (base.isEmpty()) base = QDir::currentPath();
  // mkpath() also succeeds when the directory is already there.
  QDir().mkpath(base + "/screenshots");
  return base + "/screenshots";
}

}  // namespace windowtest
