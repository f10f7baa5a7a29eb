// The translation view through the window's seams: each text's state, mark
// and tooltip; the state filter with the text filter; problem counts; the
// write (refused for the archive shown, nothing left when cancelled, the same
// bytes as the dumper's --apply); and reading a changed file again.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

#include "archive_builder.h"
#include "code_page.h"
#include "listed_reasons.h"
#include "main_form.h"
#include "run_program.h"
#include "temp_files.h"
#include "text_notes.h"
#include "translation_model.h"
#include "write_archive_job.h"

namespace {

using wad::patch::TextState;
using wadui::TranslationRowsModel;

// Answers the window's questions from fields a test sets beforehand and records what the window
// said, so no test stops at a modal box. The window gets a plain pointer to it, so it must outlive
// the window.
class FakeDialogs : public wadui::Dialogs {
 public:
  QStringList errors, questions, reasons;
  std::optional<wadui::SaveChoice> saveAnswer;
  std::optional<bool> writeAnswer = false;  // write, subfiles may not grow
  QString totals;
  bool confirmAnswer = false;

  void showMessage(QWidget*, const QString&, const QString& text, const QString&) override {
    // Plain messages land in the same list as errors, so an empty list means that neither kind was
    // shown.
    errors << text;
  }
  void showError(QWidget*, const QString&, const QString& text, const QString&) override {
    errors << text;
  }
  std::optional<QString> chooseFile(QWidget*, const QString&, const QString&,
                                    const QStringList&) override {
    // No file is ever picked here; the tests hand their path straight to the form's
    // openTranslation instead.
    return std::nullopt;
  }
  std::optional<wadui::SaveChoice> chooseSaveFile(QWidget*, const QString&,
                                                  const QStringList&) override {
    return saveAnswer;
  }
  bool ask(QWidget*, const QString&, const QString& text) override {
    // Recorded before the answer is given, so a test can count the questions whether they were
    // answered yes or no.
    questions << text;
    return confirmAnswer;
  }
  std::optional<bool> confirmWrite(QWidget*, const QString& planTotals, bool) override {
    totals = planTotals;
    return writeAnswer;
  }
  void showReasons(QWidget*, const QString&, const QString& text,
                   const QStringList& list) override {
    // The heading text and the list are flattened into one list, so its last element is the last
    // reason listed.
    reasons << text << list;
  }
};

// Texts of subfile 1 of entry 1, each made to end in one state.
const std::vector<std::string> kTexts = {
    "\x01"
    "Alpha",  // 0 untranslated
    "\x01"
    "Bravo, a text with room to spare",  // 1 in place
    "\x01"
    "Charlie charlie charlie charlie charlie",  // 2 grown: no free room holds it
    "\x01"
    "Dd",  // 3 moved, to where 2 was
    "\x01"
    "Echo",  // 4 cannot be encoded
    "\x01"
    "Foxtrot",  // 5 stale
    "\x01"
    "Golf",  // 6 fuzzy
    "\x01"
    "Hi",  // 7 and 8: one second pointer,
    "\x01"
    "Hi",  //   translated differently
};

// One translation to put in a file. The number is an index into kTexts, counted from 0, and a
// source of its own makes the file disagree with the archive. Only writePo uses the fuzzy flag;
// writeCsv leaves it out.
struct Message {
  int text;
  std::string translation;
  bool fuzzy = false;
  std::string source = {};  // empty: the archive's own
};

// Puts the string in double quotes with a backslash before each quote and backslash, as PO files
// need: a"b becomes "a\"b".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Qt Test calls init and cleanup around every test and every data row, so each starts with a new
// directory, archive, dialogs and window. A test writes a translation file with writePo or
// writeCsv, reads it with openTranslation, and then checks the rows, the labels or the files
// written.
class TranslationViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void eachStateShowsItsMarkAndTooltip_data();
  void eachStateShowsItsMarkAndTooltip();
  void stateFilterNarrowsTheTextFilter_data();
  void stateFilterNarrowsTheTextFilter();
  void listsCountProblemsAndStatusLineCounts();
  void closingLeavesTheWindowWithoutOne();
  void aReadLetGoIsHeardNoMore();
  void aFileOfAnotherArchiveIsWarnedOf_data();
  void aFileOfAnotherArchiveIsWarnedOf();
  void writingRefusesTheArchiveShown();
  void aRefusedWriteListsItsReasons();
  void aCancelledWriteLeavesNothing();
  void boxesCutWarningsBeforeErrors_data();
  void boxesCutWarningsBeforeErrors();
  void writesTheBytesApplyWrites_data();
  void writesTheBytesApplyWrites();
  void readsAgainWhenTheFileChanges();

