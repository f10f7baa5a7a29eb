// Drives the real window offscreen: scans of fixture archives, the three lists,
// the check box, the file dialog and the extras for translators.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "archive_builder.h"
#include "code_page.h"
#include "cp1251_table.h"
#include "main_form.h"
#include "memory_source.h"
#include "reason_tips.h"
#include "run_program.h"
#include "scan_recorder.h"
#include "temp_files.h"
#include "version.h"
#include "window_layout.h"

namespace {

// Runs `handle` on the modal dialog of type T once it is open. When none was
// handled within 20 seconds, the watch ends and a modal T then open is closed,
// so a failing test cannot block; a watch that handled its dialog leaves later
// tests' dialogs alone (a slow run may reach them within the 20 seconds).
template <typename T>
void whenModal(std::function<void(T*)> handle) {
  QPointer<QTimer> poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, handle] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      handle(dialog);
    }
  });
  poll->start();
  QTimer::singleShot(20000, [poll] {
    if (!poll || !poll->isActive()) return;  // handled
    poll->stop();
    poll->deleteLater();
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) dialog->close();
  });
}

using wad::build::EntryPlan;
using wad::build::SubfilePlan;

// Answers the window's dialogs and remembers what they were asked.
class FakeDialogs : public wadui::Dialogs {
 public:
  struct Box {
    QString kind;  // "message", "error" or "question"
    QString caption;
    QString text;
    QString detail;
  };
  QList<Box> boxes;
  bool answer = true;  // to each question
  std::optional<QString> fileAnswer;
  QStringList fileDialogStarts;  // folder and file name of each run
  QStringList fileFilters;       // of the last run
  std::optional<wadui::SaveChoice> saveAnswer;
  QStringList saveDialogStarts;  // the path each run started at
  QStringList saveFilters;

  void showMessage(QWidget*, const QString& caption, const QString& text,
                   const QString& detail) override {
    boxes.append({QStringLiteral("message"), caption, text, detail});
  }
  void showError(QWidget*, const QString& caption, const QString& text,
                 const QString& detail) override {
    boxes.append({QStringLiteral("error"), caption, text, detail});
  }
  bool ask(QWidget*, const QString& caption, const QString& text) override {
    boxes.append({QStringLiteral("question"), caption, text, {}});
    return answer;
  }
  std::optional<QString> chooseFile(QWidget*, const QString& folder, const QString& fileName,
                                    const QStringList& filters) override {
    fileDialogStarts << folder << fileName;
    fileFilters = filters;
    return fileAnswer;
  }
  std::optional<wadui::SaveChoice> chooseSaveFile(QWidget*, const QString& path,
                                                  const QStringList& filters) override {
    saveDialogStarts << path;
    saveFilters = filters;
    return saveAnswer;
  }
};

SubfilePlan withTexts(std::vector<std::string> texts) {
  SubfilePlan s;
  s.texts = std::move(texts);
  return s;
}

SubfilePlan withoutTextTable() {
  SubfilePlan s;
  s.rawContent.assign(512, 0);  // first chunk length 0
  return s;
}

// A text too long for lb_list at the start size; its escaped form.
const QString kLongText = QStringLiteral(
    "$03$01$02A line with <b>markup</b> & more$0Athen a second line that goes on and on, "
    "far past the right edge of the list");

// Texts of the main fixture's entry 7, subfile 1: escaped and body forms.
const QStringList kEscaped7 = {"$02x$CF$F0", "plain", "$01$98A"};
const QStringList kBodies7 = {QString::fromUtf8("Пр"), "", QString::fromUtf8("\u0098A")};

// Entry 7: texts, no text table, an empty text table. Entry 12: two tables.
// Entry 40: no subfiles. Entry 200: no text table at all.
std::vector<EntryPlan> mainEntries() {
  return {
      {7,
       true,
       {withTexts({"\x02x\xCF\xF0", "plain",
                   "\x01\x98"
                   "A"}),
        withoutTextTable(), withTexts({})}},
      {12, false, {withTexts({"\x01one"}), withTexts({"\x01two", "\x01three"})}},
      {40, true, {}},
      {200, false, {withoutTextTable(), withoutTextTable()}},
  };
}

const QStringList kMainEntries = {"7", "12", "40", "200"};

// The msgctxt of every message of a PO file after gettext's own check of it.
QStringList poContexts(const QString& file) {
  const wad::testing::ProgramResult check = wad::testing::runProgram(
      {"/usr/bin/msgfmt", "--check", "-o", "/dev/null", file.toStdString()});
  if (check.exitCode != 0) return {QStringLiteral("msgfmt: ") + QString::fromStdString(check.err)};
  QStringList contexts;
  const std::vector<uint8_t> bytes = wad::testing::readFile(file.toStdString());
  const QString po = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const QString& line : po.split('\n')) {
    if (line.startsWith(QLatin1String("msgctxt \""))) contexts << line.mid(9).chopped(1);
  }
  return contexts;
}

// The context column of every row of a CSV file, as Python's csv module reads it.
QStringList csvContexts(const QString& file) {
  const wad::testing::ProgramResult read = wad::testing::runProgram(
      {"/usr/bin/python3", "-c",
       "import csv, sys\n"
       "for row in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
       "    print(row['context'])\n",
       file.toStdString()});
  if (read.exitCode != 0) return {QStringLiteral("python3: ") + QString::fromStdString(read.err)};
  return QString::fromStdString(read.out).split('\n', Qt::SkipEmptyParts);
}

QStringList rowsOf(const QAbstractItemView* view) {
  QStringList rows;
  const QAbstractItemModel* model = view->model();
  for (int r = 0; r < model->rowCount(); ++r) rows << model->index(r, 0).data().toString();
  return rows;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void startsAsLaidOut_data();
  void startsAsLaidOut();
  void startState();
  void tabOrderFollowsTheControls();
  void aboutButtonSitsInFreeSpace();
  void aboutBoxShowsVersion();
  void archiveArgumentIsScannedAtStart_data();
  void archiveArgumentIsScannedAtStart();

  void scanListsAcceptedEntriesInOrder();
  void failedScanShowsItsMessage_data();
  void failedScanShowsItsMessage();
  void searchReadFailureShowsErrorAndKeepsListedEntries();

  void choosingEntryListsSubfilesAndShowsFirst_data();
  void choosingEntryListsSubfilesAndShowsFirst();
  void entryWithoutSubfilesLeavesTextsAlone();
  void choosingSubfileShowsItsTexts();
  void keyboardChoosesRows();
  void pressingOutsideRowsKeepsChoice();
  void farRowIsReachedWhileRowsAreLaidOut();
  void noteGivesWayToTheRowsText();
  void startRowsHaveNoEntryBehindThem();

  void checkBoxSwapsEveryRowInPlace();
  void newScanKeepsTextsUntilEntryChosen();

  void fileDialogFillsPathOnlyWhenConfirmed_data();
  void fileDialogFillsPathOnlyWhenConfirmed();
  void realMessageBoxesCarryCaptionAndText_data();
  void realMessageBoxesCarryCaptionAndText();
  void realFileDialogStartsFromPathBox();
  void copyPutsShownRowOnClipboard();
  void tooltipShowsWhereTextWasFound();
  void droppedFileGoesToPathBox();
  void controlsFollowWindowSize_data();
  void controlsFollowWindowSize();
  void enterInPathBoxScans();
  void statusLineNamesShownTexts();
  void rowsShowTheirIndex();
  void tooltipOfCutRowShowsWholeText();
  void dragCarriesShownText();

  void filterNarrowsAndClearsKeepingChoice();
  void filterMatchesEveryForm_data();
  void filterMatchesEveryForm();
  void badPatternIsMarkedAtTheBox();
  void filterOnThreadMatchesEveryForm_data() { filterMatchesEveryForm_data(); }
  void filterOnThreadMatchesEveryForm();
  void filterOnThreadGivesWayToNewerOnes();
  void filterOnThreadEndsSafely();
  void findResultOnFilterOnThread();
  void filteredRowsNameTheirOwnText();
  void filterFollowsFormAndSubfile();
  void codePageChoiceRedrawsBodies();
  void tableFileChoiceRedrawsBodies();

  void longScanCancelledKeepsWhatWasListed_data();
  void longScanCancelledKeepsWhatWasListed();
  void entriesSearchedCanBeBrowsedWhileScanning();
  void newScanReplacesRunningOne_data();
  void newScanReplacesRunningOne();
  void closingWhileScanningIsSafe();
  void hiddenCharactersAreMarksButCopiedExactly_data();
  void hiddenCharactersAreMarksButCopiedExactly();
  void codePageThatCannotBeDecodedIsShown();

  void exportWritesWhatWasChosen_data();
  void exportWritesWhatWasChosen();
  void exportNeedsSomethingChosen();
  void exportFailureNamesFileAndReason_data();
  void exportFailureNamesFileAndReason();
  void cancelledExportWritesNothing();
  void realSaveDialogOffersFormsAndAddsSuffix();

  void subfileWithoutTextTableTellsWhy_data();
  void subfileWithoutTextTableTellsWhy();
  void spaceBelowEntriesTellsWhyRowsAreMissing();
  void manyReasonsAreCutShort();

  void findListsMatchesOfEitherForm_data();
  void findListsMatchesOfEitherForm();
  void findResultShowsItsRow();
  void findFollowsTheScans();

  // What a new user was misled by.
  void oldTextsAreGreyedUnderTheirArchive_data();
  void oldTextsAreGreyedUnderTheirArchive();
  void stoppedScanMarksWhatItNeverReached();
  void failedScanBoxSaysPathAndReason_data();
  void failedScanBoxSaysPathAndReason();
  void filterFindAndDumperFindTheSameTexts_data();
  void filterFindAndDumperFindTheSameTexts();
  void splitterWidensTheLeftLists();
  void entryRowsCountSubfilesAndTexts();
  void ctrlACopiesEveryShownText();
  void exportOffersTheTextsShown();
  void keysReachTheirCommands();
  void firstDownChoosesFirstRow_data();
  void firstDownChoosesFirstRow();
  void controlsHaveAccessibleNames();

 private:
  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  // Scans "held.wad" (main.wad's bytes), whose last read waits until
  // gateOpen_ is set: returns once heldListed_ entries are listed.
  void holdScan();
  int heldListed_ = 0;
  // From another thread, as the window's thread may be waiting for the scan.
  void openGateSoon() {
    std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gateOpen_ = true;
    }).detach();
  }
  std::unique_ptr<wad::testing::MemorySource> slowBytes_;
  std::atomic<bool> gateOpen_{true};
  void scan(const QString& file);
  void clickRow(wadui::ListBox* view, int row);

  // The window's controls, found by their object names.
  template <typename T>
  T* control(const char* name) const {
    T* found = form_->findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control %s", name);
    return found;
  }
  QLineEdit* e_wad() const { return control<QLineEdit>("e_wad"); }
  QPushButton* b_wad() const { return control<QPushButton>("b_wad"); }
  wadui::ListBox* lb_wad() const { return control<wadui::ListBox>("lb_wad"); }
  QPushButton* b_scan() const { return control<QPushButton>("b_scan"); }
  wadui::ListBox* lb_sub() const { return control<wadui::ListBox>("lb_sub"); }
  wadui::ListBox* lb_list() const { return control<wadui::ListBox>("lb_list"); }
  QCheckBox* c_texts() const { return control<QCheckBox>("c_texts"); }
  QPushButton* b_about() const { return control<QPushButton>("b_about"); }
  QLabel* l_status() const { return control<QLabel>("l_status"); }
  QProgressBar* p_progress() const { return control<QProgressBar>("p_progress"); }
  QPushButton* b_stop() const { return control<QPushButton>("b_stop"); }
  QLineEdit* e_filter() const { return control<QLineEdit>("e_filter"); }
  QComboBox* cb_codePage() const { return control<QComboBox>("cb_codePage"); }
  QToolButton* b_regex() const { return control<QToolButton>("b_regex"); }
  QToolButton* b_case() const { return control<QToolButton>("b_case"); }
  QWidget* statusLine() const { return control<QWidget>("statusLine"); }
  QLabel* l_oldTexts() const { return control<QLabel>("l_oldTexts"); }
  QPushButton* b_export() const { return control<QPushButton>("b_export"); }
  QMenu* m_export() const { return control<QMenu>("m_export"); }
  QPushButton* b_find() const { return control<QPushButton>("b_find"); }
  wadui::FindPanel* findPanel() const { return control<wadui::FindPanel>("findPanel"); }

  QTemporaryDir dir_;
  std::vector<wad::build::EntryLayout> mainLayout_;  // where main.wad's parts are
  FakeDialogs dialogs_;
  std::unique_ptr<TForm1> form_;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

void WindowTest::initTestCase() {
  QVERIFY(dir_.isValid());
  const std::vector<EntryPlan> main = mainEntries();
  QVERIFY(wad::build::buildArchive(main).writeTo(path("main.wad").toStdString()));

  // Another archive, for a second scan: entry 3 with one text.
  QVERIFY(wad::build::buildArchive({{3, true, {withTexts({"\x01other"})}}})
              .writeTo(path("other.wad").toStdString()));

  // Shorter than the 2048-byte directory.
  wad::build::Archive tooShort;
  tooShort.bytes.assign(100, 0);
  QVERIFY(tooShort.writeTo(path("short.wad").toStdString()));

  // A valid entry, then a row pointing past the end of the file.
  wad::build::Archive pastEnd = wad::build::buildArchive(main);
  pastEnd.setDirectoryRow(250, 0x7FFFFF00, 600000);
  QVERIFY(pastEnd.writeTo(path("past_end.wad").toStdString()));

  // The file ends inside entry 12's first subfile: entry 7 is searched, entry
  // 12 is listed and then its search cannot read on.
  wad::build::Archive cut = wad::build::buildArchive({main[0], main[1]});
  cut.bytes.resize(size_t(cut.entries[1].subfiles[0].offset + 60));
  QVERIFY(cut.writeTo(path("cut.wad").toStdString()));

  // Entry 1: one UTF-8 text per character that could reorder or hide a row,
  // each between "a" and "b", then the C1 control U+0098.
  std::vector<std::string> hidden;
  for (char32_t c : wad::testing::kHiddenCharacters) {
    std::string t =
        "\x01"
        "a";
    wad::text::appendUtf8(c, t);
    hidden.push_back(t + "b");
  }
  hidden.push_back(
      "\x01"
      "a\xC2\x98"
      "b");
  QVERIFY(wad::build::buildArchive({{1, true, {withTexts(hidden)}}})
              .writeTo(path("hidden.wad").toStdString()));

  // The main entries, row 30 too small for a subfile table, row 31 at a
  // negative offset; every other row empty.
  wad::build::Archive rejected = wad::build::buildArchive(main);
  rejected.setDirectoryRow(30, 4096, 4096);
  rejected.setDirectoryRow(31, -8, 600000);
  QVERIFY(rejected.writeTo(path("reasons.wad").toStdString()));
  mainLayout_ = rejected.entries;

  // Entry 5: a long text (with a line break and markup), then a short one.
  QVERIFY(wad::build::buildArchive(
              {{5,
                true,
                {withTexts({"\x03\x01\x02"
                            "A line with <b>markup</b> & more\nthen a second line that goes on "
                            "and on, far past the right edge of the list",
                            "\x01short"})}}})
              .writeTo(path("long.wad").toStdString()));
}

