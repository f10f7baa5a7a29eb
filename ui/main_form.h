// The program's one window: the archive's path, "Scan!", and the three lists
// that browse what the scan found (entries, their subfiles, a subfile's texts).
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "dialogs.h"
#include "export_controller.h"
#include "filter_controller.h"
#include "find_panel.h"
#include "list_box.h"
#include "list_models.h"
#include "old_texts_header.h"
#include "scan_job.h"
#include "scan_results.h"
#include "splitter_handle.h"
#include "status_line.h"
#include "translation_controller.h"
#include "wad_scanner.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
namespace wadui {
struct WindowLayout;
}

// The scan runs on a thread of its own (ScanJob): the window keeps answering,
// lists the entries as they come, shows a progress bar and Stop after 200 ms,
// and Esc or Stop cancel the scan. While a scan runs, lb_wad's rows are the
// new scan's; choosing one shows its subfiles once its search is over (the
// job hands over each entry's finished record), never the results of the scan
// before nor the half-built ones. The finished results replace results() when
// the scan ends, however it ends (cancelled included), unless the file could
// not be opened.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` answers the window's modal dialogs; null means the real ones.
  // It must outlive the window.
  explicit TForm1(wadui::Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, named as their object names.
  QLineEdit* e_wad;
  QPushButton* b_wad;
  wadui::ListBox* lb_wad;
  QPushButton* b_scan;
  wadui::ListBox* lb_sub;
  wadui::ListBox* lb_list;
  QCheckBox* c_texts;
  QPushButton* b_about;  // "?" (F1): the version, the licence and how to use the window
  // Along the bottom edge, one message at a time: what the last scan found (or
  // how far it got, or why it failed), the latest export, or which archive,
  // entry and subfile the texts in lb_list come from and how many there are.
  wadui::StatusLine* statusLine;
  QLabel* l_status;  // statusLine's message (the full line in its tooltip)
  // In the status line's place while a scan runs, after its first 200 ms.
  QProgressBar* p_progress;
  QPushButton* b_stop;
  // Above lb_list while its texts are an earlier scan's (its rows greyed).
  wadui::OldTextsHeader* l_oldTexts;
  // Between the left lists and lb_list: widens the left lists.
  wadui::SplitterHandle* splitter;
  // Shows only the texts of lb_list that hold what is typed in any of their
  // forms (as the find does), in any letter case (Ctrl+F reaches it, Esc
  // clears it); b_regex makes it a regular expression, b_case matches the
  // letter case. A bad expression turns the box red and says why in its
  // tooltip; the rows stay as they were. A subfile of many texts is filtered
  // on a thread of its own (FilterController): its rows stay as they were
  // until the filter's rows arrive; a keystroke or another subfile cancels a
  // filter still running (a new scan leaves lb_list's texts, and their filter,
  // be).
  QLineEdit* e_filter;
  // The code page the bodies are decoded from (windows-1251 at start): every
  // page that games use and this build decodes exactly. Choosing another
  // redraws the shown bodies at once; the escaped form never changes.
  QComboBox* cb_codePage;
  QToolButton* b_regex;
  QToolButton* b_case;
  // "Export..." (Ctrl+E): its menu writes the chosen subfile, the chosen entry,
  // the whole archive or, while a filter is on, the texts shown to a PO
  // template or a CSV file, chosen in a save dialog. Exporting what a stopped
  // scan never reached asks first. The
  // file is written beside the window (a progress bar after 200 ms; Esc or
  // Stop cancel) and whole or not at all; a failure names the file and why.
  // Enabled once a scan has opened its file, while no scan or export runs.
  QPushButton* b_export;
  QMenu* m_export;
  // "Find...": opens findPanel (also Ctrl+Shift+F), which finds in every text
  // of the archive; choosing a result shows it in the three lists.
  QPushButton* b_find;
  wadui::FindPanel* findPanel;

  // The handlers; the controls run them when the user acts.
  void b_wadClick();
  void b_scanClick();
  void lb_wadClick();
  void lb_subClick();
  void c_textsClick();
  void b_aboutClick();
  void e_filterChange();
  void b_findClick();
  // Chooses entry `entry` in lb_wad, its subfile `subfile` in lb_sub and text
  // `text` in lb_list, clearing the filter when it hides the text. False when
  // lb_wad does not list that entry (with its subfile and text) now.
  bool showText(int entry, int subfile, int text);
  using ExportScope = wadui::ExportScope;
  void exportTexts(ExportScope scope);
  // Ctrl+A in lb_list: selects every text shown. Ctrl+C copies the selected
  // ones, a line each.
  void selectAllTexts();
  void copySelectedTexts();

  // Start-up with the program's arguments (the program's name first): an
  // archive path after it is put into e_wad and scanned as soon as the event
  // loop runs, so that the window is on screen while the scan lists its
  // entries. Further arguments are ignored; with none, nothing happens.
  void startWith(const QStringList& arguments);

  // Decodes the texts' bodies from the code page called `name` (a Qt decoder
  // name) and shows it in cb_codePage. When it cannot be decoded exactly, shows
  // why in an error box and returns false; the page in use stays, and without
  // one c_texts is disabled.
  bool setCodePage(const QString& name);
  // The same with the character table of the table file at `path`, shown in
  // cb_codePage by the file's name; the older dialect's warnings in a box.
  bool setTableFile(const QString& path);

  // The texts shown in lb_list: row k of lb_list is text k. The table is shared
  // with the scan that found it and never changes, so a new scan leaves it (and
  // lb_list) as it is until the user chooses an entry. Never null.
  const wad::SharedTextTable& currentTexts() const { return texts_->table(); }
  // The last finished scan's results, shared with the find and the export and
  // never changed; a new scan's replace them when it ends.
  const wad::ScanResults& results() const { return *results_; }

  // The translation view: "Translation...", the state filter and "Write
  // translated archive...", and the translation beside each text.
  wadui::TranslationController* translationView() const { return translation_; }
  // Reads the translation file at `path` for the archive shown.
  void openTranslation(const QString& path);

  bool isScanning() const { return scanJob_ != nullptr; }
  bool isExporting() const { return export_->isRunning(); }
  // True while a filter runs on its thread (its rows not shown yet).
  bool isFiltering() const { return filter_->isRunning(); }
  // Filters tables of at least `texts` texts on a thread (tests, benchmarks).
  void setFilterOnThreadFrom(size_t texts) { filter_->setOnThreadFrom(texts); }
  // Runs the event loop until the export (if one runs) has ended and been shown.
  void waitForExport();
  // Runs the event loop until the scan (if one runs) has ended and been shown.
  void waitForScan();
  // Opens archives from now on (tests, benchmarks); null: the file system.
  void setArchiveOpener(wadui::ArchiveOpener open) { opener_ = std::move(open); }

 signals:
  void scanEnded();
  void exportEnded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Puts every control where `layout` says: at the start and on each resize.
  void placeControls(const wadui::WindowLayout& layout);
  void connectTranslationView();
  // Decodes the bodies from `encoding`, shown in cb_codePage as `shown`; with
  // none, cb_codePage shows the one in use again.
  void useEncoding(std::optional<wad::text::Encoding> encoding, const QString& shown);
  // "Table file..." chosen in cb_codePage: asks for a table file.
  void chooseTableFile();

  // What the running scan tells.
  void scanOpenedFile();
  void scanListedEntry(int entryNumber);
  void scanSearchedEntry(int entryNumber, std::shared_ptr<const wad::EntryRecord> record);
  void scanProgressed(qint64 bytesDone, qint64 bytesTotal);
  // Takes the scan's results and shows how it ended; `quietly` when a new scan
  // replaces it (no message then).
  void finishScan(bool quietly);
  void showProgress(bool show);

  // What `scope` means now (the entry and subfile chosen in lb_wad and lb_sub);
  // nothing when there is nothing to export or an export cannot start.
  std::optional<wad::exporting::Selection> exportSelection(ExportScope scope) const;
  void updateExportActions();
  void finishExport(const QString& note, const QString& error);
  // The record behind row `row` of lb_wad: null for a start row, no row, or an
  // entry still being searched.
  const wad::EntryRecord* entryRecordAt(int row) const;

  void escapePressed();
  // Greys lb_list's texts and names where they came from, until an entry is
  // chosen: a new scan lists other entries, or could not open its file.
  void markTextsOld();
  void clearOldTexts();
  // The layout for the window's size now and the splitter's place.
  wadui::WindowLayout currentLayout() const;
  void moveSplitter(int dx);
  // Labels row `row` of lb_wad with its entry's subfile and text counts.
  void showEntryCounts(int row);
  // Shows the text chosen in lb_list again after its rows were replaced, if
  // it is among them.
  void reselectChosenText();

  // What lb_list shows: the archive of the scan it came from and the subfile.
  struct ShownSubfile {
    QString archive;  // the path as scanned
    int entry = 0;    // 0: nothing chosen yet
    int subfile = 0;
    bool hasTextTable = false;
  };
  QString shownTextsDescription() const;
  // Shows the description of lb_list's texts, then `note` (the latest event).
  void updateStatus();

  std::unique_ptr<wadui::Dialogs> ownDialogs_;
  wadui::Dialogs* dialogs_;
  std::shared_ptr<const wad::ScanResults> results_ = std::make_shared<const wad::ScanResults>();
  // lb_wad's entries and, once searched, their records; the path they came from.
  struct ListedEntry {
    int number;
    std::shared_ptr<const wad::EntryRecord> record;
  };
  std::vector<ListedEntry> listed_;
  QString listedPath_;

  std::unique_ptr<wadui::ScanJob> scanJob_;  // replacing it drops its notices
  bool scanOpenedShown_ = false;
  QString scanPath_;
  wadui::ArchiveOpener opener_;
  QTimer* progressDelay_;
  ShownSubfile shown_;
  QString statusNote_;  // the latest event; it stands until the user chooses other texts
  QElapsedTimer scanClock_;
  int listsWider_ = 0;   // the splitter's
  int chosenText_ = -1;  // the index of the text last chosen in lb_list, shown or not
  QString tablePath_;    // of the table file in use, if one is

  wadui::RowListModel* entries_;
  wadui::RowListModel* subfiles_;
  wadui::TextListModel* texts_;
  wadui::FilterController* filter_;  // of texts_
  wadui::ExportController* export_;
  wadui::TranslationController* translation_;
  wadui::ProblemCountModel* entryProblems_;
  wadui::ProblemCountModel* subfileProblems_;
  QAction* copyAction_;
  QAction* exportShown_;  // "The texts shown...", while a filter is on
};