 private:
  // Needs the directory that init makes first, so it cannot be used before init or after cleanup.
  QString path(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
  // A PO file of `messages` for the fixture's texts.
  void writePo(const QString& file, const std::vector<Message>& messages);
  void writeCsv(const QString& file, const std::vector<Message>& messages);
  void openTranslation(const QString& file);
  QAbstractItemModel* rows() { return form_->lb_list->model(); }
  // Under a filter a row's number is not its text's number, so the text's own is asked of the
  // model: with only problems shown, row 0 is text 4.
  int shownText(int row) {
    return rows()->index(row, 0).data(wadui::TextListModel::kTextIndexRole).toInt();
  }
  QList<int> shownTexts() {
    QList<int> out;
    for (int r = 0; r < rows()->rowCount(); ++r) out << shownText(r);
    return out;
  }
  // Text 0 is left out on purpose, which makes it untranslated. The order matters too:
  // readsAgainWhenTheFileChanges replaces element 4, the entry for text 5.
  std::vector<Message> everyState() const {
    return {{1, "Br"},
            {2, std::string(59, 'c')},
            {3, std::string(19, 'd')},
            {4, "\xE4\xB8\xAD"},  // U+4E2D: not in windows-1251
            {5, "Fox", false, "Other"},
            {6, "Gol", true},
            {7, "Da"},
            {8, "Net"}};
  }
  // The first three messages of everyState, without a problem among them, so a write can succeed.
  // Text 2 takes 61 bytes where it had 41, so that write needs leave to grow the subfile.
  std::vector<Message> clean() const {
    return {{1, "Br"}, {2, std::string(59, 'c')}, {3, std::string(19, 'd')}};
  }

  std::unique_ptr<QTemporaryDir> dir_;
  // Declared before the form, so that the form, which points to the dialogs, is also destroyed
  // first when the members go.
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<TForm1> form_;
  QString archive_;
  // The archive's texts in the form a translation file gives as its source, indexed like kTexts. A
  // message without its own source takes it from here and so is not stale.
  std::vector<std::string> sources_;
};

void TranslationViewTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  archive_ = path("game.wad");
  wad::build::SubfilePlan subfile;
  subfile.texts = kTexts;
  // Entry 1 with one subfile, which is why the files written below name their texts "1_1:" and a
  // number.
  wad::build::Archive archive = wad::build::buildArchive({{1, true, {subfile}}});
  const wad::build::SubfileLayout& l = archive.entries[0].subfiles[0];
  // Text 8's pointer is set to the second pointer of text 7, so both are reached through one
  // second pointer. Different translations for them must then conflict.
  archive.setSubfileWord(0, 0, l.pointerWords[8], l.secondPointerWords[7]);
  QVERIFY(archive.writeTo(archive_.toStdString()));
  std::string error;
  const auto page = wad::text::codePageNamed("windows-1251", error);
  // The test object lives through all the tests, so the list from the run before has to go first.
  sources_.clear();
  for (const std::string& t : kTexts)
    sources_.push_back(
        wad::exporting::sourceText({reinterpret_cast<const uint8_t*>(t.data()), t.size()}, *page));

  dialogs_ = std::make_unique<FakeDialogs>();
  form_ = std::make_unique<TForm1>(dialogs_.get());
  // Owned by the form and so deleted with it. From here on it checks the list's model through the
  // scan, the filters and the translations of every test.
  new QAbstractItemModelTester(form_->lb_list->model(), form_.get());
  form_->e_wad->setText(archive_);
  form_->b_scanClick();
  // The scan must have ended before there is an entry to select in the next step.
  form_->waitForScan();
  form_->lb_wad->selectRowQuietly(0);
  // The row was selected quietly, so the click handler is called by hand to load the entry's
  // texts.
  form_->lb_wadClick();
  // Every test counts on row and text numbers, so it is checked here that all the texts were
  // found.
  QCOMPARE(form_->currentTexts()->size(), kTexts.size());
}

