#include <QApplication>

#include "main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Ties the window to its desktop entry (its icon and name on Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral("wadtexts"));
  TForm1 form;
  form.show();
  form.startWith(QCoreApplication::arguments());
  return app.exec();
}
