// Run by the high-DPI test as a child process, once per QT_SCALE_FACTOR (Qt
// reads it only when the application is created): shows the window and
// prints its device pixel ratio, then the logical geometry of the window and
// of every control, one line each.

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "FormMain.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  TFormMain Form;
  Form.show();
  QCoreApplication::processEvents();
  std::printf("ratio %g\n", Form.devicePixelRatioF());
  std::printf("%s size %d %d font %d\n", qPrintable(Form.objectName()), Form.width(), Form.height(),
              Form.font().pixelSize());
  for (const QWidget* Control : Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QRect Bounds = Control->geometry();
    std::printf("%s geometry %d %d %d %d font %d\n", qPrintable(Control->objectName()), Bounds.x(), Bounds.y(),
                Bounds.width(), Bounds.height(), Control->font().pixelSize());
  }
  return 0;
}
