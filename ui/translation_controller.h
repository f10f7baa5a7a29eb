// The translation view: "Translation..." reads a PO or CSV file for the
// archive shown (on a thread, as --apply reads it), the text list shows each
// text's translation and state, the state filter narrows the text filter, the
// entry and subfile lists count problems, "Write translated archive..." writes
// the new archive as --apply does, and a file changed on disk is offered to be
// read again.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "code_page.h"
#include "dialogs.h"
#include "list_models.h"
#include "release_job.h"
#include "translation_job.h"
#include "translation_model.h"
#include "write_archive_job.h"

class QComboBox;
class QFileSystemWatcher;
class QMenu;
class QPushButton;
class QTimer;
class QWidget;

namespace wadui {

class TranslationController : public QObject {
  Q_OBJECT

 public:
  // Asks through `dialogs`, over `window`; both, and `texts`, must outlive it.
  TranslationController(Dialogs* dialogs, QWidget* window, TextListModel* texts);
  ~TranslationController() override;

  // The controls, children of the window, named as their object names.
  QPushButton* b_translation;  // "Translation...", its menu opens and closes one
  QComboBox* cb_state;         // which states the text list shows
  QPushButton* b_write;        // "Write translated archive..."
  // Puts the controls in `row`, below the text list.
  void placeControls(const QRect& row);
  // lb_list's model: the texts with their translations and states.
  TranslationRowsModel* rows() const { return rows_; }

  // Reads the translation at `path` for the archive at `archive` (as
  // scanned); `page` spells it when the file names no code page. Whatever
  // was open before stays until it has been read.
  void open(const QString& path, const QString& archive, const wad::text::CodePage& page);
  // Back to the window without a translation (and a read or write under way
  // stopped).
  void close();
  bool isOpen() const { return loaded_ != nullptr; }
  bool isReading() const { return job_ != nullptr; }
  bool isWriting() const { return writeJob_ != nullptr; }
  // Jobs let go (a read or write stopped, a release) that have not yet ended.
  size_t jobsEnding() const { return ending_.size(); }
  const std::shared_ptr<const LoadedTranslation>& translation() const { return loaded_; }

  // The text list now shows subfile `subfile` of entry `entry` (0: nothing).
  void showSubfile(int entry, int subfile);
  // True when the state filter hides some texts.
  bool filtersStates() const;
  // The texts of the subfile shown that the state filter lets through (null: all).
  std::shared_ptr<const RowNumbers> shownStates() const;
  // Problems of an entry, or of one of its subfiles.
  int problems(int entry) const;
  int problems(int entry, int subfile) const;

  // "Write translated archive...": asks for the file, shows the plan's totals,
  // then writes beside the window.
  void writeArchive();
  void cancelWrite();
  // The file watched changed: offers to read it again (tests call it).
  void fileChanged();

 signals:
  // "Open a PO or CSV file..." chose `path`: the window opens it for the
  // archive shown.
  void fileChosen(const QString& path);
  // For the status line.
  void note(const QString& text);
  // The rows the state filter lets through have changed.
  void stateFilterChanged();
  // The per-row problem counts have changed.
  void countsChanged();
  void readEnded();
  void writeStarted();
  void writeProgressed(int permille);
  void writeEnded();
  // "Open it" after a write.
  void openArchive(const QString& path);

 private:
  void finishRead();
  void finishWrite();
  void updateControls();
  QString summary() const;
  void watch(const QString& path);
  // Frees what the window no longer needs (a translation, a write's
  // warnings) beside the window.
  void release(std::shared_ptr<const void> unused);
  // A read or write no longer wanted: asked to stop, it ends on its thread and
  // is heard no more; the window does not wait for it.
  void letGo(std::unique_ptr<BackgroundJob> job);
  // Keeps `job` (started) until it has ended.
  void keepUntilEnded(std::unique_ptr<BackgroundJob> job);

  Dialogs* dialogs_;
  QWidget* window_;
  TextListModel* texts_;
  TranslationRowsModel* rows_;
  QMenu* menu_;
  QFileSystemWatcher* watcher_;
  QTimer* changeDelay_;
  bool asking_ = false;
  std::shared_ptr<const LoadedTranslation> loaded_;
  std::map<int, int> entryProblems_;
  int entry_ = 0, subfile_ = 0;
  struct Request {
    QString path, archive;
    std::optional<wad::text::CodePage> page;
  } request_;
  std::unique_ptr<TranslationJob> job_;
  std::unique_ptr<WriteArchiveJob> writeJob_;
  std::vector<std::unique_ptr<BackgroundJob>> ending_;  // until each ends
};

}  // namespace wadui