void WindowTest::init() {
  dialogs_ = FakeDialogs{};
  form_ = std::make_unique<TForm1>(&dialogs_);
  for (QListView* view : {lb_wad(), lb_sub(), lb_list()}) {
    testers_.push_back(std::make_unique<QAbstractItemModelTester>(
        view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest));
  }
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::holdScan() {
  slowBytes_ =
      std::make_unique<wad::testing::MemorySource>(wad::build::buildArchive(mainEntries()).bytes);
  // The scan's last read waits at the gate: how many reads a scan makes, and
  // how many entries it has listed before its last one.
  size_t reads = 0;
  {
    wad::testing::ScanRecorder recorder;
    wad::testing::SlowSource counter(*slowBytes_, std::chrono::microseconds(0));
    counter.beforeRead = [&](size_t n, int64_t) {
      reads = n;
      heldListed_ = int(recorder.listed.size());
    };
    wad::ScanResults results;
    wad::WadScanner scanner;
    scanner.scan(std::make_unique<wad::BorrowedSource>(counter), results, &recorder);
  }
  QVERIFY(heldListed_ >= 2);
  gateOpen_ = false;
  const std::string heldPath = path("held.wad").toStdString();
  form_->setArchiveOpener(
      [this, heldPath, reads](const std::string& p) -> std::unique_ptr<wad::ArchiveSource> {
        if (p != heldPath) return wad::openArchiveSource(p);
        auto source =
            std::make_unique<wad::testing::SlowSource>(*slowBytes_, std::chrono::microseconds(0));
        source->beforeRead = [this, reads](size_t n, int64_t) {
          while (n >= reads && !gateOpen_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        return source;
      });
  e_wad()->setText(path("held.wad"));
  QTest::mouseClick(b_scan(), Qt::LeftButton);
  QTRY_COMPARE(rowsOf(lb_wad()), kMainEntries.mid(0, heldListed_));
  QVERIFY(form_->isScanning());
}

void WindowTest::cleanup() {
  gateOpen_ = true;
  testers_.clear();
  form_.reset();
}

void WindowTest::scan(const QString& file) {
  e_wad()->setText(file);
  QTest::mouseClick(b_scan(), Qt::LeftButton);
  form_->waitForScan();
}

void WindowTest::clickRow(wadui::ListBox* view, int row) {
  const QRect rect = view->visualRect(view->model()->index(row, 0));
  QVERIFY(rect.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void WindowTest::startsAsLaidOut_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("e_wad") << "e_wad" << QRect(96, 8, 185, 27);
  QTest::newRow("b_wad") << "b_wad" << QRect(288, 8, 49, 25);
  // The lists end 31 pixels higher than they used to: the status line runs
  // along the bottom edge.
  QTest::newRow("lb_wad") << "lb_wad" << QRect(8, 8, 81, 321 - 26);
  QTest::newRow("b_scan") << "b_scan" << QRect(96, 40, 65, 33);
  QTest::newRow("lb_sub") << "lb_sub" << QRect(8, 336 - 26, 81, 105);
  // The translation's row (26 pixels and a gap) below the text list.
  QTest::newRow("lb_list") << "lb_list" << QRect(96, 80, 577, 361 - 26 - 30);
  QTest::newRow("b_translation") << "b_translation" << QRect(96, 415 - 26, 188, 26);
  QTest::newRow("c_texts") << "c_texts" << QRect(200, 48, 89, 17);
  QTest::newRow("b_about") << "b_about" << QRect(648, 8, 25, 25);
}

void WindowTest::startsAsLaidOut() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QWidget* control = form_->findChild<QWidget*>(name);
  QVERIFY(control);
  QCOMPARE(control->parentWidget(), form_.get());
  QCOMPARE(control->geometry(), geometry);
  QCOMPARE(control->font().family(), QStringLiteral("Arial"));
  QVERIFY(control->font().bold());
  QCOMPARE(control->font().pixelSize(), 16);
}

void WindowTest::startState() {
  QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
  QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
  QCOMPARE(form_->pos(), QPoint(192, 107));
  QCOMPARE(form_->size(), QSize(688, 446));  // inside the frame of a 696 x 480 window
  QCOMPARE(form_->backgroundRole(), QPalette::Button);
  QCOMPARE(e_wad()->text(), QStringLiteral("G:\\WAD.WAD"));
  QCOMPARE(b_wad()->text(), QStringLiteral("..."));
  QCOMPARE(b_scan()->text(), QStringLiteral("Scan!"));
  QCOMPARE(c_texts()->text(), QStringLiteral("c_texts"));
  QVERIFY(!c_texts()->isChecked());
  const QStringList startRows = {"213", "456", "49798"};
  QCOMPARE(rowsOf(lb_wad()), startRows);
  QCOMPARE(rowsOf(lb_sub()), startRows);
  QCOMPARE(lb_wad()->selectedRow(), -1);
  QCOMPARE(lb_list()->model()->rowCount(), 0);
  QVERIFY(form_->currentTexts()->empty());
  QCOMPARE(form_->results().listedCount(), 0);
  for (wadui::ListBox* view : {lb_wad(), lb_sub()}) {
    QCOMPARE(view->visualRect(view->model()->index(0, 0)).height(), 19);
    QCOMPARE(view->visualRect(view->model()->index(1, 0)).top(),
             view->visualRect(view->model()->index(0, 0)).top() + 19);
  }
}

void WindowTest::tabOrderFollowsTheControls() {
  // The left lists, then the rest row by row from the top left, the text list
  // last; the path box has the focus at start.
  const QList<QWidget*> expected = {lb_wad(),  b_wad(),    b_scan(),      lb_sub(),   lb_list(),
                                    c_texts(), b_about(),  e_wad(),       b_export(), b_regex(),
                                    b_find(),  e_filter(), cb_codePage(), b_case()};
  QList<QWidget*> order;
  QWidget* w = lb_wad();
  for (int steps = 0; steps < 200 && order.size() < expected.size(); ++steps) {
    if (expected.contains(w) && !order.contains(w)) order << w;
    w = w->nextInFocusChain();
  }
  QCOMPARE(order.size(), expected.size());
  QCOMPARE(order.mid(0, 2), (QList<QWidget*>{lb_wad(), lb_sub()}));
  // Right of the left lists: a row at a time (a control whose top is below
  // the next one's bottom comes before it never), left to right.
  for (qsizetype i = 3; i < order.size(); ++i) {
    const QRect before = order[i - 1]->geometry(), now = order[i]->geometry();
    const bool sameRow = before.top() < now.bottom() && now.top() < before.bottom();
    QVERIFY2(sameRow ? before.left() < now.left() : before.bottom() < now.bottom(),
             qPrintable(order[i - 1]->objectName() + " before " + order[i]->objectName()));
  }
  QCOMPARE(order.last(), lb_list());
  for (QWidget* control : expected) QVERIFY(control->focusPolicy() & Qt::TabFocus);
  QCOMPARE(QApplication::focusWidget(), e_wad());
}

void WindowTest::aboutButtonSitsInFreeSpace() {
  QCOMPARE(b_about()->text(), QStringLiteral("?"));
  const QRect about = b_about()->geometry();
  QVERIFY(form_->rect().contains(about));
  const QList<QWidget*> others = {e_wad(),  b_wad(),   lb_wad(), b_scan(),
                                  lb_sub(), lb_list(), c_texts()};
  for (QWidget* control : others) {
    QVERIFY2(!about.intersects(control->geometry()), qPrintable(control->objectName()));
  }
}

void WindowTest::aboutBoxShowsVersion() {
  QTest::mouseClick(b_about(), Qt::LeftButton);
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("message"));
  QCOMPARE(dialogs_.boxes[0].caption, QStringLiteral("About wadtexts"));
  const QString text = dialogs_.boxes[0].text;
  QVERIFY2(text.startsWith(
               QStringLiteral("wadtexts %1\n").arg(QString::fromStdString(wad::versionText()))),
           qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("MIT licence")), qPrintable(text));
}

void WindowTest::archiveArgumentIsScannedAtStart_data() {
  QTest::addColumn<QStringList>("arguments");  // after the program's name
  QTest::addColumn<QString>("pathShown");
  QTest::addColumn<QStringList>("entryRows");
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("no argument") << QStringList{} << "G:\\WAD.WAD"
                               << QStringList{"213", "456", "49798"} << QStringList{};
  QTest::newRow("an archive") << QStringList{path("main.wad")} << path("main.wad")
                              << QStringList{"7", "12", "40", "200"} << QStringList{};
  QTest::newRow("more arguments: the first counts")
      << QStringList{path("other.wad"), path("main.wad")} << path("other.wad") << QStringList{"3"}
      << QStringList{};
  QTest::newRow("a missing file") << QStringList{path("missing.wad")} << path("missing.wad")
                                  << QStringList{"213", "456", "49798"}
                                  << QStringList{"Can`t open WAD"};
}

void WindowTest::archiveArgumentIsScannedAtStart() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, pathShown);
  QFETCH(QStringList, entryRows);
  QFETCH(QStringList, messages);
  form_->startWith(QStringList{QStringLiteral("wadtexts-gui")} + arguments);
  QCOMPARE(e_wad()->text(), pathShown);
  // The scan waits for the event loop, so the window shows before it runs.
  QCOMPARE(rowsOf(lb_wad()), (QStringList{"213", "456", "49798"}));
  QTRY_COMPARE(rowsOf(lb_wad()), entryRows);
  const auto shownMessages = [this] {
    QStringList shown;
    for (const FakeDialogs::Box& box : dialogs_.boxes) shown << box.text;
    return shown;
  };
  QTRY_COMPARE(shownMessages(), messages);
}

void WindowTest::scanListsAcceptedEntriesInOrder() {
  scan(path("main.wad"));
  QCOMPARE(dialogs_.boxes.size(), 0);
  QCOMPARE(rowsOf(lb_wad()), (QStringList{"7", "12", "40", "200"}));
  QCOMPARE(lb_wad()->selectedRow(), -1);
  QCOMPARE(lb_sub()->model()->rowCount(), 0);
  QCOMPARE(lb_list()->model()->rowCount(), 0);
}

void WindowTest::failedScanShowsItsMessage_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("rowsLeft");  // in both lb_wad and lb_sub
  const QStringList startRows = {"213", "456", "49798"};
  QTest::newRow("start path, no such file") << "G:\\WAD.WAD"
                                            << "Can`t open WAD" << startRows;
  QTest::newRow("missing file") << "missing.wad"
                                << "Can`t open WAD" << startRows;
  QTest::newRow("a folder") << "."
                            << "Can`t open WAD" << startRows;
  QTest::newRow("shorter than the directory") << "short.wad"
                                              << "Header read error!" << QStringList{};
  QTest::newRow("table past the end") << "past_end.wad"
                                      << "Sufiles read error!" << QStringList{};
}

void WindowTest::failedScanShowsItsMessage() {
  QFETCH(QString, file);
  QFETCH(QString, message);
  QFETCH(QStringList, rowsLeft);
  // Relative names are placed in the fixture folder; the start path stays as is.
  scan(file.contains('\\') ? file : path(file.toUtf8().constData()));
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("message"));
  QCOMPARE(dialogs_.boxes[0].caption, QStringLiteral("Form1"));
  QCOMPARE(dialogs_.boxes[0].text, message);
  QCOMPARE(rowsOf(lb_wad()), rowsLeft);
  QCOMPARE(rowsOf(lb_sub()), rowsLeft);
}

void WindowTest::searchReadFailureShowsErrorAndKeepsListedEntries() {
  scan(path("cut.wad"));
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("error"));
  QCOMPARE(dialogs_.boxes[0].caption, QStringLiteral("Form1"));
  QVERIFY2(dialogs_.boxes[0].text.startsWith(QStringLiteral("Stream read error")),
           qPrintable(dialogs_.boxes[0].text));
  QCOMPARE(rowsOf(lb_wad()), (QStringList{"7", "12"}));

  // The entry searched before the failure can still be browsed.
  clickRow(lb_wad(), 0);
  QCOMPARE(rowsOf(lb_sub()), (QStringList{"7_1", "-", "7_3"}));
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
}

void WindowTest::choosingEntryListsSubfilesAndShowsFirst_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QStringList>("subfiles");
  QTest::addColumn<QStringList>("texts");
  QTest::newRow("texts, none, empty table") << 0 << QStringList{"7_1", "-", "7_3"} << kEscaped7;
  QTest::newRow("two tables") << 1 << QStringList{"12_1", "12_2"} << QStringList{"$01one"};
  QTest::newRow("no text table at all") << 3 << QStringList{"-", "-"} << QStringList{};
}

void WindowTest::choosingEntryListsSubfilesAndShowsFirst() {
  QFETCH(int, row);
  QFETCH(QStringList, subfiles);
  QFETCH(QStringList, texts);
  scan(path("main.wad"));
  clickRow(lb_wad(), row);
  QCOMPARE(lb_wad()->selectedRow(), row);
  QCOMPARE(rowsOf(lb_sub()), subfiles);
  QCOMPARE(lb_sub()->selectedRow(), 0);
  QCOMPARE(lb_sub()->currentIndex().row(), 0);
  QCOMPARE(rowsOf(lb_list()), texts);
  QCOMPARE(form_->currentTexts()->size(), size_t(texts.size()));
  QCOMPARE(lb_list()->visualRect(lb_list()->model()->index(0, 0)).height(),
           texts.isEmpty() ? 0 : 19);
}

