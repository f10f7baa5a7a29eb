/*
 * Runs the main window: it builds the controls, starts scans, exports and translations, and shows
 * what they report. A scan job's signals fill listed_ and entries_, and choosing an entry fills
 * subfiles_ from its record. Choosing a subfile hands its table to texts_, the translation and the
 * filter. The click handlers read the lists' current selection, so code that selects a row quietly
 * must call them itself, entry before subfile. Scan, export and translation write share one
 * progress bar, with the scan coming first. finishScan() replaces the records gathered on the way
 * with the final results.
 */
#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "match_toggles.h"
#include "reason_tips.h"
#include "scan_failure.h"
#include "scan_summary.h"
#include "text_forms.h"
#include "text_matcher.h"
#include "version.h"
#include "window_layout.h"

namespace {

constexpr QPoint kWindowPosition(192, 107);
// The last row of the code page chooser.
const QString kTableFileItem = QStringLiteral("Table file...");

const QStringList kStartRows = {QStringLiteral("213"), QStringLiteral("456"),
                                QStringLiteral("49798")};

const QString kFilterTip =
    QStringLiteral("Show only the texts that hold this (Ctrl+F; Esc clears)");

// The local file a drag carries, or an empty string.
QString draggedFile(const QMimeData* mime) {
  // Only the first URL counts, and it must be a local file. A dragged web link or plain text gives
  // an empty string, which the drag handlers take as nothing to accept.
  if (!mime || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
  return QDir::toNativeSeparators(urls.first().toLocalFile());
}

}  // namespace

// Dialogs passed in stay the caller's and must outlive the form's use of them. With none given,
// the form makes and owns a QtDialogs, and the controllers get the same pointer either way.
TForm1::TForm1(wadui::Dialogs* dialogs, QWidget* parent)
    : QWidget(parent),
      ownDialogs_(dialogs ? nullptr : std::make_unique<wadui::QtDialogs>()),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()),
      entries_(new wadui::RowListModel(kStartRows, this)),
      subfiles_(new wadui::RowListModel(kStartRows, this)),
      texts_(new wadui::TextListModel(this)),
      filter_(new wadui::FilterController(texts_, this)),
      export_(new wadui::ExportController(dialogs_, this)),
      translation_(new wadui::TranslationController(dialogs_, this, texts_)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  QFont font(QStringLiteral("Arial"));
  font.setBold(true);
  font.setPixelSize(16);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  e_wad = new QLineEdit(QStringLiteral("G:\\WAD.WAD"), this);
  e_wad->setObjectName(QStringLiteral("e_wad"));
  e_wad->setAcceptDrops(false);  // a dropped file goes to the window, which takes its path
  e_wad->setAccessibleName(QStringLiteral("Archive path"));
  e_wad->setToolTip(QStringLiteral("The archive to scan (Ctrl+O chooses one; F5 scans it)"));

  b_wad = new QPushButton(QStringLiteral("..."), this);
  b_wad->setObjectName(QStringLiteral("b_wad"));

  lb_wad = new wadui::ListBox(this);
  lb_wad->setObjectName(QStringLiteral("lb_wad"));
  // Wraps entries_ and asks the translation for a row's problems through the entry number in
  // listed_. The starting rows have no entry in listed_, so they count 0.
  entryProblems_ = new wadui::ProblemCountModel(
      entries_,
      [this](int row) {
        return row >= 0 && size_t(row) < listed_.size()
                   ? translation_->problems(listed_[size_t(row)].number)
                   : 0;
      },
      this);
  lb_wad->setModel(entryProblems_);
  lb_wad->setAccessibleName(QStringLiteral("Entries"));

  b_scan = new QPushButton(QStringLiteral("Scan!"), this);
  b_scan->setObjectName(QStringLiteral("b_scan"));

  lb_sub = new wadui::ListBox(this);
  lb_sub->setObjectName(QStringLiteral("lb_sub"));
  subfileProblems_ = new wadui::ProblemCountModel(
      subfiles_,
      [this](int row) {
        // The rows of lb_sub belong to the entry selected in lb_wad, so that selection is read at
        // each call. Subfiles count from 1, hence row + 1.
        const int at = lb_wad->selectedRow();
        return at >= 0 && size_t(at) < listed_.size()
                   ? translation_->problems(listed_[size_t(at)].number, row + 1)
                   : 0;
      },
      this);
  lb_sub->setModel(subfileProblems_);
  lb_sub->setAccessibleName(QStringLiteral("Subfiles"));

  lb_list = new wadui::ListBox(this);
  lb_list->setObjectName(QStringLiteral("lb_list"));
  // The view shows the translation's rows, yet the handlers here look its row numbers up in
  // texts_. Row k must therefore be the same text in both models.
  lb_list->setModel(translation_->rows());
  lb_list->setItemDelegate(new wadui::TranslationDelegate(lb_list));
  lb_list->setDragEnabled(true);  // a text can be dragged out, as shown
  lb_list->setDragDropMode(QAbstractItemView::DragOnly);
  lb_list->setAccessibleName(QStringLiteral("Texts"));
  // Ctrl+A selects every text shown, Shift and Ctrl with a click several.
  lb_list->setSelectionMode(QAbstractItemView::ExtendedSelection);

  c_texts = new QCheckBox(QStringLiteral("c_texts"), this);
  c_texts->setObjectName(QStringLiteral("c_texts"));

  b_about = new QPushButton(QStringLiteral("?"), this);
  b_about->setObjectName(QStringLiteral("b_about"));
  b_about->setToolTip(QStringLiteral("About wadtexts and how to use the window (F1)"));

  statusLine = new wadui::StatusLine(this);
  l_status = statusLine->l_status;
  p_progress = statusLine->p_progress;
  b_stop = statusLine->b_stop;
  l_oldTexts = new wadui::OldTextsHeader(this);
  splitter = new wadui::SplitterHandle(this);
  connect(splitter, &wadui::SplitterHandle::moved, this, &TForm1::moveSplitter);
  progressDelay_ = new QTimer(this);
  progressDelay_->setSingleShot(true);
  // A job that ends within 200 ms stops the timer first, so the progress bar does not flash up for
  // short work.
  progressDelay_->setInterval(200);
  connect(progressDelay_, &QTimer::timeout, this, [this] {
    // Asked again when the timer fires, since the job that started it may have ended or given way
    // to another by then.
    showProgress(scanJob_ != nullptr || export_->isRunning() || translation_->isWriting());
  });
  connect(b_stop, &QPushButton::clicked, this, &TForm1::escapePressed);

  cb_codePage = new QComboBox(this);
  cb_codePage->setObjectName(QStringLiteral("cb_codePage"));
  for (const std::string& name : wad::text::supportedCodePageNames())
    cb_codePage->addItem(QString::fromStdString(name));
  cb_codePage->addItem(kTableFileItem);
  cb_codePage->setToolTip(QStringLiteral("The code page or table file of the texts' bodies"));

  e_filter = new QLineEdit(this);
  e_filter->setObjectName(QStringLiteral("e_filter"));
  e_filter->setPlaceholderText(QStringLiteral("Filter"));
  e_filter->setClearButtonEnabled(true);
  e_filter->setToolTip(kFilterTip);

  e_filter->setAccessibleName(QStringLiteral("Filter"));
  b_regex = wadui::makeRegexToggle(this, QStringLiteral("b_regex"), QStringLiteral("filter"));
  b_case = wadui::makeCaseToggle(this, QStringLiteral("b_case"), QStringLiteral("filter"));

  b_export = new QPushButton(QStringLiteral("Export..."), this);
  b_export->setObjectName(QStringLiteral("b_export"));
  b_export->setToolTip(QStringLiteral("Write the texts to a PO template or a CSV file (Ctrl+E)"));
  m_export = new QMenu(b_export);
  m_export->setObjectName(QStringLiteral("m_export"));
  const auto addExport = [this](const QString& text, ExportScope scope) {
    connect(m_export->addAction(text), &QAction::triggered, this,
            [this, scope] { exportTexts(scope); });
  };
  // The order of these four must match the scopes array in updateExportActions(), which pairs
  // actions and scopes by position. exportShown_ is taken as the last action.
  addExport(QStringLiteral("This subfile..."), ExportScope::kSubfile);
  addExport(QStringLiteral("This entry..."), ExportScope::kEntry);
  addExport(QStringLiteral("The whole archive..."), ExportScope::kArchive);
  addExport(QStringLiteral("The texts shown..."), ExportScope::kShown);
  exportShown_ = m_export->actions().last();
  connect(m_export, &QMenu::aboutToShow, this, &TForm1::updateExportActions);
  b_export->setMenu(m_export);

  b_find = new QPushButton(QStringLiteral("Find..."), this);
  b_find->setObjectName(QStringLiteral("b_find"));
  b_find->setToolTip(QStringLiteral("Find in every text of the archive (Ctrl+Shift+F)"));
  findPanel = new wadui::FindPanel(this);
  connect(b_find, &QPushButton::clicked, this, &TForm1::b_findClick);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this),
          &QShortcut::activated, this, &TForm1::b_findClick);
  connect(findPanel, &wadui::FindPanel::textChosen, this, &TForm1::showText);

  // Tab goes through the left lists, then row by row from the top left.
  const QList<QWidget*> tabChain = {lb_wad,
                                    lb_sub,
                                    e_wad,
                                    b_wad,
                                    b_export,
                                    b_about,
                                    b_scan,
                                    c_texts,
                                    cb_codePage,
                                    e_filter,
                                    b_regex,
                                    b_case,
                                    b_find,
                                    lb_list,
                                    translation_->b_translation,
                                    translation_->cb_state,
                                    translation_->b_write};
  for (qsizetype i = 1; i < tabChain.size(); ++i) setTabOrder(tabChain[i - 1], tabChain[i]);

  copyAction_ = new QAction(QStringLiteral("Copy"), lb_list);
  copyAction_->setShortcut(QKeySequence::Copy);
  // Widget shortcuts work only while lb_list has the focus, so Ctrl+C and Ctrl+A keep their usual
  // meaning in the path and filter fields.
  copyAction_->setShortcutContext(Qt::WidgetShortcut);
  lb_list->addAction(copyAction_);
  auto* selectAll = new QAction(QStringLiteral("Select all"), lb_list);
  selectAll->setShortcut(QKeySequence::SelectAll);
  selectAll->setShortcutContext(Qt::WidgetShortcut);
  lb_list->addAction(selectAll);
  connect(selectAll, &QAction::triggered, this, &TForm1::selectAllTexts);
  lb_list->setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(b_wad, &QPushButton::clicked, this, &TForm1::b_wadClick);
  connect(e_wad, &QLineEdit::returnPressed, this, &TForm1::b_scanClick);
  connect(b_scan, &QPushButton::clicked, this, &TForm1::b_scanClick);
  connect(lb_wad, &wadui::ListBox::rowChosen, this, &TForm1::lb_wadClick);
  connect(lb_sub, &wadui::ListBox::rowChosen, this, &TForm1::lb_subClick);
  // Qt calls slots in the order they were connected. These come after the click handlers, so the
  // export actions are judged by the subfile already selected and shown.
  connect(lb_wad, &wadui::ListBox::rowChosen, this, &TForm1::updateExportActions);
  connect(lb_sub, &wadui::ListBox::rowChosen, this, &TForm1::updateExportActions);
  connect(c_texts, &QCheckBox::toggled, this, &TForm1::c_textsClick);
  connect(b_about, &QPushButton::clicked, this, &TForm1::b_aboutClick);
  connect(copyAction_, &QAction::triggered, this, &TForm1::copySelectedTexts);
  // textActivated comes only from the user's choice, not from setCurrentText(), so useEncoding()
  // can set the box without starting this again. Choosing the row already shown counts as well,
  // which lets a table file be reread.
  connect(cb_codePage, &QComboBox::textActivated, this, [this](const QString& chosen) {
    if (chosen == kTableFileItem)
      chooseTableFile();
    else if (!tablePath_.isEmpty() && chosen == QFileInfo(tablePath_).fileName())
      setTableFile(tablePath_);  // read again: it may have been edited
    else
      setCodePage(chosen);
  });
  connect(e_filter, &QLineEdit::textChanged, this, &TForm1::e_filterChange);
  connect(b_regex, &QToolButton::toggled, this, &TForm1::e_filterChange);
  connect(b_case, &QToolButton::toggled, this, &TForm1::e_filterChange);
  // The text's number is kept rather than its row, because a filter moves rows while the number
  // stays valid for the whole table.
  connect(lb_list, &wadui::ListBox::rowChosen, this,
          [this] { chosenText_ = texts_->textAt(lb_list->selectedRow()); });
  // The window's own keys, not the find window's (a window of its own that
  // has keys of its own).
  const auto ownKey = [this](const QKeySequence& key) {
    return new QShortcut(key, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  };
  connect(ownKey(QKeySequence::Find), &QShortcut::activated, this, [this] {
    e_filter->setFocus(Qt::ShortcutFocusReason);
    e_filter->selectAll();
  });
  connect(ownKey(QKeySequence(Qt::Key_Escape)), &QShortcut::activated, this,
          &TForm1::escapePressed);
  connect(ownKey(QKeySequence::Open), &QShortcut::activated, this, &TForm1::b_wadClick);
  connect(ownKey(QKeySequence(Qt::Key_F5)), &QShortcut::activated, this, &TForm1::b_scanClick);
  connect(ownKey(QKeySequence(Qt::CTRL | Qt::Key_E)), &QShortcut::activated, this, [this] {
    // The shortcut does not pass through the button, so a disabled button has to be checked for
    // here.
    if (b_export->isEnabled()) b_export->showMenu();
  });
  connect(ownKey(QKeySequence(Qt::Key_F1)), &QShortcut::activated, this, &TForm1::b_aboutClick);

  connect(filter_, &wadui::FilterController::applied, this, [this](bool rowsReplaced) {
    // Replaced rows take the view's selection with them, so the chosen text is found again by its
    // number.
    if (rowsReplaced) reselectChosenText();
    statusNote_.clear();  // the count of the texts shown is the news now
    updateStatus();
    updateExportActions();
  });
  connect(export_, &wadui::ExportController::progressed, this, [this](int permille) {
    if (!scanJob_) p_progress->setValue(permille);  // a scan's progress takes the bar
  });
  connect(export_, &wadui::ExportController::ended, this, &TForm1::finishExport);
  connectTranslationView();

  placeControls(wadui::windowLayout(wadui::kStartClientSize));
  resize(wadui::kStartClientSize);
  e_wad->setFocus();
  setMinimumSize(wadui::minimumClientSize());
  move(kWindowPosition);

  // setCodePage() below ends in useEncoding(), which enables the box once an encoding has been
  // accepted.
  c_texts->setEnabled(false);  // until bodies can be decoded
  setCodePage(QString::fromLatin1(wad::text::kDefaultCodePage));
  updateExportActions();
}