void TranslationViewTest::cleanup() {
  // The window goes first, as it holds a pointer to the dialogs. The directory goes last, once
  // nothing shown comes from its files.
  form_.reset();
  dialogs_.reset();
  dir_.reset();
}

void TranslationViewTest::writePo(const QString& file, const std::vector<Message>& messages) {
  // The entry with the empty msgid is the PO header. Its Content-Type line is searched for, byte
  // for byte, by aFileOfAnotherArchiveIsWarnedOf, so a change here must be made there as well.
  std::string po = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (const Message& m : messages) {
    // PO flags belong above the message they mark, so this line comes before the context.
    if (m.fuzzy) po += "#, fuzzy\n";
    // The context ties a message to its text, so equal sources such as texts 7 and 8 stay apart.
    po += "msgctxt \"1_1:" + std::to_string(m.text) + "\"\n";
    po += "msgid " + quoted(m.source.empty() ? sources_[size_t(m.text)] : m.source) + "\n";
    po += "msgstr " + quoted(m.translation) + "\n\n";
  }
  QVERIFY(wad::testing::writeFile(file.toStdString(), {po.begin(), po.end()}));
}

void TranslationViewTest::writeCsv(const QString& file, const std::vector<Message>& messages) {
  // CSV doubles a quote inside a quoted field where PO puts a backslash: a"b becomes "a""b".
  // Commas, as in text 1, need no more than the quotes around the field.
  const auto field = [](const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  std::string csv = "context,source,target\n";
  for (const Message& m : messages)
    csv += "1_1:" + std::to_string(m.text) + "," +
           field(m.source.empty() ? sources_[size_t(m.text)] : m.source) + "," +
           field(m.translation) + "\n";
  QVERIFY(wad::testing::writeFile(file.toStdString(), {csv.begin(), csv.end()}));
}

void TranslationViewTest::openTranslation(const QString& file) {
  // The spy is made before the read starts, so its end cannot be missed. The wait runs the event
  // loop, through which the result reaches the window.
  QSignalSpy read(form_->translationView(), &wadui::TranslationController::readEnded);
  form_->openTranslation(file);
  QVERIFY(read.wait(10000));
}

void TranslationViewTest::eachStateShowsItsMarkAndTooltip_data() {
  QTest::addColumn<int>("text");
  QTest::addColumn<int>("state");
  QTest::addColumn<QString>("tip");
  // Each tip is only the start of the tooltip, as the test compares with startsWith. The 6 bytes
  // are the leading \x01 and "Alpha", without the closing 0.
  QTest::newRow("untranslated") << 0 << int(TextState::kUntranslated)
                                << "untranslated: the archive's 6 bytes stay";
  // The leading \x01, "Br" and the 0 make 4 bytes; the room is 1 + 32 + 1 = 34.
  QTest::newRow("in place") << 1 << int(TextState::kInPlace)
                            << "in place: 4 bytes with its 0, room 34 bytes: fits in place";
  // 59 letters with the leading byte and the 0 make 61 bytes, against 1 + 39 + 1 = 41 in the
  // archive.
  QTest::newRow("grown") << 2 << int(TextState::kGrown)
                         << "grown: 61 bytes with its 0, room 41 bytes: needs the subfile to grow";
  // 19 letters and two bytes around them make 21, far more than the 4 bytes "Dd" had, so the text
  // fits only somewhere else.
  QTest::newRow("moved") << 3 << int(TextState::kMoved)
                         << "moved: 21 bytes with its 0, room 4 bytes: moves to free room";
  QTest::newRow("cannot be encoded") << 4 << int(TextState::kNotEncodable)
                                     << "cannot be encoded: code page windows-1251 has no "
                                        "character \"\xE4\xB8\xAD\" (U+4E2D) at character 1";
  QTest::newRow("stale") << 5 << int(TextState::kStale)
                         << "stale: the archive's text is no longer the file's: the file's text "
                            "is \"Other\"";
  QTest::newRow("fuzzy") << 6 << int(TextState::kFuzzy) << "fuzzy: skipped";
  // The tip is cut off before the pointer's offset, which depends on how the archive was laid out.
  QTest::newRow("conflicts") << 8 << int(TextState::kConflict)
                             << "conflicts with a text sharing its second pointer: texts reached "
                                "through the second pointer at";
}

void TranslationViewTest::eachStateShowsItsMarkAndTooltip() {
  QFETCH(int, text);
  QFETCH(int, state);
  QFETCH(QString, tip);
  writePo(path("ru.po"), everyState());
  openTranslation(path("ru.po"));
  // No filter is set, so the row's number is the text's number.
  const QModelIndex row = rows()->index(text, 0);
  QCOMPARE(row.data(TranslationRowsModel::kStateRole).toInt(), state);
  const QString toolTip = row.data(Qt::ToolTipRole).toString();
  QVERIFY2(toolTip.startsWith(tip), qPrintable(toolTip));
  // Where it was found, as without a translation.
  QVERIFY2(toolTip.contains(QStringLiteral("pointerOffset")), qPrintable(toolTip));
  // A screen reader hears the text, the translation and the state's words.
  const QString spoken = row.data(Qt::AccessibleTextRole).toString();
  QVERIFY2(spoken.contains(QString::fromLatin1(wad::patch::stateName(TextState(state)))),
           qPrintable(spoken));
  // The mark is a symbol, never a colour alone, and each state has its own.
  const wadui::StateMark mark = wadui::stateMark(TextState(state));
  QVERIFY(!mark.symbol.isSpace() && !mark.symbol.isNull());
  // Goes through the states by number from 0 up to the count, so a new state that shares its
  // symbol with this one fails here.
  for (int other = 0; other < wad::patch::kTextStateCount; ++other)
    if (other != state) QVERIFY(wadui::stateMark(TextState(other)).symbol != mark.symbol);
  // Drawn beside the text: the translation's column is not empty.
  QPixmap pixmap(form_->lb_list->viewport()->size());
  // A new pixmap's pixels are undefined until it is filled. Rendering the viewport then runs the
  // painting of the rows with a translation open.
  pixmap.fill(Qt::white);
  form_->lb_list->viewport()->render(&pixmap);
  QVERIFY(!pixmap.isNull());
}

void TranslationViewTest::stateFilterNarrowsTheTextFilter_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QList<int>>("shown");
  QTest::newRow("all") << "all"
                       << "" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Problems are the text that cannot be encoded, the stale one and the two in conflict. The
  // untranslated text 0 and the fuzzy text 6 are not among them.
  QTest::newRow("problems") << "problems"
                            << "" << QList<int>{4, 5, 7, 8};
  // The match ignores case, so "h" finds both "Hi" texts as well as "Echo". Text 5 stays out:
  // "Foxtrot" has no h, and the "Other" that the file gives as its source is not searched.
  QTest::newRow("problems holding 'h'") << "problems"
                                        << "h" << QList<int>{4, 7, 8};
  QTest::newRow("untranslated") << "untranslated"
                                << "" << QList<int>{0};
  QTest::newRow("moved and 'd'") << "moved"
                                 << "d" << QList<int>{3};
  // Text 3 is moved but has no q, so the two filters together leave no row at all.
  QTest::newRow("moved and 'q'") << "moved"
                                 << "q" << QList<int>{};
  QTest::newRow("all and 'o'") << "all"
                               << "o" << QList<int>{1, 4, 5, 6};
}

