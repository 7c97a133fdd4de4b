// Where radiocfg's open button sits inside its window, laid out as the
// program lays it out on this display: prints "Button1 X Y".
#include <QApplication>
#include <cstdio>

#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  QApplication::processEvents();
  auto* button = form.findChild<QWidget*>(QStringLiteral("Button1"));
  if (!button) return 1;
  const QPoint p = button->mapTo(&form, button->rect().center());
  std::printf("Button1 %d %d\n", p.x(), p.y());
  return 0;
}
