#include "dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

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

std::optional<SaveChoice> QtDialogs::chooseSaveFile(QWidget* parent, const QString& path,
                                                    const QStringList& filters) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  // A name typed without a suffix gets the chosen filter's ("*.pot" gives "pot").
  const auto suffixFor = [](const QString& filter) {
    const int star = filter.indexOf(QLatin1String("*."));
    return star < 0 ? QString() : filter.mid(star + 2).section(QRegularExpression("[ )]"), 0, 0);
  };
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&](const QString& filter) { dialog.setDefaultSuffix(suffixFor(filter)); });
  if (!filters.isEmpty()) dialog.setDefaultSuffix(suffixFor(filters.first()));
  dialog.selectFile(path);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return SaveChoice{QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath()),
                    int(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
}

void PrintedDialogs::showMessage(QWidget*, const QString&, const QString& text) {
  std::fprintf(stderr, "scan: %s\n", text.toLocal8Bit().constData());
  failed = true;
}

void PrintedDialogs::showError(QWidget* parent, const QString& caption, const QString& text) {
  showMessage(parent, caption, text);
}

std::optional<QString> PrintedDialogs::chooseFile(QWidget*, const QString&, const QString&) {
  return std::nullopt;
}

std::optional<SaveChoice> PrintedDialogs::chooseSaveFile(QWidget*, const QString&,
                                                         const QStringList&) {
  return std::nullopt;
}

}  // namespace wadui