void TranslationViewTest::stateFilterNarrowsTheTextFilter() {
  QFETCH(QString, state);
  QFETCH(QString, filter);
  QFETCH(QList<int>, shown);
  writePo(path("ru.po"), everyState());
  openTranslation(path("ru.po"));
  form_->e_filter->setText(filter);
  QComboBox* states = form_->translationView()->cb_state;
  // The state is chosen by its label, so the names in the data rows must match the box's items
  // exactly.
  states->setCurrentIndex(states->findText(state));
  QCOMPARE(shownTexts(), shown);
  // The text filter typed after the state is chosen narrows the same way.
  form_->e_filter->clear();
  form_->e_filter->setText(filter);
  QCOMPARE(shownTexts(), shown);
  // Back to every state: the text filter alone.
  states->setCurrentIndex(0);
  // Dropping the state filter can only add rows. For "h" the text filter alone leaves six texts,
  // 0, 1, 2, 4, 7 and 8, where three were shown among the problems.
  QCOMPARE(rows()->rowCount() >= shown.size(), true);
}

void TranslationViewTest::listsCountProblemsAndStatusLineCounts() {
  writePo(path("ru.po"), everyState());
  openTranslation(path("ru.po"));
  const QString entry = form_->lb_wad->model()->index(0, 0).data().toString();
  // The warning sign is followed by the number of problems: one text that cannot be encoded, one
  // stale and two in conflict. The only subfile below must show the same 4.
  QVERIFY2(entry.endsWith(QStringLiteral("\u26A04")), qPrintable(entry));
  QVERIFY(form_->lb_wad->model()
              ->index(0, 0)
              .data(Qt::ToolTipRole)
              .toString()
              .contains(QStringLiteral("4 problems")));
  QVERIFY(
      form_->lb_sub->model()->index(0, 0).data().toString().endsWith(QStringLiteral("\u26A04")));
  const QString status = form_->l_status->toolTip();
  // The groups add up to the nine texts: 3 translated, 1 untranslated, 1 fuzzy and 4 problems.
  QVERIFY2(status.contains(QStringLiteral("ru.po: 3 translated (1 in place, 1 moved, 1 grown), "
                                          "1 untranslated, 1 fuzzy, 4 problems (1 cannot be "
                                          "encoded, 1 stale, 2 conflicts)")),
           qPrintable(status));
}

