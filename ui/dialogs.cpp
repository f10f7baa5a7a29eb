#include "dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace wadui {

void QtDialogs::showMessage(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

void QtDialogs::showError(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

std::optional<QString> QtDialogs::chooseFile(QWidget* parent, const QString& folder,
                                             const QString& fileName) {
  // No file-type filter; a name that does not exist may be typed, as the scan
  // itself tells whether it can be opened.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDirectory(folder);
  dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath());
}

}  // namespace wadui
