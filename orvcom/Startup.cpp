/*
 * Creates and deletes the program's windows together with the view that the command layer reaches
 * them through, and turns exceptions that escape event handling into a message box.
 */
#include "Startup.h"

#include <QMessageBox>
#include <exception>

#include "Language.h"
#include "Progressdisp.h"
#include "Qm_srdo.h"
#include "QmcmdFormView.h"
#include "Serialopen.h"
#include "Test.h"
#include "about.h"

namespace orvcom {

void CreateForms() {
  Form2 = new TForm2;
  Form1 = new TForm1(nullptr, TForm1::LaterControls{});
  Serial_Form = new TSerial_Form(nullptr, TSerial_Form::LaterControls{});
  Form_Progress = new TForm_Progress;
  AboutBox = new TAboutBox(nullptr, TAboutBox::LaterControls{});
  FormTest = new TFormTest(nullptr, TFormTest::LaterControls{});
  // The command layer reaches these windows through their view; a test may
  // have installed its own before.
  if (!InstalledQmcmdView()) SetQmcmdView(&FormQmcmdView());
  Form2->show();
}

void DestroyForms() {
  // Goes first, because the view reaches the windows deleted below. A view that someone else
  // installed stays.
  if (InstalledQmcmdView() == &FormQmcmdView()) SetQmcmdView(nullptr);
  delete FormTest.Shell();
  FormTest = nullptr;
  delete AboutBox.Shell();
  AboutBox = nullptr;
  delete Form_Progress;
  Form_Progress = nullptr;
  delete Serial_Form.Shell();
  Serial_Form = nullptr;
  delete Form1.Shell();
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
}

void ShowException(const QString& message) {
  QMessageBox::critical(nullptr, QApplication::applicationName(), message);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Qt does not support exceptions passing through its event loop, so they are caught around each
  // single event. The event then counts as not handled, and the loop goes on.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowException(QString());
  }
  return false;
}

}  // namespace orvcom