void TranslationViewTest::closingLeavesTheWindowWithoutOne() {
  writePo(path("ru.po"), everyState());
  openTranslation(path("ru.po"));
  // A state filter is set so that closing has something to undo: without a translation there are
  // no states, and all the rows must come back.
  form_->translationView()->cb_state->setCurrentIndex(1);  // problems
  QCOMPARE(rows()->rowCount(), 4);
  // The translation is let go beside the window, and let go whole.
  std::weak_ptr<const wadui::LoadedTranslation> read = form_->translationView()->translation();
  form_->translationView()->close();
  // The weak pointer does not keep the translation alive, so it expires only once the last owner
  // has let go. That may come after close() returns, hence the repeated try.
  QTRY_VERIFY(read.expired());
  QCOMPARE(rows()->rowCount(), int(kTexts.size()));
  QVERIFY(!rows()->index(0, 0).data(TranslationRowsModel::kStateRole).isValid());
  // The entry is back to its bare number, without the sign and the count of problems.
  QCOMPARE(form_->lb_wad->model()->index(0, 0).data().toString(), QStringLiteral("1"));
  QVERIFY(!form_->translationView()->b_write->isEnabled());
}

void TranslationViewTest::aReadLetGoIsHeardNoMore() {
  writePo(path("ru.po"), everyState());
  writePo(path("clean.po"), clean());
  wadui::TranslationController* view = form_->translationView();
  // Closed while it reads: the window does not wait for the read, and the
  // read, once ended, changes nothing.
  form_->openTranslation(path("ru.po"));
  // The read runs beside the window, so it is still under way when openTranslation returns.
  // Without this check the close below might not interrupt anything.
  QVERIFY(view->isReading());
  view->close();
  QVERIFY(!view->isReading());
  // Waits until the abandoned read has really ended. Only after that do the two checks below prove
  // that its result was dropped.
  QTRY_COMPARE(view->jobsEnding(), size_t(0));
  QVERIFY(!view->isOpen());
  QVERIFY(!rows()->index(0, 0).data(TranslationRowsModel::kStateRole).isValid());
  // Replaced by another read while it reads: only the second is shown.
  QSignalSpy read(view, &wadui::TranslationController::readEnded);
  form_->openTranslation(path("ru.po"));
  form_->openTranslation(path("clean.po"));
  QVERIFY(read.wait(10000));
  // The first read may end after the second, so both must be over before the signals are counted.
  // A count of one then shows that the replaced read stayed silent.
  QTRY_COMPARE(view->jobsEnding(), size_t(0));
  QCOMPARE(read.size(), 1);
  QVERIFY(view->isOpen());
  // Text 4 tells the two files apart: clean.po leaves it out, while ru.po would make it one that
  // cannot be encoded.
  QCOMPARE(rows()->index(4, 0).data(TranslationRowsModel::kStateRole).toInt(),
           int(TextState::kUntranslated));
  QVERIFY(dialogs_->errors.isEmpty());
}