void WindowTest::entryWithoutSubfilesLeavesTextsAlone() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  const wad::SharedTextTable shown = form_->currentTexts();
  clickRow(lb_wad(), 2);  // entry 40
  QCOMPARE(lb_wad()->selectedRow(), 2);
  QCOMPARE(lb_sub()->model()->rowCount(), 0);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(form_->currentTexts(), shown);
}

void WindowTest::choosingSubfileShowsItsTexts() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 1);  // entry 12
  clickRow(lb_sub(), 1);
  QCOMPARE(rowsOf(lb_list()), (QStringList{"$01two", "$01three"}));

  clickRow(lb_wad(), 0);  // entry 7
  clickRow(lb_sub(), 1);  // "-": nothing
  QCOMPARE(lb_list()->model()->rowCount(), 0);
  QVERIFY(form_->currentTexts()->empty());
  clickRow(lb_sub(), 0);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  clickRow(lb_sub(), 2);  // a text table without texts: a numbered row, nothing shown
  QCOMPARE(lb_list()->model()->rowCount(), 0);

  // Pressing the chosen row again shows its texts again.
  clickRow(lb_sub(), 0);
  lb_list()->selectRowQuietly(2);
  clickRow(lb_sub(), 0);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(lb_list()->selectedRow(), -1);
}

void WindowTest::keyboardChoosesRows() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  lb_wad()->setFocus();
  QTest::keyClick(lb_wad(), Qt::Key_Down);  // entry 12
  QCOMPARE(rowsOf(lb_sub()), (QStringList{"12_1", "12_2"}));
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01one"});

  lb_sub()->setFocus();
  QTest::keyClick(lb_sub(), Qt::Key_Down);
  QCOMPARE(lb_sub()->selectedRow(), 1);
  QCOMPARE(rowsOf(lb_list()), (QStringList{"$01two", "$01three"}));

  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_End);
  QCOMPARE(lb_list()->selectedRow(), 1);

  lb_wad()->setFocus();
  QTest::keyClick(lb_wad(), Qt::Key_End);  // entry 200
  QCOMPARE(rowsOf(lb_sub()), (QStringList{"-", "-"}));
  QCOMPARE(lb_list()->model()->rowCount(), 0);
}

// Rows are laid out a batch at a time after they change: a row beyond the
// first batch is still scrolled to at once (a find's result, a text chosen
// again after a filter).
void WindowTest::farRowIsReachedWhileRowsAreLaidOut() {
  wadui::ListBox list;
  QStringListModel rows;
  list.setModel(&rows);
  list.resize(200, 200);
  list.show();
  QStringList many;
  for (int i = 0; i < 3 * wadui::ListBox::kLayoutBatch; ++i) many << QString::number(i);
  rows.setStringList(many);
  const QModelIndex last = rows.index(int(many.size()) - 1);
  list.scrollTo(last);
  QVERIFY(list.viewport()->rect().contains(list.visualRect(last)));
  QCOMPARE(list.indexAt(list.visualRect(last).center()), last);
}

// A row's note (its counts) is drawn at its right end only where the row's
// own text leaves room: a count of problems after an entry's number is never
// drawn over.
void WindowTest::noteGivesWayToTheRowsText() {
  wadui::RowListModel rows;
  rows.append(QStringLiteral("3  \u26A012"));
  wadui::ListBox list;
  list.setModel(&rows);
  list.show();
  for (int width : {60, 300}) {
    list.resize(width, 60);
    rows.setNote(0, QString(), QString());
    const QImage bare = list.viewport()->grab().toImage();
    rows.setNote(0, QStringLiteral("5 \u00B7 13"), QStringLiteral("5 subfiles, 13 texts"));
    const QImage noted = list.viewport()->grab().toImage();
    QCOMPARE(noted == bare, width == 60);
  }
}

void WindowTest::pressingOutsideRowsKeepsChoice() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 1);
  QTest::mouseClick(lb_wad()->viewport(), Qt::LeftButton, {},
                    QPoint(10, lb_wad()->viewport()->height() - 5));
  QTest::mouseClick(lb_wad()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    lb_wad()->visualRect(lb_wad()->model()->index(1, 0)).center());
  QCOMPARE(lb_wad()->selectedRow(), 1);
  QCOMPARE(rowsOf(lb_sub()), (QStringList{"12_1", "12_2"}));
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01one"});
}

void WindowTest::startRowsHaveNoEntryBehindThem() {
  const QStringList startRows = {"213", "456", "49798"};
  clickRow(lb_wad(), 1);  // "456"
  QCOMPARE(lb_sub()->model()->rowCount(), 0);
  QCOMPARE(rowsOf(lb_wad()), startRows);
  QCOMPARE(dialogs_.boxes.size(), 0);

  // A start row of lb_sub empties lb_list, even while it shows texts from an
  // earlier scan whose file can no longer be opened.
  TForm1 other(&dialogs_);
  other.show();
  QVERIFY(QTest::qWaitForWindowExposed(&other));
  clickRow(other.lb_sub, 2);  // "49798" before any scan
  QCOMPARE(other.lb_list->model()->rowCount(), 0);
  QCOMPARE(rowsOf(other.lb_sub), startRows);
  QCOMPARE(dialogs_.boxes.size(), 0);
}

void WindowTest::checkBoxSwapsEveryRowInPlace() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  clickRow(lb_list(), 1);
  QSignalSpy resets(lb_list()->model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(lb_list()->model(), &QAbstractItemModel::dataChanged);

  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QVERIFY(c_texts()->isChecked());
  QCOMPARE(rowsOf(lb_list()), kBodies7);  // the empty body row included
  QCOMPARE(lb_list()->selectedRow(), 1);

  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(lb_list()->selectedRow(), 1);
  QCOMPARE(resets.size(), 0);
  QCOMPARE(changes.size(), 2);

  // A subfile chosen while ticked comes in the body form.
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  clickRow(lb_wad(), 1);
  QCOMPARE(rowsOf(lb_list()), QStringList{"one"});
}

void WindowTest::newScanKeepsTextsUntilEntryChosen() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  clickRow(lb_list(), 2);

  scan(path("other.wad"));
  QCOMPARE(rowsOf(lb_wad()), QStringList{"3"});
  QCOMPARE(lb_sub()->model()->rowCount(), 0);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(form_->currentTexts()->size(), size_t(3));
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QCOMPARE(rowsOf(lb_list()), kBodies7);
  QCOMPARE(lb_list()->selectedRow(), 2);

  clickRow(lb_wad(), 0);
  QCOMPARE(rowsOf(lb_sub()), QStringList{"3_1"});
  QCOMPARE(rowsOf(lb_list()), QStringList{"other"});

  // A scan that cannot open its file changes nothing either.
  scan(path("missing.wad"));
  QCOMPARE(rowsOf(lb_wad()), QStringList{"3"});
  QCOMPARE(rowsOf(lb_sub()), QStringList{"3_1"});
  QCOMPARE(rowsOf(lb_list()), QStringList{"other"});
}

void WindowTest::fileDialogFillsPathOnlyWhenConfirmed_data() {
  QTest::addColumn<bool>("confirm");
  QTest::addColumn<QString>("expected");
  QTest::newRow("cancelled") << false << "G:\\WAD.WAD";
  QTest::newRow("confirmed") << true << "/data/archives/GAME.WAD";
}

void WindowTest::fileDialogFillsPathOnlyWhenConfirmed() {
  QFETCH(bool, confirm);
  QFETCH(QString, expected);
  if (confirm) dialogs_.fileAnswer = QStringLiteral("/data/archives/GAME.WAD");
  QTest::mouseClick(b_wad(), Qt::LeftButton);
  QCOMPARE(dialogs_.fileDialogStarts, (QStringList{"G:\\WAD.WAD", "G:\\WAD.WAD"}));
  // Archives first, then anything.
  QCOMPARE(dialogs_.fileFilters, (QStringList{"WAD archives (*.wad *.WAD)", "All files (*)"}));
  QCOMPARE(e_wad()->text(), expected);
}

void WindowTest::realMessageBoxesCarryCaptionAndText_data() {
  QTest::addColumn<bool>("error");
  QTest::addColumn<int>("icon");
  QTest::newRow("message") << false << int(QMessageBox::NoIcon);
  QTest::newRow("error") << true << int(QMessageBox::Critical);
}

void WindowTest::realMessageBoxesCarryCaptionAndText() {
  QFETCH(bool, error);
  QFETCH(int, icon);
  QString caption, text, detail;
  int shownIcon = -1;
  QMessageBox::StandardButtons buttons;
  whenModal<QMessageBox>([&](QMessageBox* box) {
    caption = box->windowTitle();
    text = box->text();
    detail = box->informativeText();
    shownIcon = int(box->icon());
    buttons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  });
  wadui::QtDialogs dialogs;
  const QString why = QStringLiteral("/tmp/x.wad: does not look like a WAD archive");
  if (error)
    dialogs.showError(form_.get(), QStringLiteral("Form1"), QStringLiteral("Header read error!"),
                      why);
  else
    dialogs.showMessage(form_.get(), QStringLiteral("Form1"), QStringLiteral("Header read error!"),
                        why);
  QCOMPARE(caption, QStringLiteral("Form1"));
  QCOMPARE(text, QStringLiteral("Header read error!"));
  QCOMPARE(detail, why);  // shown at once, below the message
  QCOMPARE(shownIcon, icon);
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void WindowTest::realFileDialogStartsFromPathBox() {
  const QString archive = path("main.wad");
  QString shownName;
  QStringList filters;
  whenModal<QFileDialog>([&](QFileDialog* dialog) {
    shownName = dialog->selectedFiles().value(0);
    filters = dialog->nameFilters();
    dialog->reject();
  });
  wadui::QtDialogs dialogs;
  const QStringList offered = {"WAD archives (*.wad *.WAD)", "All files (*)"};
  QCOMPARE(dialogs.chooseFile(form_.get(), archive, archive, offered), std::nullopt);
  QCOMPARE(shownName, archive);
  QCOMPARE(filters, offered);

  whenModal<QFileDialog>([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
  QCOMPARE(dialogs.chooseFile(form_.get(), archive, archive, offered),
           std::optional<QString>(archive));
}

void WindowTest::copyPutsShownRowOnClipboard() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  clickRow(lb_list(), 0);
  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), kEscaped7[0]);

  QTest::mouseClick(c_texts(), Qt::LeftButton);
  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), kBodies7[0]);

  // The context menu's "Copy".
  QAction* copy = nullptr;
  for (QAction* a : lb_list()->actions())
    if (a->text() == QLatin1String("Copy")) copy = a;
  QVERIFY(copy);
  QCOMPARE(lb_list()->contextMenuPolicy(), Qt::ActionsContextMenu);
  lb_list()->selectRowQuietly(2);
  copy->trigger();
  QCOMPARE(QGuiApplication::clipboard()->text(), kBodies7[2]);
}

void WindowTest::tooltipShowsWhereTextWasFound() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  const wad::subsublist_& r = form_->currentTexts()->record(1);
  const QString tip = lb_list()->model()->index(1, 0).data(Qt::ToolTipRole).toString();
  const auto both = [](int32_t v) {
    return QStringLiteral("0x%1 (%2)").arg(QString::number(v, 16).toUpper()).arg(v);
  };
  QCOMPARE(tip, QStringLiteral("pointerOffset %1\nfirstPointer %2\ntextOffset %3")
                    .arg(both(r.pointerOffset), both(r.firstPointer), both(r.textOffset)));
  QVERIFY(r.pointerOffset > 0 && r.firstPointer > r.pointerOffset);
}

void WindowTest::droppedFileGoesToPathBox() {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path("main.wad"))});
  const QPoint at = lb_list()->geometry().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form_.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form_.get(), &drop);
  QCOMPARE(e_wad()->text(), path("main.wad"));

  // Something that is no local file is refused.
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  refused.setAccepted(false);
  QCoreApplication::sendEvent(form_.get(), &refused);
  QVERIFY(!refused.isAccepted());
}

void WindowTest::controlsFollowWindowSize_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("start") << QSize(688, 446);
  QTest::newRow("larger") << QSize(900, 600);
  QTest::newRow("much larger") << QSize(1600, 1100);
  QTest::newRow("minimum") << QSize();
}

void WindowTest::controlsFollowWindowSize() {
  QFETCH(QSize, size);
  if (!size.isValid()) size = form_->minimumSize();
  form_->resize(size);
  QCOMPARE(form_->size(), size);
  const int dx = size.width() - 688, dy = size.height() - 446;

  // The status line runs along the bottom edge; lb_list keeps its margins to
  // the right edge and the status line, less the translation's row (26 pixels
  // and a gap); "?" follows the right edge; the path
  // box grows by half the extra width, "..." beside it.
  const int listsBottom = size.height() - 5 - 22 - 4;
  QCOMPARE(statusLine()->geometry(), QRect(8, size.height() - 5 - 22, size.width() - 8 - 15, 22));
  QCOMPARE(lb_list()->geometry(), QRect(96, 80, size.width() - 96 - 15, listsBottom - 80 - 30));
  QCOMPARE(b_about()->geometry(), QRect(size.width() - 15 - 25, 8, 25, 25));
  QCOMPARE(e_wad()->geometry(), QRect(96, 8, 185 + dx / 2, 27));
  QCOMPARE(b_wad()->geometry(), QRect(288 + dx / 2, 8, 49, 25));
  // The entry and subfile lists fill the left edge; the subfile list never
  // gets smaller than its five rows.
  const QRect entries = lb_wad()->geometry(), subfiles = lb_sub()->geometry();
  QCOMPARE(entries.topLeft(), QPoint(8, 8));
  QCOMPARE(subfiles.bottom(), listsBottom - 1);
  QCOMPARE(subfiles.top(), entries.bottom() + 1 + 7);
  QCOMPARE(subfiles.height(), 105 + qMax(0, dy) / 4);
  QVERIFY(entries.height() >= 120);
  QCOMPARE(entries.height(), 321 - 26 + dy - qMax(0, dy) / 4);

  // Nothing leaves the window, nothing overlaps, nothing is squeezed below
  // what it needs.
  QList<QWidget*> shown;
  for (QWidget* w : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isHidden()) shown << w;
  }
  QVERIFY(shown.size() >= 9);
  for (QWidget* w : shown) {
    QVERIFY2(form_->rect().contains(w->geometry()), qPrintable(w->objectName()));
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w))
      QVERIFY2(w->width() >= w->minimumSizeHint().width() || w->width() >= 25,
               qPrintable(w->objectName()));
    for (QWidget* other : shown) {
      if (other != w)
        QVERIFY2(!w->geometry().intersects(other->geometry()),
                 qPrintable(w->objectName() + " and " + other->objectName()));
    }
  }
}