// A scan still running is cancelled and waited for (ScanJob's destructor).
TForm1::~TForm1() = default;

void TForm1::b_wadClick() {
  const QString current = e_wad->text();
  const QStringList filters = {QStringLiteral("WAD archives (*.wad *.WAD)"),
                               QStringLiteral("All files (*)")};
  // A cancelled dialog leaves the path as it was. A chosen one is only written to e_wad; the scan
  // waits for its own key or button.
  if (std::optional<QString> chosen = dialogs_->chooseFile(this, current, current, filters))
    e_wad->setText(*chosen);
}

void TForm1::b_scanClick() {
  // A scan still running gives way; what it listed stays until the new scan
  // opens its file.
  if (scanJob_) {
    scanJob_->cancel();
    // Ends the old scan at once, without a message or a box, and empties scanJob_ before the new
    // job is made.
    finishScan(true);
  }
  translation_->close();  // it was read for the archive shown until now
  scanOpenedShown_ = false;
  // The path is copied because e_wad can be edited while the scan runs. It becomes listedPath_
  // only once the file has opened.
  scanPath_ = e_wad->text();
  scanJob_ = std::make_unique<wadui::ScanJob>(QFile::encodeName(scanPath_).toStdString(), opener_);
  wadui::ScanJob* job = scanJob_.get();
  connect(job, &wadui::ScanJob::fileOpened, this, &TForm1::scanOpenedFile);
  connect(job, &wadui::ScanJob::entryListed, this, &TForm1::scanListedEntry);
  connect(job, &wadui::ScanJob::entrySearched, this, &TForm1::scanSearchedEntry);
  connect(job, &wadui::ScanJob::progressed, this, &TForm1::scanProgressed);
  connect(job, &wadui::ScanJob::finished, this, [this] { finishScan(false); });
  p_progress->setValue(0);
  progressDelay_->start();
  scanClock_.start();
  job->start();
  updateExportActions();
}