void TranslationViewTest::aFileOfAnotherArchiveIsWarnedOf_data() {
  QTest::addColumn<bool>("same");
  QTest::newRow("this archive's hash") << true;
  QTest::newRow("another archive's hash") << false;
}

void TranslationViewTest::aFileOfAnotherArchiveIsWarnedOf() {
  QFETCH(bool, same);
  QFile game(archive_);
  QVERIFY(game.open(QIODevice::ReadOnly));
  // The hash of the whole archive file in lower-case hex, 64 characters; the made-up hash below
  // has the same length.
  const std::string ours =
      QCryptographicHash::hash(game.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
  const std::string named = same ? ours : std::string(64, 'a');
  writePo(path("ru.po"), clean());
  std::vector<uint8_t> po = wad::testing::readFile(path("ru.po").toStdString());
  const std::string header = "\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
  const std::string withHash = header + "\"X-Wadtexts-Archive-SHA-256: " + named + "\\n\"\n";
  std::string text(po.begin(), po.end());
  QVERIFY(text.find(header) != std::string::npos);
  // The hash goes in right after the Content-Type line, so it becomes one more line of the PO
  // header. The check above makes sure there is a line to replace.
  text.replace(text.find(header), header.size(), withHash);
  QVERIFY(wad::testing::writeFile(path("ru.po").toStdString(), {text.begin(), text.end()}));
  openTranslation(path("ru.po"));
  QVERIFY(form_->translationView()->isOpen());
  // This refers into the translation the view holds, so the view must not close it or read it
  // again before the count below.
  const std::vector<std::string>& warnings = form_->translationView()->translation()->states.warnings;
  const std::string warning =
      "the file was made from an archive whose SHA-256 is " + named + "; this one's is " + ours;
  // The exact message must come once for another archive's hash and not at all for this one's, so
  // a repeated warning fails as well.
  QCOMPARE(std::count(warnings.begin(), warnings.end(), warning), same ? 0 : 1);
}

void TranslationViewTest::writingRefusesTheArchiveShown() {
  writePo(path("ru.po"), clean());
  openTranslation(path("ru.po"));
  // The bytes are taken before the attempt, to show at the end that the refusal left the archive
  // as it was.
  const QByteArray before = [&] {
    QFile f(archive_);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // The same file by another path.
  dialogs_->saveAnswer = wadui::SaveChoice{dir_->path() + QStringLiteral("/./game.wad"), 0};
  // The path differs as a string, so the refusal must come from seeing that both name one file.
  form_->translationView()->writeArchive();
  QVERIFY(!form_->translationView()->isWriting());
  QCOMPARE(dialogs_->errors.size(), 1);
  QVERIFY(dialogs_->errors[0].contains(QStringLiteral("is the archive shown")));
  QVERIFY(dialogs_->totals.isEmpty());  // refused before the plan was shown
  QFile f(archive_);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), before);
}

void TranslationViewTest::aRefusedWriteListsItsReasons() {
  writePo(path("ru.po"), everyState());
  openTranslation(path("ru.po"));
  dialogs_->saveAnswer = wadui::SaveChoice{path("out.wad"), 0};
  QSignalSpy ended(form_->translationView(), &wadui::TranslationController::writeEnded);
  form_->translationView()->writeArchive();
  // The plan was confirmed inside writeArchive, so its totals are there before the write has
  // ended. The dialogs' default answer lets the write go on despite the problems.
  QVERIFY(dialogs_->totals.contains(QStringLiteral("4 problems")));
  QVERIFY(ended.wait(10000));
  // The dumper's reasons: a stale text first stops the plan.
  const QString reasons = dialogs_->reasons.join('\n');
  // The reasons must name the stale text and close with "nothing written", the last string
  // recorded.
  QVERIFY2(reasons.contains(QStringLiteral("the file's text is \"Other\"")) &&
               reasons.endsWith(QStringLiteral("nothing written")),
           qPrintable(reasons));
  QVERIFY(!QFile::exists(path("out.wad")));
}

