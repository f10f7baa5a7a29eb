/*
 * Shows the window's modal questions and messages, and turns the way each was closed into a return
 * value. The Qt versions build their dialog on the stack and block in exec(); where a choice is
 * asked for, an empty optional means the user backed out. The printed versions return at once
 * without a dialog. The base class supplies confirmWrite and showReasons, so an implementation
 * that overrides neither refuses a write and sends its reasons through its own showError.
 */
#include "dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace wadui {

namespace {

// Returns nothing, as OK is the box's one button and every way of closing it means the same. An
// empty `detail` adds no text below the message.
void showBox(QMessageBox::Icon icon, QWidget* parent, const QString& caption, const QString& text,
             const QString& detail) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  // Shown at once below the message, not behind a "Show Details..." button.
  box.setInformativeText(detail);
  // Lets the user copy a path or a reason out of the box.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

}  // namespace

void QtDialogs::showMessage(QWidget* parent, const QString& caption, const QString& text,
                            const QString& detail) {
  showBox(QMessageBox::NoIcon, parent, caption, text, detail);
}

void QtDialogs::showError(QWidget* parent, const QString& caption, const QString& text,
                          const QString& detail) {
  showBox(QMessageBox::Critical, parent, caption, text, detail);
}

bool QtDialogs::ask(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Enter then answers No, and so does Escape, so only a deliberate Yes returns true.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::chooseFile(QWidget* parent, const QString& folder,
                                             const QString& fileName, const QStringList& filters) {
  // A name that does not exist may be typed, as the scan itself tells whether
  // it can be opened.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // The folder is set before the name, so that a bare file name is looked up in it.
  dialog.setDirectory(folder);
  dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  // Qt reports paths with forward slashes; on Windows "C:/games/a.dat" becomes "C:\games\a.dat",
  // and elsewhere the path stays as it is.
  return QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath());
}

std::optional<SaveChoice> QtDialogs::chooseSaveFile(QWidget* parent, const QString& path,
                                                    const QStringList& filters) {
  QFileDialog dialog(parent);
  // In this mode Qt itself asks before an existing file is chosen, so callers need no question of
  // their own.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  // A name typed without a suffix gets the chosen filter's ("*.pot" gives "pot").
  const auto suffixFor = [](const QString& filter) {
    // For "PO template (*.pot *.po)" the star is at 13, the rest from 15 is "pot *.po)", and the
    // cut at the first space or bracket leaves "pot". A filter without "*." gives an empty suffix,
    // so nothing is added to the name.
    const int star = filter.indexOf(QLatin1String("*."));
    return star < 0 ? QString() : filter.mid(star + 2).section(QRegularExpression("[ )]"), 0, 0);
  };
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&](const QString& filter) { dialog.setDefaultSuffix(suffixFor(filter)); });
  // filterSelected comes only when the user picks a filter, so the first one's suffix has to be
  // set by hand.
  if (!filters.isEmpty()) dialog.setDefaultSuffix(suffixFor(filters.first()));
  dialog.selectFile(path);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  // indexOf gives -1 when the dialog reports a filter that is not in the list; the position then
  // falls back to 0, the first filter.
  return SaveChoice{QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath()),
                    int(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
}

std::optional<bool> Dialogs::confirmWrite(QWidget*, const QString&, bool) { return std::nullopt; }

// The call is virtual, so the reasons, one per line, end up wherever the derived class puts its
// errors; with PrintedDialogs that also sets `failed`.
void Dialogs::showReasons(QWidget* parent, const QString& caption, const QString& text,
                          const QStringList& reasons) {
  showError(parent, caption, text, reasons.join(QLatin1Char('\n')));
}

WriteDialog::WriteDialog(QWidget* parent, const QString& totals, bool grow) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Write translated archive"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(totals, this);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label);
  // The dialog owns the box as its Qt parent, so grow_ stays valid as long as the dialog does and
  // is not deleted here.
  grow_ = new QCheckBox(QStringLiteral("Let subfiles grow"), this);
  grow_->setChecked(grow);
  layout->addWidget(grow_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Only the label changes: the button keeps its accept role, so it still triggers `accepted`
  // below.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Write"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

bool WriteDialog::grow() const { return grow_->isChecked(); }

std::optional<bool> QtDialogs::confirmWrite(QWidget* parent, const QString& totals, bool grow) {
  WriteDialog dialog(parent, totals, grow);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // exec() only hides the dialog when it closes, so the check box can still be read here.
  return dialog.grow();
}

void QtDialogs::showReasons(QWidget* parent, const QString& caption, const QString& text,
                            const QStringList& reasons) {
  QDialog dialog(parent);
  dialog.setWindowTitle(caption);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(text, &dialog));
  // A scrolling plain-text field keeps a long list of reasons within the window, and shows them
  // literally, even where they look like markup.
  auto* list = new QPlainTextEdit(reasons.join(QLatin1Char('\n')), &dialog);
  list->setReadOnly(true);  // selectable and copyable
  list->setAccessibleName(QStringLiteral("Reasons"));
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(640, 320);
  dialog.exec();
}

// Text "cannot open" with detail "no such file" prints "scan: cannot open (no such file)". The
// caption is dropped. `failed` is set for plain messages as well as errors and is not cleared
// here, so it tells whether anything was reported since it was last reset.
void PrintedDialogs::showMessage(QWidget*, const QString&, const QString& text,
                                 const QString& detail) {
  const QString line = detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + ')';
  std::fprintf(stderr, "scan: %s\n", line.toLocal8Bit().constData());
  failed = true;
}

void PrintedDialogs::showError(QWidget* parent, const QString& caption, const QString& text,
                               const QString& detail) {
  showMessage(parent, caption, text, detail);
}

bool PrintedDialogs::ask(QWidget*, const QString&, const QString&) { return false; }

std::optional<QString> PrintedDialogs::chooseFile(QWidget*, const QString&, const QString&,
                                                  const QStringList&) {
  return std::nullopt;
}

// Callers see the same result as a cancelled dialog; ExportController::start, for one, then
// returns false and starts nothing.
std::optional<SaveChoice> PrintedDialogs::chooseSaveFile(QWidget*, const QString&,
                                                         const QStringList&) {
  return std::nullopt;
}

}  // namespace wadui