// Switches the lists to the new archive. This happens only when its file has opened, so a path
// that cannot be opened leaves the earlier entries in place. The texts shown stay too, marked as
// old, until another subfile is chosen.
void TForm1::scanOpenedFile() {
  markTextsOld();
  entries_->clear();
  subfiles_->clear();
  listed_.clear();
  listedPath_ = scanPath_;
  scanOpenedShown_ = true;
  lb_wad->setEmptySpaceToolTip({});  // until the scan has ended
  findPanel->setResults(nullptr);
}

void TForm1::scanListedEntry(int entryNumber) {
  // A null record means the entry is still being searched. scanSearchedEntry() fills it in later,
  // and until then entryRecordAt() returns null for the row.
  listed_.push_back({entryNumber, nullptr});
  entries_->append(QString::number(entryNumber));
}

void TForm1::scanSearchedEntry(int entryNumber, std::shared_ptr<const wad::EntryRecord> record) {
  // Looks from the end, where the latest entries stand, and stops at the first match. A number
  // that is not listed changes nothing.
  for (size_t row = listed_.size(); row-- > 0;) {
    if (listed_[row].number != entryNumber) continue;
    listed_[row].record = std::move(record);
    showEntryCounts(int(row));
    // Chosen while it was being searched: show its subfiles now.
    if (lb_wad->selectedRow() == int(row) && subfiles_->rowCount() == 0) lb_wadClick();
    return;
  }
}