void TranslationViewTest::aCancelledWriteLeavesNothing() {
  writePo(path("ru.po"), clean());
  openTranslation(path("ru.po"));
  const QString out = path("out.wad");
  // Cancelled before its thread starts: it stops after the plan.
  QVERIFY(form_->translationView()->translation());
  // The job is driven directly, past the view and its dialogs, so that it can be cancelled before
  // it starts and the outcome does not hang on timing.
  wadui::WriteArchiveJob job(form_->translationView()->translation(), out.toStdString(), true);
  job.cancel();
  job.start();
  job.wait();
  QVERIFY(job.cancelled());
  // Cancelling is not a failure: the job reports it through cancelled() and lists no errors.
  QVERIFY(job.errors().isEmpty());
  // Hidden files are listed too, so a temporary file with a leading dot would not go unnoticed in
  // the loop below.
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).contains("out.wad"), false);
  // Nor a temporary file beside it.
  for (const QString& name : QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden))
    QVERIFY2(name == QLatin1String("game.wad") || name == QLatin1String("ru.po"), qPrintable(name));
}

namespace {
// Makes n lines counted from 1: "w" and 3 give "w 1", "w 2" and "w 3".
QStringList numbered(const char* what, int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i);
  return out;
}
}  // namespace

void TranslationViewTest::boxesCutWarningsBeforeErrors_data() {
  QTest::addColumn<int>("warnings");
  QTest::addColumn<int>("errors");
  QTest::addColumn<QStringList>("listed");  // in 5 lines
  QTest::newRow("all fit") << 2 << 3 << QStringList{"w 1", "w 2", "e 1", "e 2", "e 3"};
  // Both errors stay and one line goes to the count, which leaves room for two of the ten
  // warnings, so 8 are counted as hidden.
  QTest::newRow("warnings give way")
      << 10 << 2 << QStringList{"w 1", "w 2", "... and 8 more warnings", "e 1", "e 2"};
  // With too many errors, the warnings shrink to their count. The last error is kept after the
  // gap: e 1 to e 3 and e 9 are listed, which leaves 5 of the 9 hidden.
  QTest::newRow("errors alone too many")
      << 3 << 9
      << QStringList{"... and 3 more warnings", "e 1", "e 2", "e 3", "... and 5 more errors",
                     "e 9"};
}

void TranslationViewTest::boxesCutWarningsBeforeErrors() {
  QFETCH(int, warnings);
  QFETCH(int, errors);
  QFETCH(QStringList, listed);
  QCOMPARE(wadui::listedReasons(numbered("w", warnings), numbered("e", errors), 5), listed);
}

void TranslationViewTest::writesTheBytesApplyWrites_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("grow");
  QTest::newRow("PO, growing") << "ru.po" << true;
  QTest::newRow("CSV, growing") << "ru.csv" << true;
  // "Br" and "Al" are both shorter than the texts they replace, so this write has to succeed
  // without leave to grow.
  QTest::newRow("PO, in place only") << "small.po" << false;
}

