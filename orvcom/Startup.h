// The six windows of the program, created once in a fixed order, and the
// application object that reports what a handler throws.
#pragma once

#include <QApplication>
#include <QString>

namespace orvcom {

// Creates Form2, Form1 (hidden), Serial_Form, Form_Progress, AboutBox and
// FormTest, in this order, into their global pointers, and installs the
// command layer's view over them unless one is installed. Only Form2 is shown;
// the controls of Form1, Serial_Form, AboutBox and FormTest are made at their
// first need.
void CreateForms();
// Deletes them again in reverse order, clears the pointers and uninstalls
// their view (tests).
void DestroyForms();

// The standard exception box: the message, or an empty one for a failure
// that carried no exception object.
void ShowException(const QString& message);

// An exception that leaves a handler or a timer tick is shown in the
// standard exception box; the program then goes on with the next event.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace orvcom