void WindowTest::enterInPathBoxScans() {
  e_wad()->setText(path("main.wad"));
  e_wad()->setFocus();
  QTest::keyClick(e_wad(), Qt::Key_Return);
  QTRY_COMPARE(rowsOf(lb_wad()), (QStringList{"7", "12", "40", "200"}));
  QTest::keyClick(e_wad(), Qt::Key_Enter);  // the keypad's, too
  e_wad()->setText(path("other.wad"));
  QTest::keyClick(e_wad(), Qt::Key_Enter);
  QTRY_COMPARE(rowsOf(lb_wad()), QStringList{"3"});
  QCOMPARE(dialogs_.boxes.size(), 0);
}

void WindowTest::statusLineNamesShownTexts() {
  const auto status = [this] { return l_status()->toolTip(); };
  QCOMPARE(status(), QString());
  scan(path("main.wad"));
  // What the scan found, until texts are shown.
  QVERIFY2(QRegularExpression(
               QStringLiteral("^main\\.wad: 4 entries, 7 subfiles, 6 texts in \\d+\\.\\d\\d s$"))
               .match(status())
               .hasMatch(),
           qPrintable(status()));
  clickRow(lb_wad(), 0);
  QCOMPARE(status(), QStringLiteral("main.wad · 7_1 · 3 texts"));
  QCOMPARE(l_status()->text(), status());  // it fits
  clickRow(lb_sub(), 1);
  QCOMPARE(status(), QStringLiteral("main.wad · 7_2: no text table"));
  clickRow(lb_sub(), 2);
  QCOMPARE(status(), QStringLiteral("main.wad · 7_3 · 0 texts"));
  clickRow(lb_wad(), 1);
  QCOMPARE(status(), QStringLiteral("main.wad · 12_1 · 1 text"));
  // An entry without subfiles leaves lb_list as it is, and says so: one
  // message at a time.
  clickRow(lb_wad(), 2);
  QCOMPARE(status(), QStringLiteral("entry 40: no subfiles"));

  // After a scan of another archive, what it found; then the texts chosen.
  scan(path("other.wad"));
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01one"});
  QVERIFY2(status().startsWith(QStringLiteral("other.wad: 1 entry, 1 subfile, 1 text in ")),
           qPrintable(status()));
  clickRow(lb_wad(), 0);
  QCOMPARE(status(), QStringLiteral("other.wad · 3_1 · 1 text"));

  // As wide as the window; a line too long to fit is cut at its end.
  QCOMPARE(l_status()->width(), form_->width() - 8 - 15);
  const QString longName = QString(80, QLatin1Char('n')) + QStringLiteral(".wad");
  QVERIFY(QFile::copy(path("other.wad"), path(qPrintable(longName))));
  scan(path(qPrintable(longName)));
  clickRow(lb_wad(), 0);
  QCOMPARE(status(), longName + QStringLiteral(" · 3_1 · 1 text"));
  const QString shown = l_status()->text();
  QVERIFY2(shown.startsWith(QStringLiteral("nnnn")) && shown.endsWith(QChar(0x2026)),
           qPrintable(shown));
  QVERIFY(l_status()->fontMetrics().horizontalAdvance(shown) <= l_status()->width());
}

void WindowTest::rowsShowTheirIndex() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  const QAbstractItemModel* model = lb_list()->model();
  for (int row = 0; row < 3; ++row)
    QCOMPARE(model->index(row, 0).data(wadui::TextListModel::kTextIndexRole).toInt(), row);
  // The index is drawn in a margin of its own, left of the text.
  const QImage image = lb_list()->grab().toImage();
  const QRect first =
      lb_list()->visualRect(model->index(0, 0)).translated(lb_list()->viewport()->pos());
  // The first pixels of the row hold the grey index, not the black text.
  int darkest = 255;
  for (int x = first.left(); x < first.left() + 14; ++x)
    for (int y = first.top(); y <= first.bottom(); ++y)
      darkest = qMin(darkest, qGray(image.pixel(x, y)));
  QVERIFY2(darkest < 220 && darkest > 80, qPrintable(QString::number(darkest)));
  // Entries and subfiles have no index.
  QVERIFY(!lb_wad()->model()->index(0, 0).data(wadui::TextListModel::kTextIndexRole).isValid());
}

void WindowTest::tooltipOfCutRowShowsWholeText() {
  scan(path("long.wad"));
  clickRow(lb_wad(), 0);
  const auto hover = [this](int row) {
    QToolTip::hideText();
    const QRect rect = lb_list()->visualRect(lb_list()->model()->index(row, 0));
    QHelpEvent event(QEvent::ToolTip, rect.center(),
                     lb_list()->viewport()->mapToGlobal(rect.center()));
    QCoreApplication::sendEvent(lb_list()->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const QString where1 = lb_list()->model()->index(1, 0).data(Qt::ToolTipRole).toString();
  QCOMPARE(hover(1), QStringLiteral("<p style='white-space:pre'>index 1\n") +
                         where1.toHtmlEscaped() + QStringLiteral("</p>"));

  // The long row is cut; its tooltip starts with the whole row as drawn (the
  // line break a mark, "<" and "&" as themselves).
  const QString tip = hover(0);
  const QString where0 = lb_list()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
  QVERIFY2(tip.startsWith(QStringLiteral("<p style='white-space:pre-wrap'>")), qPrintable(tip));
  QVERIFY2(
      tip.endsWith(QStringLiteral("index 0\n") + where0.toHtmlEscaped() + QStringLiteral("</p>")),
      qPrintable(tip));
  QTextDocument doc;
  doc.setHtml(tip);
  const QString plain = doc.toPlainText();
  QVERIFY2(plain.startsWith(kLongText), qPrintable(plain));

  // In the body form the body is shown whole.
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  doc.setHtml(hover(0));
  QVERIFY2(doc.toPlainText().startsWith(QStringLiteral("A line with <b>markup</b> & more") +
                                        wadui::RowDelegate::kHiddenMark + QStringLiteral("then")),
           qPrintable(doc.toPlainText()));
  // Wide enough, nothing is cut and the tooltip is as for a short row.
  form_->resize(1600, 446);
  QVERIFY(!hover(0).contains(QStringLiteral("pre-wrap")));
}

void WindowTest::dragCarriesShownText() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  QVERIFY(lb_list()->dragEnabled());
  const QAbstractItemModel* model = lb_list()->model();
  QVERIFY(model->flags(model->index(2, 0)) & Qt::ItemIsDragEnabled);
  std::unique_ptr<QMimeData> mime(model->mimeData({model->index(2, 0)}));
  QVERIFY(mime);
  QCOMPARE(mime->text(), kEscaped7[2]);
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  mime.reset(model->mimeData({model->index(0, 0)}));
  QCOMPARE(mime->text(), kBodies7[0]);
}

void WindowTest::filterNarrowsAndClearsKeepingChoice() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  clickRow(lb_list(), 2);  // "$01$98A"
  const auto shownIndices = [this] {
    QList<int> indices;
    const QAbstractItemModel* model = lb_list()->model();
    for (int r = 0; r < model->rowCount(); ++r)
      indices << model->index(r, 0).data(wadui::TextListModel::kTextIndexRole).toInt();
    return indices;
  };
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_F, Qt::ControlModifier);
  QVERIFY(e_filter()->hasFocus());
  QTest::keyClick(e_filter(), Qt::Key_Dollar);
  QCOMPARE(rowsOf(lb_list()), (QStringList{"$02x$CF$F0", "$01$98A"}));
  QCOMPARE(shownIndices(), (QList<int>{0, 2}));
  QCOMPARE(lb_list()->selectedRow(), 1);
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 7_1 · 2 / 3 texts"));
  QTest::keyClicks(e_filter(), QStringLiteral("9"));
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01$98A"});
  QCOMPARE(lb_list()->selectedRow(), 0);
  QTest::keyClicks(e_filter(), QStringLiteral("x"));  // nothing left
  QCOMPARE(lb_list()->model()->rowCount(), 0);
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 7_1 · 0 / 3 texts"));
  QTest::keyClick(e_filter(), Qt::Key_Backspace);
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01$98A"});
  QCOMPARE(lb_list()->selectedRow(), 0);  // chosen again once it shows

  QTest::keyClick(e_filter(), Qt::Key_Escape);
  QCOMPARE(e_filter()->text(), QString());
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(lb_list()->selectedRow(), 2);
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 7_1 · 3 texts"));
}

// Whichever form the rows show, the filter finds a text by any of its forms
// (the escaped form, the body, the whole decoded text), as the find does.
void WindowTest::filterMatchesEveryForm_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("regex");
  QTest::addColumn<bool>("caseSensitive");
  QTest::addColumn<bool>("bodies");
  QTest::addColumn<QList<int>>("texts");
  QTest::newRow("any letter case") << "PLA" << false << false << false << QList<int>{1};
  QTest::newRow("hex digits of the escaped form")
      << "$cf$f0" << false << false << false << QList<int>{0};
  QTest::newRow("a body in code page 1251")
      << QString::fromUtf8("пР") << false << false << true << QList<int>{0};
  QTest::newRow("a body while escaped forms show")
      << QString::fromUtf8("пр") << false << false << false << QList<int>{0};
  QTest::newRow("an escaped form while bodies show")
      << "plain" << false << false << true << QList<int>{1};
  QTest::newRow("only the decoded text")
      << QString::fromUtf8("xпр") << false << false << true << QList<int>{0};
  QTest::newRow("regular expression") << "^\\$0[12]" << true << false << false << QList<int>{0, 2};
  QTest::newRow("regular expression, any case") << "a$" << true << false << true << QList<int>{2};
  QTest::newRow("regex characters are plain without .*")
      << "^\\$" << false << false << false << QList<int>{};
  QTest::newRow("Aa: the case typed")
      << QString::fromUtf8("Пр") << false << true << true << QList<int>{0};
  QTest::newRow("Aa: another case")
      << QString::fromUtf8("пР") << false << true << true << QList<int>{};
  QTest::newRow("Aa: regular expression") << "^PL" << true << true << false << QList<int>{};
}

void WindowTest::filterMatchesEveryForm() {
  QFETCH(QString, pattern);
  QFETCH(bool, regex);
  QFETCH(bool, caseSensitive);
  QFETCH(bool, bodies);
  QFETCH(QList<int>, texts);
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  c_texts()->setChecked(bodies);
  b_regex()->setChecked(regex);
  b_case()->setChecked(caseSensitive);
  e_filter()->setText(pattern);
  QList<int> shown;
  const QAbstractItemModel* model = lb_list()->model();
  for (int r = 0; r < model->rowCount(); ++r)
    shown << model->index(r, 0).data(wadui::TextListModel::kTextIndexRole).toInt();
  QCOMPARE(shown, texts);
}

// Every table filtered on a thread: the rows stay until the job's arrive, and
// then they are the rows filtered at once.
void WindowTest::filterOnThreadMatchesEveryForm() {
  QFETCH(QString, pattern);
  QFETCH(bool, regex);
  QFETCH(bool, caseSensitive);
  QFETCH(bool, bodies);
  QFETCH(QList<int>, texts);
  form_->setFilterOnThreadFrom(0);
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  c_texts()->setChecked(bodies);
  b_regex()->setChecked(regex);
  b_case()->setChecked(caseSensitive);
  const QStringList before = rowsOf(lb_list());
  e_filter()->setText(pattern);
  QVERIFY(form_->isFiltering());
  QCOMPARE(rowsOf(lb_list()), before);  // nothing half-built
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 7_1 · 3 texts"));
  QTRY_VERIFY(!form_->isFiltering());
  QList<int> shown;
  const QAbstractItemModel* model = lb_list()->model();
  for (int r = 0; r < model->rowCount(); ++r)
    shown << model->index(r, 0).data(wadui::TextListModel::kTextIndexRole).toInt();
  QCOMPARE(shown, texts);
  QCOMPARE(l_status()->toolTip(),
           QStringLiteral("main.wad · 7_1 · %1 / 3 texts").arg(texts.size()));
}

void WindowTest::filterOnThreadGivesWayToNewerOnes() {
  form_->setFilterOnThreadFrom(0);
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  clickRow(lb_list(), 2);  // "$01$98A"
  // A second keystroke before the first's rows arrive: only its rows show,
  // with the chosen text chosen again.
  e_filter()->setText(QStringLiteral("$0"));
  e_filter()->setText(QStringLiteral("$01"));
  QTRY_VERIFY(!form_->isFiltering());
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01$98A"});
  QCOMPARE(lb_list()->selectedRow(), 0);
  QTest::qWait(20);  // the first filter's rows, were they queued, stay dropped
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01$98A"});

  // Another entry and subfile while a filter of 7_1 runs: the rows are the
  // new subfile's, filtered.
  e_filter()->setText(QStringLiteral("n"));  // "plain" in 7_1
  clickRow(lb_wad(), 1);                     // 12_1: "$01one"
  clickRow(lb_sub(), 1);                     // 12_2: "$01two", "$01three"
  e_filter()->setText(QStringLiteral("t"));
  QTRY_VERIFY(!form_->isFiltering());
  QCOMPARE(rowsOf(lb_list()), (QStringList{"$01two", "$01three"}));
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 12_2 · 2 / 2 texts"));
  e_filter()->setText(QStringLiteral("th"));
  clickRow(lb_sub(), 0);
  QTRY_VERIFY(!form_->isFiltering());
  QCOMPARE(lb_list()->model()->rowCount(), 0);
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 12_1 · 0 / 1 text"));
}

