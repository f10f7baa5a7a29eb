// The modal dialogs of the window, behind one small interface so that tests
// can answer them without a dialog ever blocking.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QCheckBox;
class QWidget;

namespace wadui {

// What the save-file dialog gives: the full path and the position of the
// chosen filter among those offered.
struct SaveChoice {
  QString path;
  int filter = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal message box with an OK button; returns when it is closed.
  // `detail` (none when empty) is shown below `text`: why it happened.
  virtual void showMessage(QWidget* parent, const QString& caption, const QString& text,
                           const QString& detail) = 0;
  // A modal error box with an OK button; returns when it is closed.
  virtual void showError(QWidget* parent, const QString& caption, const QString& text,
                         const QString& detail) = 0;
  // A modal question with Yes and No (the default); true for Yes.
  virtual bool ask(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The open-file dialog, started in `folder` with `fileName` filled in,
  // offering `filters` (none when empty; the first chosen). The full path of
  // the chosen file, or nothing when the user cancels.
  virtual std::optional<QString> chooseFile(QWidget* parent, const QString& folder,
                                            const QString& fileName,
                                            const QStringList& filters) = 0;
  // The save-file dialog, started at `path`, offering `filters` (one file form
  // each, "PO template (*.pot)"; the first chosen). The file and the filter
  // chosen, or nothing when the user cancels.
  virtual std::optional<SaveChoice> chooseSaveFile(QWidget* parent, const QString& path,
                                                   const QStringList& filters) = 0;
  // Before a translated archive is written: the plan's totals and "Let
  // subfiles grow", checked as `grow` at first. Whether subfiles may grow, or
  // nothing when cancelled (the base: cancelled).
  virtual std::optional<bool> confirmWrite(QWidget* parent, const QString& totals, bool grow);
  // An error box with `reasons` in a text that can be selected and copied.
  virtual void showReasons(QWidget* parent, const QString& caption, const QString& text,
                           const QStringList& reasons);
};

// The dialog confirmWrite shows: the plan's totals, "Let subfiles grow"
// (checked as `grow` at first), "Write" and "Cancel".
class WriteDialog : public QDialog {
 public:
  WriteDialog(QWidget* parent, const QString& totals, bool grow);
  bool grow() const;

 private:
  QCheckBox* grow_;
};

// The real dialogs.
class QtDialogs : public Dialogs {
 public:
  void showMessage(QWidget* parent, const QString& caption, const QString& text,
                   const QString& detail) override;
  void showError(QWidget* parent, const QString& caption, const QString& text,
                 const QString& detail) override;
  bool ask(QWidget* parent, const QString& caption, const QString& text) override;
  std::optional<QString> chooseFile(QWidget* parent, const QString& folder, const QString& fileName,
                                    const QStringList& filters) override;
  std::optional<SaveChoice> chooseSaveFile(QWidget* parent, const QString& path,
                                           const QStringList& filters) override;
  std::optional<bool> confirmWrite(QWidget* parent, const QString& totals, bool grow) override;
  void showReasons(QWidget* parent, const QString& caption, const QString& text,
                   const QStringList& reasons) override;
};

// For programs that drive the window without a person: messages go to standard
// error instead of a box, so a failed scan cannot wait for a click; questions
// are answered No and the file dialogs are always cancelled.
class PrintedDialogs : public Dialogs {
 public:
  void showMessage(QWidget* parent, const QString& caption, const QString& text,
                   const QString& detail) override;
  void showError(QWidget* parent, const QString& caption, const QString& text,
                 const QString& detail) override;
  bool ask(QWidget* parent, const QString& caption, const QString& text) override;
  std::optional<QString> chooseFile(QWidget* parent, const QString& folder, const QString& fileName,
                                    const QStringList& filters) override;
  std::optional<SaveChoice> chooseSaveFile(QWidget* parent, const QString& path,
                                           const QStringList& filters) override;
  bool failed = false;
};

}  // namespace wadui
