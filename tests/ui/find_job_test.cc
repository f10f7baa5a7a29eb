// The find in the whole archive: split among threads, it finds exactly what a
// plain walk over every text with the same matcher finds, in the same order.
#include "find_job.h"

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "scan_results.h"
#include "text_matcher.h"

namespace {

// `count` texts: "\x01t<number>" (body "t<number>"), and every 997th
// "\x01\xC4<number>" (body "Д<number>" in code page 1251: only the body holds a
// Cyrillic letter).
wad::SharedTextTable tableOf(int count, int seed) {
  std::vector<wad::subsublist_> records;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    const int number = seed + i;
    const std::string t =
        std::string(number % 997 == 0 ? "\x01\xC4" : "\x01t") + std::to_string(number);
    records.push_back({4 * i, 4 * i, 4 * i, uint32_t(bytes.size()), uint16_t(t.size())});
    bytes.insert(bytes.end(), t.begin(), t.end());
  }
  return std::make_shared<const wad::TextTable>(std::move(records), std::move(bytes));
}

// Entry 3: 50,000 texts, an empty table, 7 texts; entry 9: 30,000 texts, and a
// subfile without a text table.
std::shared_ptr<const wad::ScanResults> manyTexts() {
  auto results = std::make_shared<wad::ScanResults>();
  const std::vector<wad::Subfile> three(3), two(2);
  results->acceptEntry(3, true, three);
  results->acceptEntry(9, false, two);
  results->beginListingNext();
  results->storeTextTable(3, 1, tableOf(50000, 0));
  results->storeTextTable(3, 2, tableOf(0, 0));
  results->storeTextTable(3, 3, tableOf(7, 123000));
  results->beginListingNext();
  results->storeTextTable(9, 1, tableOf(30000, 200000));
  return results;
}

// The plain walk.
wadui::FindHits expectedHits(const wad::ScanResults& r, const QString& pattern, bool regex,
                             const wad::text::CodePage& page) {
  wad::text::TextMatcher matcher(pattern, regex);
  wadui::FindHits hits;
  for (int row = 0; row < r.listedCount(); ++row) {
    const int entry = r.listedEntryAt(row);
    for (int n = 1; n <= r.subfileCount(entry); ++n) {
      const wad::SharedTextTable table = r.textTable(entry, n);
      for (size_t i = 0; i < table->size(); ++i) {
        if (const auto form = wad::text::foundIn(matcher, table->text(i), &page))
          hits.push_back({int16_t(entry), int8_t(n), *form, uint32_t(i)});
      }
    }
  }
  return hits;
}

QStringList described(const wadui::FindHits& hits) {
  QStringList out;
  for (const wadui::FindHit& h : hits)
    out << QStringLiteral("%1_%2:%3%4")
               .arg(h.entry)
               .arg(h.subfile)
               .arg(h.text)
               .arg(h.form == wad::text::TextForm::kBody      ? " body"
                    : h.form == wad::text::TextForm::kDecoded ? " decoded"
                                                              : "");
  return out;
}

}  // namespace

class FindJobTest : public QObject {
  Q_OBJECT

 private slots:
  void threadsFindWhatOneWalkFinds_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("codePage");
    const struct {
      const char* name;
      const char* pattern;
      bool regex;
      const char* codePage;
    } queries[] = {{"a piece", "12", false, "windows-1251"},
                   {"only in bodies", "\xD0\xB4" /* д */, false, "windows-1251"},
                   {"a regular expression", "^\\$01t(9+|12300[0-6])$", true, "windows-1251"},
                   // Every body decoded by a multi-byte page's decoder on every thread;
                   // the byte C4 alone is no UTF-8 and shows as "$C4".
                   {"bodies of a multi-byte page", "^\\$C4", true, "UTF-8"}};
    for (int threads : {1, 2, 3, 7, 0}) {
      for (const auto& q : queries) {
        QTest::addRow("%s, %d threads", q.name, threads)
            << threads << QString::fromUtf8(q.pattern) << q.regex << QString(q.codePage);
      }
    }
  }

  void threadsFindWhatOneWalkFinds() {
    QFETCH(int, threads);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, codePage);
    const auto results = manyTexts();
    std::string error;
    const std::optional<wad::text::CodePage> page =
        wad::text::codePageNamed(codePage.toStdString(), error);
    QVERIFY(page);
    wadui::FindJob job(results, page, pattern, regex);
    job.setThreads(threads);
    job.start();
    job.wait();
    const wadui::FindHits expected = expectedHits(*results, pattern, regex, *page);
    QVERIFY(expected.size() > 10);
    QCOMPARE(described(*job.hits()), described(expected));
  }

  void cancelledFindStopsEarly() {
    std::string error;
    wadui::FindJob job(manyTexts(), wad::text::codePageNamed("windows-1251", error),
                       QStringLiteral("t"), false);
    job.cancel();
    job.start();
    job.wait();
    QVERIFY(job.hits()->size() < 4096 * 8);  // every text holds "t" but the Cyrillic ones
  }

  // The window's find looks where the dumper's --find looks: the escaped
  // form, the body and the whole decoded text, and says which one held it.
  void findsATextByTheFirstOfItsFormsThatHoldsIt() {
    const std::vector<std::string> texts = {
        "\x01\xC4q",  // "Д" in the body (and in the decoded form)
        "0\xC4r",     // no body (first byte 48): "Д" only in the decoded form
        "\x01z",      // none
        "\x01$C4",    // the characters "$C4", not the byte: none
    };
    std::vector<wad::subsublist_> records;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < texts.size(); ++i) {
      records.push_back({int32_t(4 * i), int32_t(4 * i), int32_t(4 * i), uint32_t(bytes.size()),
                         uint16_t(texts[i].size())});
      bytes.insert(bytes.end(), texts[i].begin(), texts[i].end());
    }
    auto results = std::make_shared<wad::ScanResults>();
    const std::vector<wad::Subfile> one(1);
    results->acceptEntry(5, true, one);
    results->beginListingNext();
    results->storeTextTable(
        5, 1, std::make_shared<const wad::TextTable>(std::move(records), std::move(bytes)));
    std::string error;
    const auto found = [&](const char* query, bool caseSensitive) {
      wadui::FindJob job(results, wad::text::codePageNamed("windows-1251", error),
                         QString::fromUtf8(query), false, caseSensitive);
      job.start();
      job.wait();
      return described(*job.hits());
    };
    const QStringList both = {"5_1:0 body", "5_1:1 decoded"};
    QCOMPARE(found("д", false), both);
    // "Aa" down: only the letter case typed.
    QCOMPARE(found("Д", true), both);
    QCOMPARE(found("д", true), QStringList());
  }
};

QTEST_GUILESS_MAIN(FindJobTest)
#include "find_job_test.moc"