void WindowTest::filterOnThreadEndsSafely() {
  form_->setFilterOnThreadFrom(0);
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  // A new scan leaves lb_list's texts as they are, so their filter ends too.
  e_filter()->setText(QStringLiteral("a"));
  scan(path("main.wad"));
  QTRY_VERIFY(!form_->isFiltering());
  QCOMPARE(rowsOf(lb_list()), (QStringList{"plain", "$01$98A"}));
  // Closing the window while a filter runs.
  e_filter()->setText(QStringLiteral("pl"));
  QVERIFY(form_->isFiltering());
  form_.reset();
  QTest::qWait(20);  // its rows, were they queued, go nowhere
}

// A find result in a subfile filtered on a thread: the filter is cleared when
// its rows hide the text, and kept when they show it.
void WindowTest::findResultOnFilterOnThread() {
  form_->setFilterOnThreadFrom(0);
  scan(path("main.wad"));
  clickRow(lb_wad(), 1);
  e_filter()->setText(QStringLiteral("$CF"));
  QTRY_VERIFY(!form_->isFiltering());
  QVERIFY(form_->showText(7, 1, 0));
  QVERIFY(!form_->isFiltering());
  QCOMPARE(e_filter()->text(), QStringLiteral("$CF"));
  QCOMPARE(rowsOf(lb_list()), QStringList{"$02x$CF$F0"});
  QCOMPARE(lb_list()->selectedRow(), 0);
  QVERIFY(form_->showText(7, 1, 1));  // "plain", hidden by the filter
  QCOMPARE(e_filter()->text(), QString());
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(lb_list()->selectedRow(), 1);
  QTest::qWait(20);  // nothing still queued changes them
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(lb_list()->selectedRow(), 1);
}

void WindowTest::badPatternIsMarkedAtTheBox() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  const QColor normal = e_filter()->palette().color(QPalette::Base);
  e_filter()->setText(QStringLiteral("pl"));
  QCOMPARE(rowsOf(lb_list()), QStringList{"plain"});
  b_regex()->setChecked(true);
  e_filter()->setText(QStringLiteral("pl(ai"));
  QVERIFY(e_filter()->palette().color(QPalette::Base) != normal);
  QVERIFY2(e_filter()->toolTip().startsWith(QStringLiteral("Bad regular expression: ")),
           qPrintable(e_filter()->toolTip()));
  QCOMPARE(rowsOf(lb_list()), QStringList{"plain"});  // as it was
  e_filter()->setText(QStringLiteral("pl(ai)"));
  QCOMPARE(e_filter()->palette().color(QPalette::Base), normal);
  QVERIFY(!e_filter()->toolTip().startsWith(QStringLiteral("Bad")));
  QCOMPARE(rowsOf(lb_list()), QStringList{"plain"});
  QCOMPARE(dialogs_.boxes.size(), 0);
}

void WindowTest::filteredRowsNameTheirOwnText() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  e_filter()->setText(QStringLiteral("$98"));  // text 2 alone, at row 0
  const QAbstractItemModel* model = lb_list()->model();
  QCOMPARE(model->rowCount(), 1);
  const wad::subsublist_& r = form_->currentTexts()->record(2);
  QVERIFY2(model->index(0, 0)
               .data(Qt::ToolTipRole)
               .toString()
               .startsWith(QStringLiteral("pointerOffset 0x%1 ")
                               .arg(QString::number(r.pointerOffset, 16).toUpper())),
           qPrintable(model->index(0, 0).data(Qt::ToolTipRole).toString()));
  std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0, 0)}));
  QCOMPARE(mime->text(), kEscaped7[2]);
  clickRow(lb_list(), 0);
  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), kEscaped7[2]);
}

void WindowTest::filterFollowsFormAndSubfile() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 1);  // entry 12
  e_filter()->setText(QStringLiteral("$01t"));
  QCOMPARE(lb_list()->model()->rowCount(), 0);  // "$01one"
  clickRow(lb_sub(), 1);                        // the filter stays on another subfile
  QCOMPARE(rowsOf(lb_list()), (QStringList{"$01two", "$01three"}));
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 12_2 · 2 / 2 texts"));
  // Ticking c_texts shows the same texts' bodies: the filter looks in every
  // form, whichever shows.
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QCOMPARE(rowsOf(lb_list()), (QStringList{"two", "three"}));
  e_filter()->setText(QStringLiteral("T"));
  QCOMPARE(rowsOf(lb_list()), (QStringList{"two", "three"}));
  e_filter()->setText(QStringLiteral("Th"));
  QCOMPARE(rowsOf(lb_list()), QStringList{"three"});
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01three"});
}

void WindowTest::codePageChoiceRedrawsBodies() {
  QStringList offered;
  for (int i = 0; i < cb_codePage()->count(); ++i) offered << cb_codePage()->itemText(i);
  QStringList supported;
  for (const std::string& name : wad::text::supportedCodePageNames())
    supported << QString::fromStdString(name);
  QCOMPARE(offered, supported << QStringLiteral("Table file..."));
  QCOMPARE(cb_codePage()->currentText(), QStringLiteral("windows-1251"));
  QVERIFY(offered.contains(QStringLiteral("KOI8-R")));

  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  clickRow(lb_list(), 0);
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QCOMPARE(rowsOf(lb_list()), kBodies7);
  QSignalSpy changes(lb_list()->model(), &QAbstractItemModel::dataChanged);
  // Bytes CF F0, "Пр" in code page 1251, are "оП" in KOI8-R.
  cb_codePage()->textActivated(QStringLiteral("KOI8-R"));
  QCOMPARE(changes.size(), 1);
  QCOMPARE(rowsOf(lb_list())[0], QString::fromUtf8("\u043E\u041F"));
  QCOMPARE(lb_list()->selectedRow(), 0);
  // The escaped form stays as it is.
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  // A filter of the bodies follows the page.
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  e_filter()->setText(QString::fromUtf8("\u041E"));  // "О"
  QCOMPARE(lb_list()->model()->rowCount(), 1);
  cb_codePage()->textActivated(QStringLiteral("windows-1251"));
  QCOMPARE(lb_list()->model()->rowCount(), 0);
  QCOMPARE(cb_codePage()->currentText(), QStringLiteral("windows-1251"));
  QCOMPARE(dialogs_.boxes.size(), 0);
  // Set from outside, the box shows it.
  QVERIFY(form_->setCodePage(QStringLiteral("utf-8")));
  QCOMPARE(cb_codePage()->currentText(), QStringLiteral("UTF-8"));
}

void WindowTest::tableFileChoiceRedrawsBodies() {
  const QString bad = path("bad.tbl"), good = path("game.tbl");
  for (const auto& [file, contents] :
       {std::pair{bad, "CF=P\nCF=Q\n"}, {good, "CF=P\nF0=r\n41=a\n"}}) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contents);
  }
  scan(path("main.wad"));
  clickRow(form_->lb_wad, 0);
  QTest::mouseClick(form_->c_texts, Qt::LeftButton);
  // A table that does not read: an error naming its line; the code page stays.
  dialogs_.fileAnswer = bad;
  form_->cb_codePage->textActivated(QStringLiteral("Table file..."));
  QCOMPARE(dialogs_.boxes.size(), 1);
  QVERIFY2(dialogs_.boxes[0].text.startsWith(QStringLiteral("bad.tbl:2: ")),
           qPrintable(dialogs_.boxes[0].text));
  QCOMPARE(form_->cb_codePage->currentText(), QStringLiteral("windows-1251"));
  QCOMPARE(rowsOf(form_->lb_list), kBodies7);
  // A byte the table has no entry for shows as [$XX].
  dialogs_.fileAnswer = good;
  form_->cb_codePage->textActivated(QStringLiteral("Table file..."));
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(form_->cb_codePage->currentText(), QStringLiteral("game.tbl"));
  QCOMPARE(rowsOf(form_->lb_list), (QStringList{"Pr", "", "[$98]a"}));
  form_->e_filter->setText(QStringLiteral("[$98]"));
  QCOMPARE(rowsOf(form_->lb_list), QStringList{"[$98]a"});
  // Back to a code page, and a cancelled dialog changes nothing.
  form_->cb_codePage->textActivated(QStringLiteral("windows-1251"));
  QCOMPARE(rowsOf(form_->lb_list), QStringList{});
  dialogs_.fileAnswer.reset();
  form_->cb_codePage->textActivated(QStringLiteral("Table file..."));
  QCOMPARE(form_->cb_codePage->currentText(), QStringLiteral("windows-1251"));
  form_->cb_codePage->textActivated(QStringLiteral("game.tbl"));
  QCOMPARE(rowsOf(form_->lb_list), QStringList{"[$98]a"});
}

void WindowTest::longScanCancelledKeepsWhatWasListed_data() {
  QTest::addColumn<bool>("escape");  // else Stop
  QTest::newRow("Esc") << true;
  QTest::newRow("Stop") << false;
}

void WindowTest::longScanCancelledKeepsWhatWasListed() {
  QFETCH(bool, escape);
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  holdScan();
  QVERIFY(QApplication::overrideCursor() == nullptr);
  // The window answers meanwhile; after 200 ms the progress bar and Stop
  // take the status line's place.
  QTRY_VERIFY(p_progress()->isVisible());
  QVERIFY(b_stop()->isVisible());
  QVERIFY(!l_status()->isVisible());
  QVERIFY(form_->isScanning());
  // The bar shows its percentage.
  QVERIFY(p_progress()->isTextVisible());
  QVERIFY2(QRegularExpression(QStringLiteral("^\\d+%$")).match(p_progress()->text()).hasMatch(),
           qPrintable(p_progress()->text()));

  if (escape) {
    lb_list()->setFocus();
    QTest::keyClick(lb_list(), Qt::Key_Escape);
  } else {
    QTest::mouseClick(b_stop(), Qt::LeftButton);
  }
  gateOpen_ = true;
  form_->waitForScan();
  QCOMPARE(dialogs_.boxes.size(), 0);
  QVERIFY(!p_progress()->isVisible());
  QVERIFY(l_status()->isVisible());
  QCOMPARE(rowsOf(lb_wad()), kMainEntries.mid(0, heldListed_));
  QCOMPARE(form_->results().listedCount(), heldListed_);
  // How far it got (what it never reached: stoppedScanMarksWhatItNeverReached).
  QVERIFY2(l_status()->toolTip().startsWith(
               QStringLiteral("Scan cancelled: %1 of 4 entries listed").arg(heldListed_)),
           qPrintable(l_status()->toolTip()));
  // What was listed can be browsed.
  clickRow(lb_wad(), 0);
  QCOMPARE(rowsOf(lb_sub()), (QStringList{"7_1", "-", "7_3"}));
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
}

void WindowTest::entriesSearchedCanBeBrowsedWhileScanning() {
  holdScan();
  // Entry 7's search is over.
  clickRow(lb_wad(), 0);
  QCOMPARE(rowsOf(lb_sub()), (QStringList{"7_1", "-", "7_3"}));
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(l_status()->toolTip(), QStringLiteral("held.wad · 7_1 · 3 texts"));
  // The last listed entry is being searched: nothing of it shows yet.
  clickRow(lb_wad(), heldListed_ - 1);
  QCOMPARE(lb_sub()->model()->rowCount(), 0);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QCOMPARE(l_status()->toolTip(),
           QStringLiteral("entry %1: being searched").arg(kMainEntries[heldListed_ - 1]));
  QCOMPARE(form_->results().listedCount(), 0);  // the results of before, until the end
  // Its subfiles come when its search is over.
  gateOpen_ = true;
  form_->waitForScan();
  const QStringList subfilesOf[] = {{"7_1", "-", "7_3"}, {"12_1", "12_2"}, {}, {"-", "-"}};
  QCOMPARE(rowsOf(lb_sub()), subfilesOf[heldListed_ - 1]);
  QCOMPARE(rowsOf(lb_wad()), kMainEntries);
  QCOMPARE(form_->results().listedCount(), 4);
  QCOMPARE(dialogs_.boxes.size(), 0);
}

void WindowTest::newScanReplacesRunningOne_data() {
  QTest::addColumn<QString>("next");
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("another archive") << "other.wad" << QStringList{"3"} << QStringList{};
  // The new scan cannot open its file: lb_wad keeps what the replaced scan
  // listed, and each row has its entry behind it.
  QTest::newRow("a missing file") << "missing.wad" << QStringList{}
                                  << QStringList{"Can`t open WAD"};
}

void WindowTest::newScanReplacesRunningOne() {
  QFETCH(QString, next);
  QFETCH(QStringList, entries);
  QFETCH(QStringList, messages);
  holdScan();
  // The held read goes on once the new scan has cancelled the old one.
  openGateSoon();
  scan(path(qPrintable(next)));
  if (entries.isEmpty()) entries = kMainEntries.mid(0, heldListed_);
  QStringList shown;
  for (const FakeDialogs::Box& box : dialogs_.boxes) shown << box.text;
  QCOMPARE(shown, messages);
  QCOMPARE(rowsOf(lb_wad()), entries);
  QCOMPARE(form_->results().listedCount(), entries.size());
  for (int r = 0; r < entries.size(); ++r)
    QCOMPARE(QString::number(form_->results().listedEntryAt(r)), entries[r]);
  clickRow(lb_wad(), 0);
  QVERIFY(lb_sub()->model()->rowCount() >= 1);
  QTest::qWait(20);  // notices of the replaced scan change nothing
  QCOMPARE(rowsOf(lb_wad()), entries);
}

void WindowTest::closingWhileScanningIsSafe() {
  holdScan();
  form_->close();
  testers_.clear();
  openGateSoon();
  form_.reset();  // cancels the scan and waits for it
  QCoreApplication::processEvents();
  QCOMPARE(dialogs_.boxes.size(), 0);
}

QTEST_MAIN(WindowTest)

void WindowTest::hiddenCharactersAreMarksButCopiedExactly_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<uint>("character");
  int row = 0;
  for (char32_t c : wad::testing::kHiddenCharacters) {
    QTest::newRow(
        qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper()))
        << row++ << uint(c);
  }
  QTest::newRow("U+0098 (C1 control)") << row << 0x98u;
}

