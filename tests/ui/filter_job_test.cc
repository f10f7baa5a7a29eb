// The filter of one subfile on a thread: the rows of one plain walk, or none
// when cancelled; and the state filter's rows narrowing what it found.
#include "filter_job.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "filter_controller.h"
#include "text_forms.h"
#include "text_tables.h"

namespace {

// `count` texts: "\x01t<number>" (body "t<number>"), and every 997th
// "\x01\xC4<number>" (body "Д<number>" in code page 1251).
wad::SharedTextTable tableOf(int count) {
  std::vector<wad::subsublist_> records;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    const std::string t = std::string(i % 997 == 0 ? "\x01\xC4" : "\x01t") + std::to_string(i);
    records.push_back({4 * i, 4 * i, 4 * i, uint32_t(bytes.size()), uint16_t(t.size())});
    bytes.insert(bytes.end(), t.begin(), t.end());
  }
  return wad::testing::makeTextTable(std::move(records), std::move(bytes));
}

}  // namespace

class FilterJobTest : public QObject {
  Q_OBJECT

 private slots:
  // The state filter's rows change while the text filter stays: its matches
  // are intersected with them, with no search of the texts again, even when
  // the change comes while the search still runs.
  void stateRowsNarrowTheMatchesFound() {
    const wad::SharedTextTable table = tableOf(5000);
    wadui::TextListModel texts;
    texts.setTable(table);
    wadui::FilterController filter(&texts);
    filter.setOnThreadFrom(1);  // every search on its thread
    const auto matches = [&](const char* pattern) {
      wad::text::TextMatcher matcher(QString::fromLatin1(pattern), false);
      return wad::text::matchingTexts(*table, nullptr, matcher);
    };
    const auto shown = [&] {
      wadui::RowNumbers rows;
      for (int r = 0; r < texts.rowCount(); ++r) rows.push_back(uint32_t(texts.textAt(r)));
      return rows;
    };
    const auto among = [](const wadui::RowNumbers& rows, int parity) {
      wadui::RowNumbers out;
      for (uint32_t t : rows)
        if (int(t % 2) == parity) out.push_back(t);
      return out;
    };
    const auto everyOther = [&](int parity) {
      wadui::RowNumbers rows;
      for (uint32_t t = uint32_t(parity); t < table->size(); t += 2) rows.push_back(t);
      return std::make_shared<const wadui::RowNumbers>(std::move(rows));
    };

    QSignalSpy applied(&filter, &wadui::FilterController::applied);
    QVERIFY(filter.apply(QStringLiteral("t12"), false).isEmpty());
    QVERIFY(filter.isRunning());
    QVERIFY(applied.wait(10000));
    QCOMPARE(shown(), matches("t12"));

    filter.setWithin(everyOther(0));
    filter.apply(QStringLiteral("t12"), false);
    QVERIFY(!filter.isRunning());
    QCOMPARE(shown(), among(matches("t12"), 0));

    // Typed on: a search of what matched "t12"; the state changes meanwhile.
    filter.apply(QStringLiteral("t123"), false);
    QVERIFY(filter.isRunning());
    filter.setWithin(everyOther(1));
    filter.apply(QStringLiteral("t123"), false);
    QVERIFY(filter.isRunning());  // the same search goes on
    filter.finishNow();
    QCOMPARE(shown(), among(matches("t123"), 1));

    // Every state again: the matches alone.
    filter.setWithin(nullptr);
    filter.apply(QStringLiteral("t123"), false);
    QVERIFY(!filter.isRunning());
    QCOMPARE(shown(), matches("t123"));
  }

  void jobFiltersAsOneWalk_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("a piece") << "12" << false << "windows-1251" << false;
    QTest::newRow("a body") << QString::fromUtf8("д1") << false << "windows-1251" << false;
    QTest::newRow("a regular expression")
        << "^\\$01t(9+|1230[0-6])$" << true << "windows-1251" << false;
    // The byte C4 alone is no UTF-8 and shows as "$C4", decoded on the job's
    // thread by a decoder of its own.
    QTest::newRow("bodies of a multi-byte page") << "^\\$C4" << true << "UTF-8" << false;
    QTest::newRow("within earlier rows") << "123" << false << "windows-1251" << true;
  }

  void jobFiltersAsOneWalk() {
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, codePage);
    QFETCH(bool, narrowed);
    const wad::SharedTextTable table = tableOf(120000);
    std::string error;
    const std::optional<wad::text::CodePage> page =
        wad::text::codePageNamed(codePage.toStdString(), error);
    QVERIFY(page);
    std::shared_ptr<const wadui::RowNumbers> within;
    if (narrowed) {
      wad::text::TextMatcher earlier(QStringLiteral("12"), false);
      within = std::make_shared<const wadui::RowNumbers>(
          wad::text::matchingTexts(*table, &*page, earlier));
    }
    wadui::FilterJob job(table, page, pattern, regex, false, within);
    job.start();
    // The window decodes beside the job through its own page.
    wad::text::TextMatcher matcher(pattern, regex);
    const wadui::RowNumbers expected =
        wad::text::matchingTexts(*table, &*page, matcher, within.get());
    job.wait();
    QVERIFY(expected.size() > 10);
    QVERIFY(job.rows());
    QCOMPARE(*job.rows(), expected);
  }

  // "Aa" down: the job matches in exactly the pattern's letter case.
  void jobKeepsLetterCaseWhenAsked() {
    std::string error;
    const auto rowsFor = [&](const char* pattern, bool caseSensitive) {
      wadui::FilterJob job(tableOf(120000), wad::text::codePageNamed("windows-1251", error),
                           QString::fromUtf8(pattern), false, caseSensitive, nullptr);
      job.start();
      job.wait();
      return job.rows() ? job.rows()->size() : size_t(-1);
    };
    QCOMPARE(rowsFor("T12", false), rowsFor("t12", true));
    QVERIFY(rowsFor("t12", true) > 10);
    QCOMPARE(rowsFor("T12", true), size_t(0));
  }

  void cancelledJobHasNoRows() {
    std::string error;
    wadui::FilterJob job(tableOf(120000), wad::text::codePageNamed("windows-1251", error),
                         QStringLiteral("t"), false, false, nullptr);
    job.cancel();
    job.start();
    job.wait();
    QVERIFY(!job.rows());
  }

  void cancelStopsTheWalkEarly() {
    const wad::SharedTextTable table = tableOf(120000);
    wad::text::TextMatcher matcher(QStringLiteral("t"), false);
    const std::atomic<bool> cancelled{true};
    QCOMPARE(wad::text::matchingTexts(*table, nullptr, matcher, nullptr, &cancelled).size(),
             size_t(0));
    const std::atomic<bool> running{false};
    QCOMPARE(wad::text::matchingTexts(*table, nullptr, matcher, nullptr, &running).size(),
             size_t(120000 - 121));  // all but the 121 Cyrillic ones
  }
};

QTEST_GUILESS_MAIN(FilterJobTest)
#include "filter_job_test.moc"