void TForm1::scanProgressed(qint64 bytesDone, qint64 bytesTotal) {
  // The bar counts in thousandths: 512 of 2048 bytes gives 250. A total of 0 gives 0 instead of a
  // division by zero.
  p_progress->setValue(bytesTotal > 0 ? int(bytesDone * 1000 / bytesTotal) : 0);
}

void TForm1::showProgress(bool show) { statusLine->showProgress(show); }

void TForm1::showEntryCounts(int row) {
  const wad::EntryRecord* record = entryRecordAt(row);
  if (!record) return;
  qint64 texts = 0;
  // A subfile without a text table has a null pointer here and adds no texts, but still counts as
  // a subfile. Two subfiles, one with 10 texts and one without a table, give "2 · 10".
  for (int n = 0; n < record->subfileCount; ++n)
    if (const wad::SharedTextTable& table = record->textTables[size_t(n)])
      texts += qint64(table->size());
  // As the dumper's --summary counts them.
  entries_->setNote(row, QStringLiteral("%1 · %2").arg(record->subfileCount).arg(texts),
                    QStringLiteral("entry %1: %2 %3, %4 %5")
                        .arg(listed_[size_t(row)].number)
                        .arg(record->subfileCount)
                        .arg(record->subfileCount == 1 ? "subfile" : "subfiles")
                        .arg(texts)
                        .arg(texts == 1 ? "text" : "texts"));
}

void TForm1::markTextsOld() {
  // Entry 0 means no subfile has been shown yet. A visible header means the texts are marked
  // already, and it must go on naming the archive they came from.
  if (shown_.entry == 0 || !l_oldTexts->isHidden()) return;
  l_oldTexts->showFor(shown_.archive, shown_.entry, shown_.subfile);
  texts_->setGreyed(true);
  // Whether the header is visible decides where the text list starts, so the controls are placed
  // again.
  placeControls(currentLayout());
}

void TForm1::clearOldTexts() {
  if (l_oldTexts->isHidden()) return;
  l_oldTexts->hide();
  texts_->setGreyed(false);
  placeControls(currentLayout());
}

// Ends a scan that has finished, failed, been cancelled or, with `quietly`, given way to a new
// one. The results go into the lists in each case but a failed open, and only the status note and
// the box depend on `quietly`.
void TForm1::finishScan(bool quietly) {
  // Taken out of scanJob_ first, so that what runs below, such as updateExportActions(), sees no
  // scan running.
  std::unique_ptr<wadui::ScanJob> job = std::move(scanJob_);
  job->wait();
  progressDelay_->stop();
  showProgress(export_->isRunning());
  // The report is copied and the results are taken over before the job is destroyed, as both are
  // needed to the end of this function.
  const wad::ScanReport report = job->report();
  std::shared_ptr<const wad::ScanResults> results = job->takeResults();
  job.reset();
  // As the dumper says it: the path, and the system's reason or how the file
  // does not look like an archive.
  const std::string why =
      wad::failureReason(QFile::encodeName(scanPath_).toStdString(), report, *results);
  const QString detail =
      scanPath_ +
      (why.empty()
           ? QString()
           : QStringLiteral(": ") +
                 QString::fromStdString(why));  // its notices still queued are the results' now
  if (report.outcome != wad::ScanOutcome::kOpenFailed) {
    // The scan can end before its fileOpened notice has been handled. The lists are then switched
    // here, or the new entries would be added to the old archive's.
    if (!scanOpenedShown_) scanOpenedFile();
    results_ = std::move(results);
    // Hovering below the entries tells why the other rows are not among them.
    lb_wad->setEmptySpaceToolTip(wadui::rowsNotListedTip(*results_));
    findPanel->setResults(results_);
    export_->setResults(results_, listedPath_);
    // lb_wad and the records as the finished results have them: entries whose
    // notices were dropped are added, and every record is final.
    for (int row = 0; row < results_->listedCount(); ++row) {
      // Row by row, entries already listed get their final record and the rest are appended. With
      // 3 listed and 5 in the results, rows 0 to 2 are refreshed and rows 3 and 4 added.
      const int entry = results_->listedEntryAt(row);
      auto record = std::make_shared<const wad::EntryRecord>(*results_->entry(entry));
      if (size_t(row) < listed_.size())
        scanSearchedEntry(entry, std::move(record));
      else {
        // This pushes a listed entry with no record to the back, so back() on the next line is
        // this very row.
        scanListedEntry(entry);
        listed_.back().record = std::move(record);
        showEntryCounts(row);
      }
    }
  }
  statusNote_.clear();
  if (!quietly) {
    const QString message = QString::fromStdString(report.message);
    const QString name = QFileInfo(scanPath_).fileName();
    switch (report.outcome) {
      case wad::ScanOutcome::kComplete:
        statusNote_ =
            name + QStringLiteral(": ") + wadui::foundSummary(*results_, scanClock_.elapsed());
        break;
      case wad::ScanOutcome::kOpenFailed:
        markTextsOld();  // the lists keep the archive before, which was not asked for
        [[fallthrough]];
      case wad::ScanOutcome::kHeaderReadFailed:
      case wad::ScanOutcome::kValidationReadFailed:
        statusNote_ = name + QStringLiteral(": ") + message;
        dialogs_->showMessage(this, windowTitle(), message, detail);
        break;
      // These two stop a scan midway. What was found until then is already in the lists, so the
      // note tells how far it got beside the reason.
      case wad::ScanOutcome::kSearchReadFailed:
      case wad::ScanOutcome::kTextMemoryLimit:
        statusNote_ = name + QStringLiteral(": ") + message + QStringLiteral("; ") +
                      wadui::stoppedSummary(*results_);
        dialogs_->showError(this, windowTitle(), message, scanPath_);
        break;
      case wad::ScanOutcome::kCancelled:
        // Asked for: no box, but the status line says it and how far it got.
        statusNote_ = message + QStringLiteral(": ") + wadui::stoppedSummary(*results_);
        break;
    }
  }
  updateStatus();
  updateExportActions();
  // Emitted last, so that whoever waits finds the lists, status and export actions up to date. A
  // scan that gives way to a new one emits it too.
  emit scanEnded();
}