void WindowTest::hiddenCharactersAreMarksButCopiedExactly() {
  QFETCH(int, row);
  QFETCH(uint, character);
  QVERIFY(form_->setCodePage(QStringLiteral("UTF-8")));
  scan(path("hidden.wad"));
  clickRow(lb_wad(), 0);
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QVERIFY(c_texts()->isChecked());

  const QString exact = QStringLiteral("a") + QChar(char16_t(character)) + QStringLiteral("b");
  const QModelIndex index = lb_list()->model()->index(row, 0);
  QCOMPARE(index.data().toString(), exact);

  // As drawn: the character is a visible mark, so it cannot reorder or hide
  // the row.
  auto* delegate = dynamic_cast<wadui::RowDelegate*>(lb_list()->itemDelegateForIndex(index));
  QVERIFY(delegate);
  QStyleOptionViewItem option;
  delegate->initStyleOption(&option, index);
  QCOMPARE(option.text,
           QStringLiteral("a") + wadui::RowDelegate::kHiddenMark + QStringLiteral("b"));

  // Copied: the exact text.
  lb_list()->selectRowQuietly(row);
  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), exact);
}

void WindowTest::codePageThatCannotBeDecodedIsShown() {
  QVERIFY(dialogs_.boxes.isEmpty());  // code page 1251 at start, without a word
  QVERIFY(c_texts()->isEnabled());
  QVERIFY(!form_->setCodePage(QStringLiteral("cp-nowhere")));
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("error"));
  QVERIFY2(dialogs_.boxes[0].text.startsWith(
               QStringLiteral("unknown code page \"cp-nowhere\"; known code pages: windows-1251")),
           qPrintable(dialogs_.boxes[0].text));

  // The page in use stays.
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  QCOMPARE(rowsOf(lb_list()), kBodies7);
}

using Scope = TForm1::ExportScope;

void WindowTest::exportWritesWhatWasChosen_data() {
  QTest::addColumn<int>("entryRow");
  QTest::addColumn<int>("subfileRow");
  QTest::addColumn<int>("scope");
  QTest::addColumn<QString>("suggested");  // in the archive's folder
  QTest::addColumn<QString>("file");       // as the dialog answers
  QTest::addColumn<int>("filter");         // 0 PO, 1 CSV
  QTest::addColumn<bool>("csv");
  QTest::addColumn<QStringList>("contexts");
  const QStringList all = {"7_1:0", "7_1:1", "7_1:2", "12_1:0", "12_2:0", "12_2:1"};
  QTest::newRow("the subfile as PO")
      << 0 << 0 << int(Scope::kSubfile) << "main_7_1.pot"
      << "out.pot" << 0 << false << QStringList{"7_1:0", "7_1:1", "7_1:2"};
  QTest::newRow("another subfile of the entry")
      << 1 << 1 << int(Scope::kSubfile) << "main_12_2.pot"
      << "out.pot" << 0 << false << QStringList{"12_2:0", "12_2:1"};
  QTest::newRow("the entry as CSV, by the name's suffix")
      << 1 << 0 << int(Scope::kEntry) << "main_12.pot"
      << "out.csv" << 0 << true << QStringList{"12_1:0", "12_2:0", "12_2:1"};
  QTest::newRow("the archive as CSV, by the filter") << 0 << 0 << int(Scope::kArchive) << "main.pot"
                                                     << "out" << 1 << true << all;
  QTest::newRow("the archive as PO, by the name's suffix")
      << -1 << 0 << int(Scope::kArchive) << "main.pot"
      << "out.po" << 1 << false << all;
  QTest::newRow("a subfile without texts: the header alone")
      << 3 << 0 << int(Scope::kSubfile) << "main_200_1.pot"
      << "out.pot" << 0 << false << QStringList{};
}

void WindowTest::exportWritesWhatWasChosen() {
  QFETCH(int, entryRow);
  QFETCH(int, subfileRow);
  QFETCH(int, scope);
  QFETCH(QString, suggested);
  QFETCH(QString, file);
  QFETCH(int, filter);
  QFETCH(bool, csv);
  QFETCH(QStringList, contexts);
  scan(path("main.wad"));
  if (entryRow >= 0) clickRow(lb_wad(), entryRow);
  if (subfileRow > 0) clickRow(lb_sub(), subfileRow);
  QVERIFY(form_->setCodePage(QStringLiteral("KOI8-R")));
  const QString written = path(qPrintable(file));
  QFile::remove(written);
  dialogs_.saveAnswer = wadui::SaveChoice{written, filter};
  // Through the button's menu, as the user would.
  QAction* action = m_export()->actions().at(scope);
  emit m_export()->aboutToShow();
  QVERIFY(action->isEnabled());
  action->trigger();
  QCOMPARE(dialogs_.saveDialogStarts, QStringList{path(qPrintable(suggested))});
  QCOMPARE(dialogs_.saveFilters, (QStringList{"PO template (*.pot *.po)", "CSV (*.csv)"}));
  QVERIFY(form_->isExporting());
  QVERIFY(!b_export()->isEnabled());  // one export at a time
  form_->waitForExport();
  QCOMPARE(dialogs_.boxes.size(), 0);
  QVERIFY(b_export()->isEnabled());
  QCOMPARE(csv ? csvContexts(written) : poContexts(written), contexts);
  const std::vector<uint8_t> bytes = wad::testing::readFile(written.toStdString());
  const std::string text(bytes.begin(), bytes.end());
  if (!csv) {
    // The chosen code page, and the archive as it was scanned.
    QVERIFY(text.find("X-Wadtexts-Code-Page: KOI8-R") != std::string::npos);
    QFile archive(path("main.wad"));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray hash =
        QCryptographicHash::hash(archive.readAll(), QCryptographicHash::Sha256).toHex();
    QVERIFY(text.find("X-Wadtexts-Archive-SHA-256: " + hash.toStdString() + "\\n") !=
            std::string::npos);
    if (!contexts.isEmpty())
      QVERIFY(text.find("#: " + path("main.wad").toStdString() + ":") != std::string::npos);
  }
  QVERIFY2(l_status()->toolTip().endsWith(QStringLiteral("%1 %2 exported to %3")
                                              .arg(contexts.size())
                                              .arg(contexts.size() == 1 ? "text" : "texts")
                                              .arg(QFileInfo(written).fileName())),
           qPrintable(l_status()->toolTip()));
  // No temporary file is left beside it.
  QCOMPARE(QDir(dir_.path()).entryList({"*.part"}, QDir::Files), QStringList{});
}

void WindowTest::exportNeedsSomethingChosen() {
  const auto enabled = [this] {
    emit m_export()->aboutToShow();
    QList<bool> on;
    for (QAction* a : m_export()->actions()) on << a->isEnabled();
    return on;
  };
  QCOMPARE(b_export()->text(), QStringLiteral("Export..."));
  QVERIFY(!b_export()->isEnabled());  // no scan yet
  // The last, "The texts shown...", only while a filter is on.
  QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
  scan(path("main.wad"));
  QVERIFY(b_export()->isEnabled());
  QCOMPARE(enabled(), (QList<bool>{false, false, true, false}));
  clickRow(lb_wad(), 2);  // entry 40: no subfiles
  QCOMPARE(enabled(), (QList<bool>{false, true, true, false}));
  clickRow(lb_wad(), 0);
  QCOMPARE(enabled(), (QList<bool>{true, true, true, false}));
  // A cancelled dialog writes nothing and says nothing.
  form_->exportTexts(Scope::kSubfile);
  QCOMPARE(dialogs_.saveDialogStarts.size(), 1);
  QVERIFY(!form_->isExporting());
  QCOMPARE(dialogs_.boxes.size(), 0);

  // While a scan runs, its results are not yet there to export.
  holdScan();
  QVERIFY(!b_export()->isEnabled());
  QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
  gateOpen_ = true;
  form_->waitForScan();
  QVERIFY(b_export()->isEnabled());
}

void WindowTest::exportFailureNamesFileAndReason_data() {
  QTest::addColumn<QString>("file");  // in the fixture folder
  QTest::addColumn<QString>("reason");
  QTest::newRow("a folder that does not exist") << "no such folder/out.pot"
                                                << "No such file or directory";
  QTest::newRow("a file in a folder's place") << "main.wad/out.csv"
                                              << "Not a directory";
}

void WindowTest::exportFailureNamesFileAndReason() {
  QFETCH(QString, file);
  QFETCH(QString, reason);
  scan(path("main.wad"));
  const QString target = path(qPrintable(file));
  dialogs_.saveAnswer = wadui::SaveChoice{target, 0};
  form_->exportTexts(Scope::kArchive);
  form_->waitForExport();
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("error"));
  QCOMPARE(dialogs_.boxes[0].caption, QStringLiteral("Form1"));
  QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("cannot write %1: %2").arg(target, reason));
  QVERIFY(!QFileInfo::exists(target));
  QVERIFY(!l_status()->toolTip().contains(QLatin1String("exported")));
  QVERIFY(b_export()->isEnabled());  // and it can be tried again
}

void WindowTest::cancelledExportWritesNothing() {
  scan(path("main.wad"));
  const QString target = path("kept.pot");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  QVERIFY(wad::testing::writeFile(target.toStdString(), old));
  std::string error;
  const std::optional<wad::text::CodePage> page = wad::text::codePageNamed("windows-1251", error);
  QVERIFY(page);
  wadui::ExportJob job(std::make_shared<const wad::ScanResults>(form_->results()), *page,
                       {target.toStdString(), "main.wad", wadui::ExportFormat::kPo, {}});
  QCOMPARE(job.total(), 6);
  QSignalSpy finished(&job, &wadui::ExportJob::finished);
  job.cancel();
  job.start();
  job.wait();
  QVERIFY(job.cancelled());
  QCOMPARE(job.error(), std::string());
  QTRY_COMPARE(finished.size(), 1);
  // The earlier file stays as it was and nothing is left beside it.
  QCOMPARE(wad::testing::readFile(target.toStdString()), old);
  QCOMPARE(QDir(dir_.path()).entryList({"*.part"}, QDir::Files), QStringList{});
}

void WindowTest::realSaveDialogOffersFormsAndAddsSuffix() {
  const QStringList filters = {"PO template (*.pot *.po)", "CSV (*.csv)"};
  QStringList shownFilters;
  bool saving = false;
  bool typed = false;
  whenModal<QFileDialog>([&](QFileDialog* dialog) {
    shownFilters = dialog->nameFilters();
    saving = dialog->acceptMode() == QFileDialog::AcceptSave;
    dialog->selectNameFilter(filters[1]);
    emit dialog->filterSelected(filters[1]);
    // Typed into the name box, as a person does: selectFile() leaves the box
    // alone once it has the focus, which it gets as soon as the dialog is
    // active, sooner or later than this handler runs.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name) name->setText(QStringLiteral("texts"));
    typed = name != nullptr;
    static_cast<QDialog*>(dialog)->accept();
  });
  wadui::QtDialogs dialogs;
  const std::optional<wadui::SaveChoice> choice =
      dialogs.chooseSaveFile(form_.get(), path("main.pot"), filters);
  QCOMPARE(shownFilters, filters);
  QVERIFY(saving);
  QVERIFY(typed);
  QVERIFY(choice);
  QCOMPARE(choice->filter, 1);
  QCOMPARE(choice->path, path("texts.csv"));  // the chosen form's suffix
}

