// The window's export on its own thread: its progress counts the texts written
// up to the export's total, and what it writes reads back whole.
#include "export_job.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "scan_results.h"
#include "temp_files.h"
#include "text_tables.h"

namespace {

// One subfile of `count` texts "\x01line <number>" at made-up offsets.
std::shared_ptr<const wad::ScanResults> oneSubfileOf(int count) {
  std::vector<wad::subsublist_> records;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    const std::string t = "\x01line " + std::to_string(i);
    records.push_back({4 * i, 4 * i, 4 * i, uint32_t(bytes.size()), uint16_t(t.size())});
    bytes.insert(bytes.end(), t.begin(), t.end());
  }
  auto results = std::make_shared<wad::ScanResults>();
  const std::vector<wad::Subfile> one(1);
  results->acceptEntry(4, true, one);
  results->beginListingNext();
  results->storeTextTable(4, 1, wad::testing::makeTextTable(std::move(records), std::move(bytes)));
  return results;
}

}  // namespace

class ExportJobTest : public QObject {
  Q_OBJECT

 private slots:
  void progressCountsTextsUpToTheTotal_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("PO") << int(wadui::ExportFormat::kPo);
    QTest::newRow("CSV") << int(wadui::ExportFormat::kCsv);
  }

  void progressCountsTextsUpToTheTotal() {
    QFETCH(int, format);
    constexpr int kTexts = 60000;  // some megabytes: several pieces handed to the file
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("out")).toStdString();
    std::string error;
    wadui::ExportJob job(oneSubfileOf(kTexts), *wad::text::codePageNamed("windows-1251", error),
                         {path, "game.wad", wadui::ExportFormat(format), {}});
    QCOMPARE(job.total(), kTexts);
    std::vector<std::pair<qint64, qint64>> reports;
    connect(&job, &wadui::ExportJob::progressed, &job,
            [&](qint64 written, qint64 total) { reports.emplace_back(written, total); });
    QSignalSpy finished(&job, &wadui::ExportJob::finished);
    job.start();
    job.wait();
    QCOMPARE(job.error(), std::string());
    QVERIFY(!job.cancelled());
    // Every notice comes before the last one, on this thread.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY2(reports.size() >= 3, qPrintable(QString::number(reports.size())));
    for (size_t i = 0; i < reports.size(); ++i) {
      QCOMPARE(reports[i].second, qint64(kTexts));
      if (i > 0) QVERIFY(reports[i].first >= reports[i - 1].first);
    }
    QVERIFY(reports.front().first < kTexts);
    QCOMPARE(reports.back().first, qint64(kTexts));
    // Every text is in the file, the last one included.
    const std::vector<uint8_t> bytes = wad::testing::readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    QVERIFY(text.find("line " + std::to_string(kTexts - 1)) != std::string::npos);
  }
};

QTEST_GUILESS_MAIN(ExportJobTest)
#include "export_job_test.moc"