void TForm1::waitForScan() {
  // Without a running scan the signal would not come and the loop below would not end.
  if (!scanJob_) return;
  QEventLoop loop;
  connect(this, &TForm1::scanEnded, &loop, &QEventLoop::quit);
  loop.exec();
}

// Null has two meanings: a row outside listed_, such as a starting row, or an entry still being
// searched. lb_wadClick() tells them apart by checking the range itself first.
const wad::EntryRecord* TForm1::entryRecordAt(int row) const {
  if (row < 0 || size_t(row) >= listed_.size()) return nullptr;
  return listed_[size_t(row)].record.get();
}

// Fills lb_sub from the selected entry's record, then selects its first subfile and shows it. When
// the entry has no record yet or no subfiles, it returns before lb_subClick(), so the texts shown
// until now remain.
void TForm1::lb_wadClick() {
  subfiles_->clear();
  statusNote_.clear();
  const int row = lb_wad->selectedRow();
  if (row < 0 || size_t(row) >= listed_.size()) return updateStatus();  // a start row, or none
  const int entry = listed_[size_t(row)].number;
  const wad::EntryRecord* record = entryRecordAt(row);
  if (!record) {
    statusNote_ = QStringLiteral("entry %1: being searched").arg(entry);
    return updateStatus();
  }
  // Each subfile gets a row, with or without a text table, so row n - 1 is subfile n.
  // lb_subClick() and showText() count on this.
  for (int n = 1; n <= record->subfileCount; ++n) {
    const wad::SharedTextTable& table = record->textTables[size_t(n - 1)];
    const wad::SubfileReason& why = record->noTableReasons[size_t(n - 1)];
    if (table) {
      subfiles_->append(QStringLiteral("%1_%2").arg(entry).arg(n));
      subfiles_->setNote(subfiles_->rowCount() - 1, QString::number(table->size()),
                         QStringLiteral("%1_%2: %3 %4")
                             .arg(entry)
                             .arg(n)
                             .arg(table->size())
                             .arg(table->size() == 1 ? "text" : "texts"));
    } else {
      // Hovering tells why: "?" for a subfile a stopped scan never searched,
      // "-" for one that has no text table.
      const bool searched = why.check != wad::SubfileCheck::kNotSearched;
      subfiles_->append(searched ? QStringLiteral("-") : QStringLiteral("?"),
                        wadui::noTextTableTip(entry, n, why));
    }
  }
  if (subfiles_->rowCount() == 0) {  // lb_list keeps what it shows
    statusNote_ = QStringLiteral("entry %1: no subfiles").arg(entry);
    return updateStatus();
  }
  // A quiet selection does not emit rowChosen, so the handler is called by hand.
  lb_sub->selectRowQuietly(0);
  lb_subClick();
}

void TForm1::lb_subClick() {
  filter_->cancel();  // it filters the texts shown until now
  // Emptied before the checks below, so that an early return leaves no texts, translation rows or
  // filter limits of the subfile shown before.
  texts_->setTable(nullptr);
  translation_->showSubfile(0, 0);
  filter_->setWithin(nullptr);
  shown_ = {};
  chosenText_ = -1;
  const int row = lb_wad->selectedRow();
  const wad::EntryRecord* record = entryRecordAt(row);
  // With no row selected, selectedRow() is -1 and this becomes 0, which the next check turns away.
  const int subfile = lb_sub->selectedRow() + 1;
  if (!record || subfile < 1 || subfile > record->subfileCount) return updateStatus();
  const wad::SharedTextTable& table = record->textTables[size_t(subfile - 1)];
  clearOldTexts();
  // Remembered even without a table, so the status line can say "no text table" for this subfile.
  // The archive's path is stored as well, because listedPath_ changes when a later scan opens its
  // file.
  shown_ = {listedPath_, listed_[size_t(row)].number, subfile, table != nullptr};
  // A "-" row shows nothing.
  if (table) texts_->setTable(table);
  translation_->showSubfile(shown_.entry, subfile);
  filter_->setWithin(translation_->shownStates());
  // setTable() shows every text again, so a filter still typed in, or one by translation state,
  // has to be applied to the new table.
  if (!e_filter->text().isEmpty() || translation_->filtersStates()) e_filterChange();
  updateStatus();
}

void TForm1::e_filterChange() {
  const QString error = filter_->apply(e_filter->text(), b_regex->isChecked(), b_case->isChecked());
  // Starts from the parent's palette each time, so the red of a bad expression goes away with the
  // next good one.
  QPalette palette = e_filter->parentWidget()->palette();
  if (!error.isEmpty()) palette.setColor(QPalette::Base, QColor(255, 200, 200));
  e_filter->setPalette(palette);
  e_filter->setToolTip(error.isEmpty() ? kFilterTip
                                       : QStringLiteral("Bad regular expression: ") + error);
}