namespace {

// What hovering `view` at `point` (in its viewport) shows; empty for nothing.
QString hoverText(QAbstractItemView* view, QPoint point) {
  QToolTip::hideText();
  // Waits for the last tip to go, so that it is not taken for this hover's.
  static_cast<void>(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
  QHelpEvent event(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
  QCoreApplication::sendEvent(view->viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The dumper's --explain lines for `archive`, as people read them.
QStringList explainLines(const QString& archive) {
  const wad::testing::ProgramResult run =
      wad::testing::runProgram({WADTEXTS_BIN, "--explain", archive.toStdString()});
  QStringList lines;
  for (const QString& line : QString::fromStdString(run.out).split('\n')) {
    if (line.contains(QLatin1String(" not listed: ")) ||
        line.contains(QLatin1String(" no text table: ")))
      lines << line;
  }
  return lines;
}

}  // namespace

void WindowTest::subfileWithoutTextTableTellsWhy_data() {
  QTest::addColumn<int>("entryRow");
  QTest::addColumn<int>("subfileRow");
  QTest::addColumn<QString>("tip");  // %1: where the first chunk's length is
  QTest::newRow("entry 7: 12 leading chunks")
      << 0 << 1
      << "7_2 no text table: leading chunk 1 of 12, length word at %1: length 0 is below 4";
  QTest::newRow("entry 200: 8 leading chunks")
      << 3 << 1
      << "200_2 no text table: leading chunk 1 of 8, length word at %1: length 0 is below 4";
  QTest::newRow("a subfile with a text table counts its texts") << 0 << 0 << "7_1: 3 texts";
}

void WindowTest::subfileWithoutTextTableTellsWhy() {
  QFETCH(int, entryRow);
  QFETCH(int, subfileRow);
  QFETCH(QString, tip);
  scan(path("reasons.wad"));
  clickRow(lb_wad(), entryRow);
  // The first chunk's length word, after the subfile's preamble.
  const qint64 lengthWord = mainLayout_[size_t(entryRow)].subfiles[size_t(subfileRow)].offset +
                            wad::build::chunksStart(mainEntries()[size_t(entryRow)].extendedLayout);
  if (tip.contains(QLatin1String("%1"))) tip = tip.arg(lengthWord);
  const QModelIndex index = lb_sub()->model()->index(subfileRow, 0);
  QCOMPARE(index.data(Qt::ToolTipRole).toString(), tip);
  QCOMPARE(hoverText(lb_sub(), lb_sub()->visualRect(index).center()), tip);
  // The dumper's --explain says the same, word for word.
  if (tip.contains(QLatin1String("no text table")))
    QVERIFY2(explainLines(path("reasons.wad")).contains(tip), qPrintable(tip));
}

void WindowTest::spaceBelowEntriesTellsWhyRowsAreMissing() {
  const QPoint below(10, lb_wad()->viewport()->height() - 5);
  QCOMPARE(hoverText(lb_wad(), below), QString());  // before any scan
  scan(path("reasons.wad"));
  const QStringList expected = {
      "rows 1-6, 8-11, 13-29, 32-39, 41-199, 201-256 not listed: empty row (offset 0, size 0)",
      "row 30 not listed: size 4096 is too small for a subfile table (it must exceed 524288)",
      "row 31 not listed: offset -8 is not positive"};
  QCOMPARE(lb_wad()->emptySpaceToolTip().split('\n'), expected);
  QCOMPARE(hoverText(lb_wad(), below), expected.join('\n'));
  // A row itself tells nothing of the others: its own counts.
  const QRect first = lb_wad()->visualRect(lb_wad()->model()->index(0, 0));
  QCOMPARE(hoverText(lb_wad(), first.center()), QStringLiteral("entry 7: 3 subfiles, 3 texts"));
  // A row alone on its line is the dumper's --explain line.
  const QStringList dumper = explainLines(path("reasons.wad"));
  QVERIFY2(dumper.contains(expected[1]) && dumper.contains(expected[2]),
           qPrintable(dumper.join('\n')));

  // While a scan runs, the rows are the new scan's and their reasons not yet
  // known.
  holdScan();
  // (lb_wad keeps the rows it had, and their reasons, until the new scan has
  // opened its file)
  QTRY_COMPARE(lb_wad()->emptySpaceToolTip(), QString());
  QCOMPARE(hoverText(lb_wad(), below), QString());
  QTRY_VERIFY(b_stop()->isVisible());
  QTest::mouseClick(b_stop(), Qt::LeftButton);
  gateOpen_ = true;
  form_->waitForScan();
  // A cancelled scan tells of the rows it read.
  QCOMPARE(lb_wad()->emptySpaceToolTip(),
           "rows 1-6, 8-11, 13-39, 41-199, 201-256 not listed: empty row (offset 0, size 0)");
}

void WindowTest::manyReasonsAreCutShort() {
  // Rows 1..30 each too small by its own size: 30 reasons, then the empty rows.
  wad::build::Archive archive = wad::build::buildArchive({});
  for (int row = 1; row <= 30; ++row) archive.setDirectoryRow(row, 4096, 4096 + row);
  QVERIFY(archive.writeTo(path("many_reasons.wad").toStdString()));
  scan(path("many_reasons.wad"));
  QCOMPARE(dialogs_.boxes.size(), 0);
  const QStringList lines = lb_wad()->emptySpaceToolTip().split('\n');
  QCOMPARE(lines.size(), wadui::kMaxReasonLines + 1);
  QCOMPARE(lines.first(),
           "row 1 not listed: size 4097 is too small for a subfile table (it must exceed 524288)");
  QCOMPARE(lines.last(), "and 7 more (wadtexts --explain lists them all)");
}

void WindowTest::findListsMatchesOfEitherForm_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<bool>("regex");
  QTest::addColumn<QString>("codePage");
  QTest::addColumn<QStringList>("found");
  QTest::newRow("escaped form, any letter case")
      << "PLAIN" << false << "windows-1251" << QStringList{"7_1:1  plain"};
  QTest::newRow("only the body holds it") << QString::fromUtf8("пр") << false << "windows-1251"
                                          << QStringList{QString::fromUtf8("7_1:0  Пр")};
  QTest::newRow("every subfile, in listed order")
      << "o" << false << "windows-1251" << QStringList{"12_1:0  $01one", "12_2:0  $01two"};
  QTest::newRow("a hex byte of the escaped form")
      << "$f0" << false << "windows-1251" << QStringList{"7_1:0  $02x$CF$F0"};
  QTest::newRow("regular expression over the bodies")
      << "^(one|two)$" << true << "windows-1251" << QStringList{"12_1:0  one", "12_2:0  two"};
  QTest::newRow("the chosen code page") << QString::fromUtf8("оп") << false << "KOI8-R"
                                        << QStringList{QString::fromUtf8("7_1:0  \u043E\u041F")};
  QTest::newRow("nothing") << "zzz" << false << "windows-1251" << QStringList{};
}

void WindowTest::findListsMatchesOfEitherForm() {
  QFETCH(QString, query);
  QFETCH(bool, regex);
  QFETCH(QString, codePage);
  QFETCH(QStringList, found);
  wadui::FindPanel* panel = findPanel();
  QAbstractItemModelTester tester(panel->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  QVERIFY(form_->setCodePage(codePage));
  scan(path("main.wad"));
  QTest::mouseClick(b_find(), Qt::LeftButton);
  QVERIFY(panel->isVisible());
  QTRY_VERIFY(panel->e_find->hasFocus());
  panel->b_findRegex->setChecked(regex);
  // Typed a key at a time where QTest can (ASCII): each key starts the find anew.
  bool ascii = true;
  for (QChar c : query) ascii = ascii && c.unicode() < 0x80;
  if (ascii)
    QTest::keyClicks(panel->e_find, query);
  else
    panel->e_find->setText(query);
  panel->waitForSearch();
  QCOMPARE(rowsOf(panel->lb_found), found);
  QCOMPARE(panel->l_found->text(), QStringLiteral("%1 of 6 texts").arg(found.size()));
}

void WindowTest::findResultShowsItsRow() {
  wadui::FindPanel* panel = findPanel();
  scan(path("main.wad"));
  // Entry 12's second subfile, filtered to "two" alone.
  clickRow(lb_wad(), 1);
  clickRow(lb_sub(), 1);
  e_filter()->setText(QStringLiteral("two"));
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01two"});

  form_->b_findClick();
  panel->e_find->setText(QStringLiteral("A"));  // "plain", "$01$98A"; "$01three" has no "a"
  panel->waitForSearch();
  panel->e_find->setText(QStringLiteral("e"));
  panel->waitForSearch();
  QCOMPARE(rowsOf(panel->lb_found), (QStringList{"12_1:0  $01one", "12_2:1  $01three"}));

  // A result that the filter hides: the filter goes.
  clickRow(panel->lb_found, 1);
  QCOMPARE(lb_wad()->selectedRow(), 1);
  QCOMPARE(lb_sub()->selectedRow(), 1);
  QCOMPARE(e_filter()->text(), QString());
  QCOMPARE(rowsOf(lb_list()), (QStringList{"$01two", "$01three"}));
  QCOMPARE(lb_list()->selectedRow(), 1);
  QCOMPARE(l_status()->toolTip(), QStringLiteral("main.wad · 12_2 · 2 texts"));

  // Another entry, chosen by keyboard in the results.
  panel->lb_found->setFocus();
  QTest::keyClick(panel->lb_found, Qt::Key_Up);
  QCOMPARE(lb_wad()->selectedRow(), 1);
  QCOMPARE(lb_sub()->selectedRow(), 0);
  QCOMPARE(rowsOf(lb_list()), QStringList{"$01one"});
  QCOMPARE(lb_list()->selectedRow(), 0);
  panel->e_find->setText(QStringLiteral("pla"));
  panel->waitForSearch();
  clickRow(panel->lb_found, 0);
  QCOMPARE(lb_wad()->selectedRow(), 0);
  QCOMPARE(rowsOf(lb_sub()), (QStringList{"7_1", "-", "7_3"}));
  QCOMPARE(lb_list()->selectedRow(), 1);
  QCOMPARE(lb_list()->currentIndex().row(), 1);

  // Enter in the query box chooses the first result; Esc clears the query,
  // then closes the window.
  panel->e_find->setText(QStringLiteral("three"));
  panel->waitForSearch();
  QTest::keyClick(panel->e_find, Qt::Key_Return);
  QCOMPARE(lb_sub()->selectedRow(), 1);
  QCOMPARE(lb_list()->selectedRow(), 1);
  QCOMPARE(panel->lb_found->selectedRow(), 0);
  QVERIFY(panel->isVisible());
  panel->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(panel));
  e_filter()->setText(QStringLiteral("t"));
  panel->e_find->setFocus();
  QTest::keyClick(panel->e_find, Qt::Key_Escape);
  QCOMPARE(panel->e_find->text(), QString());
  QCOMPARE(e_filter()->text(), QStringLiteral("t"));  // the main window's Esc is its own
  QVERIFY(panel->isVisible());
  QTest::keyClick(panel->e_find, Qt::Key_Escape);
  QVERIFY(!panel->isVisible());
  QCOMPARE(dialogs_.boxes.size(), 0);
}

void WindowTest::findFollowsTheScans() {
  wadui::FindPanel* panel = findPanel();
  QAbstractItemModelTester tester(panel->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  QCOMPARE(panel->l_found->text(), QStringLiteral("Nothing to search until a scan has ended"));
  scan(path("main.wad"));
  panel->b_findRegex->setChecked(true);
  panel->e_find->setText(QStringLiteral("o"));
  panel->waitForSearch();
  QCOMPARE(panel->model()->rowCount(), 2);

  // A bad regular expression is marked at the box; the results stay.
  const QColor normal = panel->e_find->palette().color(QPalette::Base);
  panel->e_find->setText(QStringLiteral("o("));
  QVERIFY(panel->e_find->palette().color(QPalette::Base) != normal);
  QVERIFY2(panel->e_find->toolTip().startsWith(QStringLiteral("Bad regular expression: ")),
           qPrintable(panel->e_find->toolTip()));
  QCOMPARE(panel->model()->rowCount(), 2);
  panel->e_find->setText(QStringLiteral("o"));
  panel->waitForSearch();
  QCOMPARE(panel->e_find->palette().color(QPalette::Base), normal);

  // While a scan runs there is nothing to search; when it ends, the query
  // runs over what it found.
  holdScan();
  QTRY_COMPARE(panel->l_found->text(), QStringLiteral("Nothing to search until a scan has ended"));
  QCOMPARE(panel->model()->rowCount(), 0);
  gateOpen_ = true;
  form_->waitForScan();
  panel->waitForSearch();
  QCOMPARE(panel->model()->rowCount(), 2);
  scan(path("other.wad"));
  panel->waitForSearch();
  QCOMPARE(rowsOf(panel->lb_found), QStringList{"3_1:0  $01other"});
  QCOMPARE(panel->l_found->text(), QStringLiteral("1 of 1 texts"));
}

void WindowTest::oldTextsAreGreyedUnderTheirArchive_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("box");  // the message shown, if any
  QTest::newRow("another archive") << "other.wad"
                                   << "";
  QTest::newRow("a file too short") << "short.wad"
                                    << "Header read error!";
  QTest::newRow("a subfile table past the end") << "past_end.wad"
                                                << "Sufiles read error!";
  QTest::newRow("a file that cannot be opened") << "missing.wad"
                                                << "Can`t open WAD";
}

// The texts of the scan before stay until an entry is chosen, greyed under a
// line that names where they came from.
void WindowTest::oldTextsAreGreyedUnderTheirArchive() {
  QFETCH(QString, file);
  QFETCH(QString, box);
  const auto greyed = [this] {
    return lb_list()->model()->index(0, 0).data(Qt::ForegroundRole).isValid();
  };
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  const QRect listAlone = lb_list()->geometry();
  QVERIFY(l_oldTexts()->isHidden());
  QVERIFY(!greyed());

  scan(path(qPrintable(file)));
  QCOMPARE(dialogs_.boxes.size(), box.isEmpty() ? 0 : 1);
  if (!box.isEmpty()) QCOMPARE(dialogs_.boxes[0].text, box);
  QCOMPARE(rowsOf(lb_list()), kEscaped7);
  QVERIFY(l_oldTexts()->isVisible());
  QVERIFY2(l_oldTexts()->text().contains(QStringLiteral("main.wad 7_1")),
           qPrintable(l_oldTexts()->text()));
  QVERIFY(greyed());
  // Above the rows, which make room for it.
  QCOMPARE(l_oldTexts()->geometry().top(), listAlone.top());
  QVERIFY(lb_list()->geometry().top() > l_oldTexts()->geometry().bottom());
  QCOMPARE(lb_list()->geometry().bottom(), listAlone.bottom());

  // Choosing an entry of what is listed now shows its texts as they are.
  if (lb_wad()->model()->rowCount() == 0) return;  // nothing listed to choose
  clickRow(lb_wad(), 0);
  QVERIFY(l_oldTexts()->isHidden());
  QVERIFY(!greyed());
  QCOMPARE(lb_list()->geometry(), listAlone);
}

// After Stop, what the scan never searched is "?" (not "-", which says there
// is no text table), the status line says so, and an export of it asks first.
void WindowTest::stoppedScanMarksWhatItNeverReached() {
  holdScan();
  QTest::mouseClick(form_.get(), Qt::LeftButton);  // the window, not the find
  form_->findChild<QPushButton*>("b_stop")->click();
  gateOpen_ = true;
  form_->waitForScan();
  QVERIFY2(QRegularExpression(QStringLiteral("^Scan cancelled: \\d of 4 entries listed(, \\d+ "
                                             "subfiles? not searched)?$"))
               .match(l_status()->toolTip())
               .hasMatch(),
           qPrintable(l_status()->toolTip()));
  QVERIFY2(l_status()->toolTip().contains(QLatin1String("not searched")) ||
               form_->results().listedCount() < 4,
           qPrintable(l_status()->toolTip()));
  // The entry being searched when it stopped.
  clickRow(lb_wad(), heldListed_ - 1);
  const QStringList subfiles = rowsOf(lb_sub());
  const qsizetype unreached = subfiles.indexOf(QStringLiteral("?"));
  QVERIFY2(unreached >= 0, qPrintable(subfiles.join(' ')));
  QVERIFY2(
      lb_sub()
          ->model()
          ->index(int(unreached), 0)
          .data(Qt::ToolTipRole)
          .toString()
          .endsWith(QStringLiteral("not searched: the scan stopped before its search ended")),
      qPrintable(lb_sub()->model()->index(int(unreached), 0).data(Qt::ToolTipRole).toString()));

  // Exporting the whole archive says what is missing and asks; No writes
  // nothing, Yes goes on to the file dialog.
  dialogs_.answer = false;
  form_->exportTexts(Scope::kArchive);
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].kind, QStringLiteral("question"));
  QVERIFY2(dialogs_.boxes[0].text.contains(QLatin1String("not searched")),
           qPrintable(dialogs_.boxes[0].text));
  QCOMPARE(dialogs_.saveDialogStarts.size(), 0);
  dialogs_.answer = true;
  form_->exportTexts(Scope::kArchive);
  QCOMPARE(dialogs_.saveDialogStarts.size(), 1);
  // An entry the scan searched whole is exported without a question.
  clickRow(lb_wad(), 0);
  form_->exportTexts(Scope::kEntry);
  QCOMPARE(dialogs_.boxes.size(), 2);
  QCOMPARE(dialogs_.saveDialogStarts.size(), 2);
}

void WindowTest::failedScanBoxSaysPathAndReason_data() {
  QTest::addColumn<QString>("file");  // empty: the fixture folder itself
  QTest::addColumn<QString>("message");
  QTest::newRow("a folder") << ""
                            << "Can`t open WAD";
  QTest::newRow("a file too short") << "short.wad"
                                    << "Header read error!";
  QTest::newRow("a subfile table past the end") << "past_end.wad"
                                                << "Sufiles read error!";
}

// The message stays as it is; the box adds the path and the reason, in the
// dumper's words.
void WindowTest::failedScanBoxSaysPathAndReason() {
  QFETCH(QString, file);
  QFETCH(QString, message);
  const QString archive = file.isEmpty() ? dir_.path() : path(qPrintable(file));
  scan(archive);
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].text, message);
  const wad::testing::ProgramResult dumper =
      wad::testing::runProgram({WADTEXTS_BIN, "--summary", archive.toStdString()});
  // "wadtexts: PATH: MESSAGE (REASON)"
  const QString said = QString::fromStdString(dumper.err).trimmed();
  const QString head = QStringLiteral("wadtexts: %1: %2 (").arg(archive, message);
  QVERIFY2(said.startsWith(head) && said.endsWith(')'), qPrintable(said));
  const QString reason = said.mid(head.size()).chopped(1);
  QCOMPARE(dialogs_.boxes[0].detail, archive + QStringLiteral(": ") + reason);
  if (file.isEmpty()) QCOMPARE(reason, QStringLiteral("Is a directory"));
  // The status line says it too, until the next event.
  QCOMPARE(l_status()->toolTip(), QFileInfo(archive).fileName() + QStringLiteral(": ") + message);
}

