// Where the controls that the bench clicks in ORVCOM sit inside their
// windows, laid out as the program lays them out on this display: prints
// "BitBtn1 X Y" (language dialog), "Speed_O X Y" (main window) and
// "Serial_Button1 X Y" (port dialog).
#include <QApplication>
#include <cstdio>

#include "Language.h"
#include "Qm_srdo.h"
#include "Serialopen.h"
#include "Startup.h"

using namespace orvcom;

namespace {

void Print(const char* name, QWidget* w) {
  QApplication::processEvents();
  const QPoint p = w->mapTo(w->window(), w->rect().center());
  std::printf("%s %d %d\n", name, p.x(), p.y());
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  CreateForms();
  Print("BitBtn1", Form2->BitBtn1);
  Form2->BitBtn1Click();
  Print("Speed_O", Form1->Speed_O);
  Serial_Form->show();
  Print("Serial_Button1", Serial_Form->Button1);
  return 0;
}