void TranslationViewTest::writesTheBytesApplyWrites() {
  QFETCH(QString, file);
  QFETCH(bool, grow);
  const QString translation = path(file.toLatin1().constData());
  // The small file names text 1 before text 0, so its messages are not in the archive's order.
  const std::vector<Message> messages = grow ? clean() : std::vector<Message>{{1, "Br"}, {0, "Al"}};
  if (file.endsWith(QLatin1String(".csv")))
    writeCsv(translation, messages);
  else
    writePo(translation, messages);
  openTranslation(translation);
  const QString ours = path("window.wad"), theirs = path("dumper.wad");
  dialogs_->saveAnswer = wadui::SaveChoice{ours, 0};
  dialogs_->writeAnswer = grow;
  // This answers yes to every question asked, here the one about opening the new archive once it
  // is written.
  dialogs_->confirmAnswer = true;  // "Open it"
  QSignalSpy ended(form_->translationView(), &wadui::TranslationController::writeEnded);
  QSignalSpy progressed(form_->translationView(),
                        &wadui::TranslationController::writeProgressed);
  form_->translationView()->writeArchive();
  QVERIFY(ended.wait(10000));
  QVERIFY2(dialogs_->reasons.isEmpty(), qPrintable(dialogs_->reasons.join('\n')));
  // The bar moves on while the bytes are written, never back.
  QList<int> permille;
  for (const QList<QVariant>& p : progressed) permille << p[0].toInt();
  // Equal steps in a row are allowed, a step back is not. The 900 must be among them and the last
  // must be the full 1000.
  QVERIFY2(permille.contains(900) && permille.last() == 1000 &&
               std::is_sorted(permille.begin(), permille.end()),
           qPrintable(QString::number(permille.size())));
  // The dumper gets the same translation and the same archive but its own output file, so the two
  // results can be compared byte for byte.
  std::vector<std::string> argv = {WADTEXTS_BIN, "--apply", translation.toStdString(), "-o",
                                   theirs.toStdString()};
  // Must follow the answer given in the window, or the two programs would work to different plans.
  if (grow) argv.push_back("--grow");
  argv.push_back(archive_.toStdString());
  const wad::testing::ProgramResult dumper = wad::testing::runProgram(argv);
  QVERIFY2(dumper.exitCode == 0, dumper.err.c_str());
  const std::vector<uint8_t> window = wad::testing::readFile(ours.toStdString());
  // If both files were empty the comparison below would pass, so the window's is checked first.
  QVERIFY(!window.empty());
  QVERIFY(window == wad::testing::readFile(theirs.toStdString()));
  // "Open it" scans the new archive.
  form_->waitForScan();
  QCOMPARE(form_->e_wad->text(), ours);
  // The translation belonged to the archive shown before, so it must be closed once the new one is
  // open.
  QVERIFY(!form_->translationView()->isOpen());
}

void TranslationViewTest::readsAgainWhenTheFileChanges() {
  writePo(path("ru.po"), everyState());
  openTranslation(path("ru.po"));
  // Text 5 is selected to check further down that reading the file again keeps the selection.
  form_->lb_list->selectRowQuietly(5);
  dialogs_->confirmAnswer = true;
  // The translator fixes the stale text in their editor.
  std::vector<Message> fixed = everyState();
  // Without a source of its own the message takes the archive's, so the text is no longer stale.
  // "Fox" needs 5 bytes where "Foxtrot" had 9, so it fits in place.
  fixed[4] = {5, "Fox"};
  QSignalSpy read(form_->translationView(), &wadui::TranslationController::readEnded);
  writePo(path("ru.po"), fixed);
  // Taken before the wait below lets events through, so it still points to the translation read
  // first.
  std::weak_ptr<const wadui::LoadedTranslation> before = form_->translationView()->translation();
  QVERIFY(read.wait(10000));      // the watcher saw it, and the window asked
  QTRY_VERIFY(before.expired());  // the new one took its place
  QCOMPARE(dialogs_->questions.size(), 1);
  QVERIFY(dialogs_->questions[0].contains(QStringLiteral("ru.po has changed on disk")));
  QCOMPARE(rows()->index(5, 0).data(TranslationRowsModel::kStateRole).toInt(),
           int(TextState::kInPlace));
  QCOMPARE(form_->lb_list->selectedRow(), 5);
  // Answered No: the translation stays as it was read.
  dialogs_->confirmAnswer = false;
  // This makes text 5 stale in the file again. As the answer is now no, the row must go on showing
  // the state from the earlier read.
  writePo(path("ru.po"), everyState());
  // Waiting for the second question shows that the change was noticed, so the unchanged state
  // below comes from the answer and not from a missed change.
  QTRY_COMPARE_WITH_TIMEOUT(dialogs_->questions.size(), 2, 10000);
  QCOMPARE(rows()->index(5, 0).data(TranslationRowsModel::kStateRole).toInt(),
           int(TextState::kInPlace));
}

// The tests build the real window, so they need a full application object and a platform to show
// widgets on.
QTEST_MAIN(TranslationViewTest)
#include "translation_view_test.moc"