void WindowTest::filterFindAndDumperFindTheSameTexts_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<bool>("regex");
  QTest::addColumn<bool>("caseSensitive");
  QTest::newRow("a body") << QString::fromUtf8("пр") << false << false;
  QTest::newRow("an escaped form") << "$98" << false << false;
  QTest::newRow("only the decoded text") << QString::fromUtf8("XПР") << false << false;
  QTest::newRow("any letter case") << "T" << false << false;
  QTest::newRow("the letter case typed") << "T" << false << true;
  QTest::newRow("a regular expression") << "^\\$01t" << true << false;
  QTest::newRow("a regular expression, Unicode words") << "\\bпр\\b" << true << false;
}

// One rule for what a filter finds: the filter (whichever form shows), the
// find window and the dumper's --find find the same texts.
void WindowTest::filterFindAndDumperFindTheSameTexts() {
  QFETCH(QString, query);
  QFETCH(bool, regex);
  QFETCH(bool, caseSensitive);
  scan(path("main.wad"));

  QStringList filtered[2];
  e_filter()->setText(query);
  b_regex()->setChecked(regex);
  b_case()->setChecked(caseSensitive);
  for (int bodies = 0; bodies < 2; ++bodies) {
    c_texts()->setChecked(bodies == 1);
    for (int entryRow = 0; entryRow < lb_wad()->model()->rowCount(); ++entryRow) {
      clickRow(lb_wad(), entryRow);
      for (int subfileRow = 0; subfileRow < lb_sub()->model()->rowCount(); ++subfileRow) {
        clickRow(lb_sub(), subfileRow);
        const QString where = lb_sub()->model()->index(subfileRow, 0).data().toString();
        const QAbstractItemModel* texts = lb_list()->model();
        for (int r = 0; r < texts->rowCount(); ++r)
          filtered[bodies]
              << where + QStringLiteral(":%1").arg(
                             texts->index(r, 0).data(wadui::TextListModel::kTextIndexRole).toInt());
      }
    }
  }
  QCOMPARE(filtered[1], filtered[0]);

  wadui::FindPanel* panel = findPanel();
  panel->b_findRegex->setChecked(regex);
  panel->b_findCase->setChecked(caseSensitive);
  panel->e_find->setText(query);
  panel->waitForSearch();
  QStringList found;
  for (const QString& row : rowsOf(panel->lb_found)) found << row.section(QLatin1Char(' '), 0, 0);
  QCOMPARE(found, filtered[0]);

  std::vector<std::string> args = {WADTEXTS_BIN, "--json", "--find", query.toStdString()};
  if (regex) args.push_back("--regex");
  if (caseSensitive) args.push_back("--case-sensitive");
  args.push_back(path("main.wad").toStdString());
  const wad::testing::ProgramResult dumper = wad::testing::runProgram(args);
  QStringList dumped;
  for (const QString& line : QString::fromStdString(dumper.out).split('\n', Qt::SkipEmptyParts)) {
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    if (o.value("type").toString() == QLatin1String("text"))
      dumped << QStringLiteral("%1_%2:%3")
                    .arg(o.value("entry").toInt())
                    .arg(o.value("subfile").toInt())
                    .arg(o.value("index").toInt());
  }
  QCOMPARE(dumped, filtered[0]);
  QVERIFY2(!filtered[0].isEmpty() || caseSensitive, "each query finds something");
}

// Dragging the handle between the lists widens the left lists and moves the
// rest over; it stops where the rest would be squeezed.
void WindowTest::splitterWidensTheLeftLists() {
  // At the start size the second row leaves the lists 10 pixels to take; a
  // large window leaves them much more.
  form_->resize(1200, 700);
  QWidget* handle = control<QWidget>("splitter");
  QCOMPARE(handle->geometry().left(), lb_wad()->geometry().right() + 1);
  QCOMPARE(handle->geometry().right() + 1, lb_list()->geometry().left());
  const QRect listBefore = lb_list()->geometry(), pathBefore = e_wad()->geometry();
  // The mouse held on the handle and moved by dx (events sent to the handle,
  // as a press grabs the mouse).
  const auto drag = [handle](int dx) {
    // Where the handle is when each event comes, as the cursor is there.
    const QPointF start = handle->mapToGlobal(QPointF(handle->rect().center()));
    const auto send = [handle](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
      QMouseEvent event(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons, {});
      QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPointF(dx, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::NoButton);
  };
  drag(100);
  QCOMPARE(lb_wad()->width(), 81 + 100);
  QCOMPARE(lb_sub()->width(), 81 + 100);
  QCOMPARE(lb_list()->geometry(), listBefore.adjusted(100, 0, 0, 0));
  QCOMPARE(e_wad()->geometry().left(), pathBefore.left() + 100);
  QCOMPARE(statusLine()->geometry().left(), 8);  // the status line stays as wide as the window

  // As far as it goes, and nothing overlaps; a smaller window takes it back.
  for (int step = 0; step < 3; ++step) drag(400);
  form_->resize(form_->minimumSize() + QSize(50, 0));
  QCOMPARE(lb_wad()->width(), 81 + 50);
  const QList<QWidget*> shown = {e_wad(),   b_wad(),   lb_wad(),   b_scan(), lb_sub(), lb_list(),
                                 c_texts(), b_about(), e_filter(), b_find(), handle};
  for (QWidget* w : shown) {
    QVERIFY2(form_->rect().contains(w->geometry()), qPrintable(w->objectName()));
    for (QWidget* other : shown)
      if (other != w)
        QVERIFY2(!w->geometry().intersects(other->geometry()),
                 qPrintable(w->objectName() + " and " + other->objectName()));
  }
  // The keyboard moves it too.
  handle->setFocus();
  QTest::keyClick(handle, Qt::Key_Left);
  QCOMPARE(lb_wad()->width(), 81 + 40);
}

// Beside each entry, as the dumper's --summary counts them: its subfiles and
// texts; beside each subfile with a text table, its texts.
void WindowTest::entryRowsCountSubfilesAndTexts() {
  scan(path("main.wad"));
  QStringList notes;
  for (int r = 0; r < lb_wad()->model()->rowCount(); ++r)
    notes << lb_wad()->model()->index(r, 0).data(wadui::RowListModel::kNoteRole).toString();
  QCOMPARE(notes, (QStringList{"3 · 3", "2 · 3", "0 · 0", "2 · 0"}));
  QCOMPARE(rowsOf(lb_wad()), kMainEntries);  // the rows themselves are the numbers
  clickRow(lb_wad(), 1);
  QCOMPARE(lb_sub()->model()->index(1, 0).data(wadui::RowListModel::kNoteRole).toString(),
           QStringLiteral("2"));
  // Drawn: the note's pixels are in the row's right end.
  const QRect row = lb_wad()->visualRect(lb_wad()->model()->index(0, 0));
  const QImage drawn = lb_wad()->viewport()->grab(row).toImage();
  const QColor background = drawn.pixelColor(drawn.width() / 2, 1);
  bool inked = false;
  for (int x = drawn.width() - 30; x < drawn.width() - 2 && !inked; ++x)
    for (int y = 0; y < drawn.height() && !inked; ++y) inked = drawn.pixelColor(x, y) != background;
  QVERIFY(inked);
}

// Ctrl+A selects every text shown; Ctrl+C copies all the selected ones, a
// line each, in their order.
void WindowTest::ctrlACopiesEveryShownText() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 0);
  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(lb_list()->selectionModel()->selectedRows().size(), 3);
  QTest::keyClick(lb_list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), kEscaped7.join('\n'));
  // Only the texts a filter shows, as shown.
  e_filter()->setText(QStringLiteral("$0"));
  QTest::mouseClick(c_texts(), Qt::LeftButton);
  lb_list()->setFocus();
  QTest::keyClick(lb_list(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(lb_list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), kBodies7[0] + '\n' + kBodies7[2]);
  // A click chooses one again.
  clickRow(lb_list(), 1);
  QTest::keyClick(lb_list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), kBodies7[2]);
}

// With a filter on, "Export..." offers the texts shown, and writes just those.
void WindowTest::exportOffersTheTextsShown() {
  scan(path("main.wad"));
  clickRow(lb_wad(), 1);
  clickRow(lb_sub(), 1);  // 12_2: "two", "three"
  QAction* shown = m_export()->actions().last();
  QCOMPARE(shown->text(), QStringLiteral("The texts shown..."));
  emit m_export()->aboutToShow();
  QVERIFY(!shown->isVisible());
  e_filter()->setText(QStringLiteral("THR"));
  emit m_export()->aboutToShow();
  QVERIFY(shown->isVisible() && shown->isEnabled());
  const QString written = path("shown.csv");
  dialogs_.saveAnswer = wadui::SaveChoice{written, 1};
  shown->trigger();
  form_->waitForExport();
  QCOMPARE(dialogs_.boxes.size(), 0);
  QCOMPARE(csvContexts(written), QStringList{"12_2:1"});
  // The filter cleared, the choice goes.
  e_filter()->clear();
  emit m_export()->aboutToShow();
  QVERIFY(!shown->isVisible());
}

void WindowTest::keysReachTheirCommands() {
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  // Ctrl+O: the file dialog.
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(dialogs_.fileDialogStarts.size(), 2);
  // F5: a scan of the path.
  e_wad()->setText(path("main.wad"));
  QTest::keyClick(form_.get(), Qt::Key_F5);
  form_->waitForScan();
  QCOMPARE(rowsOf(lb_wad()), kMainEntries);
  // F1: the About box, with how to use the window.
  QTest::keyClick(form_.get(), Qt::Key_F1);
  QCOMPARE(dialogs_.boxes.size(), 1);
  QCOMPARE(dialogs_.boxes[0].caption, QStringLiteral("About wadtexts"));
  for (const char* key : {"Ctrl+O", "F5", "Ctrl+F", "Ctrl+Shift+F", "Ctrl+E", "Esc"})
    QVERIFY2(dialogs_.boxes[0].text.contains(QLatin1String(key)), key);
  // Ctrl+E: the export menu opens.
  bool menuShown = false;
  QTimer::singleShot(0, [&] {
    menuShown = m_export()->isVisible();
    m_export()->close();
  });
  QTest::keyClick(form_.get(), Qt::Key_E, Qt::ControlModifier);
  QTRY_VERIFY(menuShown);
}

void WindowTest::firstDownChoosesFirstRow_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("firstText");  // the first row of lb_list once chosen
  QTest::newRow("entries") << "lb_wad" << kEscaped7[0];
  QTest::newRow("subfiles") << "lb_sub" << kEscaped7[0];
  QTest::newRow("texts") << "lb_list" << kEscaped7[0];
}

// Focus makes the first row current without choosing it: the first Down
// chooses it, not the second row.
void WindowTest::firstDownChoosesFirstRow() {
  QFETCH(QString, list);
  QFETCH(QString, firstText);
  scan(path("main.wad"));
  if (list != QLatin1String("lb_wad")) {
    clickRow(lb_wad(), 0);
    control<wadui::ListBox>(qPrintable(list))->selectionModel()->clearSelection();
  }
  auto* view = control<wadui::ListBox>(qPrintable(list));
  QCOMPARE(view->selectedRow(), -1);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Down);
  QCOMPARE(view->selectedRow(), 0);
  QCOMPARE(rowsOf(lb_list()).value(0), firstText);
  QTest::keyClick(view, Qt::Key_Down);
  QCOMPARE(view->selectedRow(), 1);
}

void WindowTest::controlsHaveAccessibleNames() {
  for (QWidget* w :
       QList<QWidget*>{e_wad(), lb_wad(), lb_sub(), lb_list(), e_filter(), b_regex(), b_case()})
    QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
  QCOMPARE(e_wad()->accessibleName(), QStringLiteral("Archive path"));
  QCOMPARE(lb_wad()->accessibleName(), QStringLiteral("Entries"));
  QCOMPARE(lb_sub()->accessibleName(), QStringLiteral("Subfiles"));
  QCOMPARE(lb_list()->accessibleName(), QStringLiteral("Texts"));
}

#include "window_test.moc"