void TForm1::reselectChosenText() {
  // When nothing was chosen, or the filter hides the text, this is -1 and the selection is left
  // alone. chosenText_ is kept, so the text is selected again once a later filter shows it.
  const int row = texts_->rowOfText(chosenText_);
  if (row < 0) return;
  lb_list->selectRowQuietly(row);
  lb_list->scrollTo(lb_list->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
}

// Does one thing per press, in this order: stop the scan, the export or the translation's write,
// else clear the filter. Stopping is only asked for here; the bar and the status are set when the
// job reports its end. b_stop comes here too.
void TForm1::escapePressed() {
  if (scanJob_)
    scanJob_->cancel();
  else if (export_->isRunning())
    export_->cancel();
  else if (translation_->isWriting())
    translation_->cancelWrite();
  else if (!e_filter->text().isEmpty())
    e_filter->clear();
}

QString TForm1::shownTextsDescription() const {
  if (shown_.entry == 0) return {};
  const QString name = QFileInfo(shown_.archive).fileName();
  const QString where = QStringLiteral("%1_%2").arg(shown_.entry).arg(shown_.subfile);
  if (!shown_.hasTextTable) return QStringLiteral("%1 · %2: no text table").arg(name, where);
  const int total = texts_->totalCount();
  const QString count = texts_->isFiltered()
                            ? QStringLiteral("%1 / %2").arg(texts_->rowCount()).arg(total)
                            : QString::number(total);
  // Gives, for example, "WAD.WAD · 3_2 · 5 / 120 texts" under a filter. The four strings go in
  // with a single arg() call, so a "%1" inside a file name is not filled in by a later one.
  return QStringLiteral("%1 · %2 · %3 %4")
      .arg(name, where, count, total == 1 ? QStringLiteral("text") : QStringLiteral("texts"));
}

void TForm1::updateStatus() {
  // A note hides the description of the texts until a handler clears it, so code that changes what
  // is shown must clear statusNote_ first if the description is to appear.
  statusLine->setMessage(statusNote_.isEmpty() ? shownTextsDescription() : statusNote_);
}

bool TForm1::setCodePage(const QString& name) {
  std::string error;
  std::optional<wad::text::Encoding> page = wad::text::codePageNamed(name.toStdString(), error);
  if (!page) {
    dialogs_->showError(this, windowTitle(), QString::fromStdString(error), {});
    // The encoding in use stays, and this call puts the chooser back to its name.
    useEncoding(std::nullopt, {});
    return false;
  }
  // The name is read before the next line moves the page away.
  const QString shown = QString::fromStdString(page->name());
  useEncoding(std::move(*page), shown);
  return true;
}

bool TForm1::setTableFile(const QString& path) {
  std::string error;
  std::vector<std::string> warnings;
  std::optional<wad::text::Encoding> table =
      wad::text::tableEncoding(path.toStdString(), error, warnings);
  if (!table) {
    dialogs_->showError(this, windowTitle(), QString::fromStdString(error), {});
    useEncoding(std::nullopt, {});
    return false;
  }
  if (!warnings.empty()) {
    QStringList lines;
    for (const std::string& w : warnings) lines << QString::fromStdString(w);
    dialogs_->showMessage(this, windowTitle(), lines.join(QLatin1Char('\n')), {});
  }
  // Set only once the file has been read. After a failure the chooser can still name the earlier
  // table from this path, and it must be right before useEncoding() runs.
  tablePath_ = path;
  const QString shown = QFileInfo(path).fileName();
  useEncoding(std::move(*table), shown);
  return true;
}

// A cancelled dialog must still reach useEncoding(), because the chooser already shows "Table
// file..." and has to return to the encoding in use.
void TForm1::chooseTableFile() {
  const QString folder = tablePath_.isEmpty() ? QString() : QFileInfo(tablePath_).path();
  if (std::optional<QString> chosen = dialogs_->chooseFile(this, folder, QString(), {}))
    setTableFile(*chosen);
  else
    useEncoding(std::nullopt, {});
}

void TForm1::useEncoding(std::optional<wad::text::Encoding> encoding, const QString& shown) {
  const QSignalBlocker quiet(cb_codePage);
  if (!encoding) {
    // Nothing new: the box shows the encoding in use again.
    if (texts_->codePage()) {
      const bool table = texts_->codePage()->table() != nullptr;
      cb_codePage->setCurrentText(table ? QFileInfo(tablePath_).fileName()
                                        : QString::fromStdString(texts_->codePage()->name()));
    }
    return;
  }
  // A table is listed by its file's name, before "Table file...".
  if (encoding->table()) {
    // The row of a loaded table carries kTableFileItem as its data, while the "Table file..." row
    // has it only as its text. So this finds the former alone: a second table renames that row,
    // and the first is inserted before the last row.
    const int listed = cb_codePage->findData(kTableFileItem);
    if (listed >= 0)
      cb_codePage->setItemText(listed, shown);
    else
      cb_codePage->insertItem(cb_codePage->count() - 1, shown, kTableFileItem);
  }
  cb_codePage->setCurrentText(shown);
  // The find panel comes first, since the next line moves the encoding out.
  findPanel->setCodePage(*encoding);
  texts_->setCodePage(std::move(*encoding));
  c_texts->setEnabled(true);
  // The filter looks at the bodies and decoded texts anew.
  if (texts_->isFiltered() || filter_->isRunning()) e_filterChange();
}

// The filter looks in every form whichever is shown: the rows stay.
void TForm1::c_textsClick() { texts_->setShowBodies(c_texts->isChecked()); }

void TForm1::b_aboutClick() {
  const QString text =
      QStringLiteral(
          "wadtexts %1\n\n"
          "Finds and reads the texts stored inside WAD archive files.\n\n"
          "Type or choose an archive (Ctrl+O) and scan it (Enter or F5). Choose an entry on "
          "the left, then one of its subfiles below it, to see its texts; c_texts shows their "
          "bodies in the chosen code page. Ctrl+F filters the texts shown, Ctrl+Shift+F finds in "
          "the whole archive, Ctrl+A and Ctrl+C copy texts, Ctrl+E exports them. Esc stops a "
          "scan or an export, or clears the filter.\n\n"
          "Copyright (c) 2026 the wadtexts developers.\nReleased under the MIT licence.")
          .arg(QString::fromStdString(wad::versionText()));
  dialogs_->showMessage(this, QStringLiteral("About wadtexts"), text, {});
}

void TForm1::startWith(const QStringList& arguments) {
  // The first argument is the program itself, so a path needs a list of at least two. Further
  // arguments are not looked at.
  if (arguments.size() < 2) return;
  e_wad->setText(arguments.at(1));
  // The scan starts from the event loop, after main() has entered it, and not inside this call.
  QTimer::singleShot(0, this, &TForm1::b_scanClick);
}

void TForm1::selectAllTexts() {
  // An empty list has no last row to end the range at.
  if (texts_->rowCount() == 0) return;
  // One range, however many texts: no index per row.
  lb_list->selectionModel()->select(
      QItemSelection(lb_list->model()->index(0, 0),
                     lb_list->model()->index(texts_->rowCount() - 1, 0)),
      QItemSelectionModel::ClearAndSelect);
}

void TForm1::copySelectedTexts() {
  // The rows in their shown order, whatever order they were selected in.
  std::vector<int> rows;
  for (const QItemSelectionRange& range : lb_list->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  if (rows.empty()) return;
  // Ranges come in the order they were selected: rows 7 and 8 picked before row 2 are copied as 2,
  // 7, 8.
  std::sort(rows.begin(), rows.end());
  QStringList lines;
  lines.reserve(qsizetype(rows.size()));
  for (int row : rows) lines << texts_->rowText(row);
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void TForm1::b_findClick() {
  findPanel->show();
  findPanel->raise();
  findPanel->activateWindow();
  findPanel->e_find->setFocus(Qt::ShortcutFocusReason);
  findPanel->e_find->selectAll();
}

// Goes to a text as a user would: entry, subfile, then row. The selections are quiet and each
// handler is called by hand, in that order, since lb_wadClick() refills lb_sub and selects its
// first row. Returns false when the entry is not listed or not searched yet, the subfile is out of
// range, or the text stays hidden.
bool TForm1::showText(int entry, int subfile, int text) {
  // The find's results are those lb_wad lists while no scan has opened a file.
  size_t row = 0;
  while (row < listed_.size() && listed_[row].number != entry) ++row;
  const wad::EntryRecord* record = entryRecordAt(int(row));
  if (!record || subfile < 1 || subfile > record->subfileCount) return false;
  lb_wad->selectRowQuietly(int(row));
  lb_wad->scrollTo(lb_wad->model()->index(int(row), 0));
  lb_wadClick();
  lb_sub->selectRowQuietly(subfile - 1);
  lb_subClick();
  // Whether the filter hides the text is known once its rows are.
  filter_->finishNow();
  // Clearing the field runs e_filterChange() before clear() returns, so the row is looked up again
  // below. If something else still hides the text, the lookup gives -1 and the search for it ends
  // there.
  if (texts_->rowOfText(text) < 0 && texts_->isFiltered()) e_filter->clear();
  const int shown = texts_->rowOfText(text);
  if (shown < 0) return false;
  // Set by hand, as a quiet selection does not emit the signal that sets it.
  chosenText_ = text;
  lb_list->selectRowQuietly(shown);
  lb_list->scrollTo(lb_list->model()->index(shown, 0), QAbstractItemView::PositionAtCenter);
  updateExportActions();
  return true;
}

// Tells what an export of `scope` would write, or nothing when it cannot be done now.
// updateExportActions() uses it to enable the actions and exportTexts() to do the work, so both
// follow the same rules.
std::optional<wad::exporting::Selection> TForm1::exportSelection(ExportScope scope) const {
  // The results are the finished scan's, which lb_wad shows, only while no
  // scan runs.
  if (scanJob_ || !texts_->codePage()) return std::nullopt;
  const int row = lb_wad->selectedRow();
  // Entry 0 stands for no scanned entry selected, as with the starting rows.
  const int entry = row >= 0 && size_t(row) < listed_.size() ? listed_[size_t(row)].number : 0;
  std::optional<wad::exporting::Selection> selection =
      export_->selection(scope, entry, lb_sub->selectedRow() + 1);
  if (selection && scope == ExportScope::kShown) {
    // The filter's texts, found as the filter finds them, unless they are an
    // earlier scan's.
    if (!texts_->isFiltered() || !l_oldTexts->isHidden() || shown_.entry != entry)
      return std::nullopt;
    auto matcher = std::make_shared<wad::text::TextMatcher>(e_filter->text(), b_regex->isChecked(),
                                                            b_case->isChecked());
    if (!matcher->isValid()) return std::nullopt;
    // The function owns a share of the matcher and a copy of the code page, so it keeps giving the
    // same answers when the filter fields or the chooser change during the export.
    selection->keepsText = [matcher, page = *texts_->codePage()](wad::Bytes text) {
      return wad::text::foundIn(*matcher, text, &page).has_value();
    };
  }
  return selection;
}

void TForm1::updateExportActions() {
  const QList<QAction*> actions = m_export->actions();
  // In the order the constructor added the actions, since they are matched by position.
  const ExportScope scopes[] = {ExportScope::kSubfile, ExportScope::kEntry, ExportScope::kArchive,
                                ExportScope::kShown};
  for (int i = 0; i < actions.size(); ++i)
    actions[i]->setEnabled(exportSelection(scopes[i]).has_value());
  exportShown_->setVisible(texts_->isFiltered());
  b_export->setEnabled(exportSelection(ExportScope::kArchive).has_value());
}

void TForm1::exportTexts(ExportScope scope) {
  const std::optional<wad::exporting::Selection> selection = exportSelection(scope);
  // The state can have changed since the action was enabled, so the selection is made and checked
  // anew.
  if (!selection) return;
  // A stopped scan never reached some texts: say which are missing, and ask.
  const wadui::MissingParts missing = wadui::missingFrom(*results_, *selection);
  // Asks only when something is missing. Answering no leaves before anything is started.
  if (missing.any() &&
      !dialogs_->ask(this, windowTitle(),
                     QStringLiteral("The scan did not end: %1, so their texts are missing from "
                                    "this export. Export what was found?")
                         .arg(wadui::describeMissing(missing))))
    return;
  // When no export starts, the bar and the actions stay as they are.
  if (!export_->start(*selection, *texts_->codePage())) return;
  updateExportActions();
  if (!scanJob_) {
    p_progress->setValue(0);
    progressDelay_->start();
  }
}

void TForm1::finishExport(const QString& note, const QString& error) {
  // While a scan runs the bar and its delay belong to the scan, so they are left alone.
  if (!scanJob_) {
    progressDelay_->stop();
    showProgress(false);
  }
  statusNote_ = note;
  if (!error.isEmpty()) dialogs_->showError(this, windowTitle(), error, {});
  updateStatus();
  updateExportActions();
  // Comes after the status and the actions are set, so that waitForExport() returns to a finished
  // state.
  emit exportEnded();
}

void TForm1::waitForExport() {
  if (!export_->isRunning()) return;
  QEventLoop loop;
  connect(this, &TForm1::exportEnded, &loop, &QEventLoop::quit);
  loop.exec();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeControls(currentLayout());
}

wadui::WindowLayout TForm1::currentLayout() const {
  // Worked out for at least the minimum size, even when the widget is smaller for the moment.
  const QSize size = this->size().expandedTo(wadui::minimumClientSize());
  // The width the user asked for is capped only in this call. listsWider_ keeps it, so a window
  // made larger again gives it back.
  return wadui::windowLayout(size, std::min(listsWider_, wadui::maxListsWider(size)));
}

void TForm1::moveSplitter(int dx) {
  const QSize size = this->size().expandedTo(wadui::minimumClientSize());
  // From where it shows: a smaller window may have taken some of it back.
  const int most = wadui::maxListsWider(size);
  // With 300 asked for but only 200 fitting, a drag of -10 gives 190. Counting from 300 would give
  // 290, still cut to 200, and the handle would seem stuck.
  listsWider_ = std::clamp(std::min(listsWider_, most) + dx, 0, most);
  placeControls(currentLayout());
}

void TForm1::placeControls(const wadui::WindowLayout& l) {
  e_wad->setGeometry(l.e_wad);
  b_wad->setGeometry(l.b_wad);
  lb_wad->setGeometry(l.lb_wad);
  b_scan->setGeometry(l.b_scan);
  lb_sub->setGeometry(l.lb_sub);
  // The header of old texts takes the top of the text list's place, the
  // translation's controls a row below it.
  l_oldTexts->setGeometry(l.textsHeader);
  QRect list =
      !l_oldTexts->isHidden() ? l.lb_list.adjusted(0, l.textsHeader.height() + 2, 0, 0) : l.lb_list;
  // QRect's bottom is its last row of pixels. With the list ending at 500, the bar covers 475 to
  // 500, and the list then ends at 470, leaving 4 pixels free between them.
  const QRect bar(list.left(), list.bottom() - 25, list.width(), 26);
  list.setBottom(bar.top() - 5);
  lb_list->setGeometry(list);
  translation_->placeControls(bar);
  c_texts->setGeometry(l.c_texts);
  b_about->setGeometry(l.b_about);
  statusLine->setGeometry(l.statusLine);
  splitter->setGeometry(l.splitter);
  cb_codePage->setGeometry(l.cb_codePage);
  e_filter->setGeometry(l.e_filter);
  b_regex->setGeometry(l.b_regex);
  b_case->setGeometry(l.b_case);
  b_export->setGeometry(l.b_export);
  b_find->setGeometry(l.b_find);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that is not accepted here brings no drop, so only a local file can be let go over the
  // window.
  if (!draggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = draggedFile(event->mimeData());
  if (path.isEmpty()) return;
  // Lower-cased so that "TEXTS.PO" counts as a translation as well. A file of another kind only
  // puts its path in e_wad, without scanning it.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("po") || suffix == QLatin1String("csv"))
    openTranslation(path);
  else
    e_wad->setText(path);
  event->acceptProposedAction();
}

void TForm1::connectTranslationView() {
  connect(translation_, &wadui::TranslationController::fileChosen, this, &TForm1::openTranslation);
  connect(translation_, &wadui::TranslationController::note, this, [this](const QString& text) {
    statusNote_ = text;
    updateStatus();
  });
  connect(translation_, &wadui::TranslationController::stateFilterChanged, this, [this] {
    // The states allowed are set before the filter runs again, since the new run has to look
    // within them.
    filter_->setWithin(translation_->shownStates());
    e_filterChange();
  });
  connect(translation_, &wadui::TranslationController::countsChanged, this, [this] {
    // Both models count through the functions given in the constructor, so they must be told to
    // ask the translation again.
    entryProblems_->refresh();
    subfileProblems_->refresh();
  });
  connect(translation_, &wadui::TranslationController::openArchive, this,
          [this](const QString& path) {
            // Goes through e_wad, because b_scanClick() takes the path to scan from there.
            e_wad->setText(path);
            b_scanClick();
          });
  connect(translation_, &wadui::TranslationController::writeStarted, this, [this] {
    if (scanJob_ || export_->isRunning()) return;  // theirs take the bar
    p_progress->setValue(0);
    progressDelay_->start();
  });
  connect(translation_, &wadui::TranslationController::writeProgressed, this, [this](int permille) {
    if (!scanJob_ && !export_->isRunning()) p_progress->setValue(permille);
  });
  connect(translation_, &wadui::TranslationController::writeEnded, this, [this] {
    // The bar goes only when no scan or export is using it, as with the start and the progress
    // above.
    if (!scanJob_ && !export_->isRunning()) {
      progressDelay_->stop();
      showProgress(false);
    }
  });
}

void TForm1::openTranslation(const QString& path) {
  // For the archive whose texts are shown, once a scan has read one.
  if (scanJob_ || listedPath_.isEmpty() || !texts_->codePage()) {
    dialogs_->showError(this, windowTitle(),
                        QStringLiteral("Scan an archive first: a translation is read for the "
                                       "archive shown"),
                        {});
    return;
  }
  // Passes the path of the archive listed, not the text of e_wad, which may have been edited since
  // the scan.
  translation_->open(path, listedPath_, *texts_->codePage());
}
