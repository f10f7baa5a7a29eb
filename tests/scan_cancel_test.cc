// Progress and cancel: what a scan reports while it runs, and how a flag set
// before it starts, from another thread, or in the middle of a large subfile
// stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>

#include "scan_fixtures.h"
#include "scan_invariants.h"
#include "scan_recorder.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using namespace std::chrono_literals;
using testing::twoTexts;

// Entries 1 to 4, two small subfiles each.
build::Archive fourEntries() {
  std::vector<build::EntryPlan> entries;
  for (int row = 1; row <= 4; ++row)
    entries.push_back({row, row % 2 == 1, {twoTexts(), twoTexts()}});
  return build::buildArchive(entries);
}

// One entry whose one subfile has two texts and then `regionBytes` bytes of
// random-looking words.
build::Archive noisySubfile(size_t regionBytes) {
  build::SubfilePlan s = twoTexts();
  std::mt19937 random(7);
  s.extraRegion.resize(regionBytes);
  for (uint8_t& b : s.extraRegion) b = uint8_t(random());
  return build::buildArchive({{1, true, {s}}});
}

// The bytes the scan tells progress it will read: the directory, the table of
// each row that could hold one, and every subfile of the accepted entries.
int64_t progressTotal(const build::Archive& a) {
  int64_t total = int64_t(kDirectoryBytes);
  for (const build::EntryLayout& e : a.entries) {
    total += int64_t(kSubfileTableBytes);
    for (const build::SubfileLayout& s : e.subfiles) total += s.size;
  }
  return total;
}

std::string brokenInvariant(const ScanResults& results, const ScanReport& report,
                            const testing::ScanRecorder& recorder, const build::Archive& a) {
  return testing::brokenScanInvariant(results, report, &recorder, a.bytes,
                                      testing::FileChange::kNone);
}

TEST(ScanCancel, FlagSetBeforeTheScanEndsItRightAfterTheFileOpens) {
  const build::Archive a = fourEntries();
  ScanResults results;
  WadScanner scanner;
  ASSERT_EQ(scanner.scan(std::make_unique<testing::MemorySource>(a.bytes), results).outcome,
            ScanOutcome::kComplete);
  ASSERT_EQ(results.listedCount(), 4);

  std::atomic<bool> cancel{true};
  scanner.setCancelFlag(&cancel);
  const testing::MemorySource source(a.bytes);
  testing::ScanRecorder recorder(&source);
  const ScanReport report =
      scanner.scan(std::make_unique<BorrowedSource>(source), results, &recorder);
  EXPECT_EQ(report.outcome, ScanOutcome::kCancelled);
  EXPECT_EQ(report.message, "Scan cancelled");
  EXPECT_EQ(recorder.log, std::vector<std::string>{"opened"});
  EXPECT_EQ(source.readCalls(), 0u);
  // The results of the scan before are gone.
  EXPECT_EQ(results.acceptedCount(), 0);
  EXPECT_EQ(results.listedCount(), 0);
  EXPECT_EQ(brokenInvariant(results, report, recorder, a), "");

  // The window clears its flag before each scan: the same scanner then completes.
  cancel = false;
  EXPECT_EQ(scanner.scan(std::make_unique<testing::MemorySource>(a.bytes), results).outcome,
            ScanOutcome::kComplete);
  EXPECT_EQ(results.listedCount(), 4);
}

TEST(ScanCancel, FlagSetFromAnotherThreadKeepsWhatWasListed) {
  const build::Archive a = fourEntries();
  const testing::MemorySource memory(a.bytes);
  testing::SlowSource slow(memory, 200us);
  std::atomic<bool> cancel{false};
  // When entry 2 is listed the scan waits until the other thread has set the flag.
  std::promise<void> listedTwo, flagSet;
  testing::ScanRecorder recorder;
  recorder.whenListed = [&](int entry) {
    if (entry != 2) return;
    listedTwo.set_value();
    flagSet.get_future().wait();
  };
  ScanResults results;
  ScanReport report;
  std::thread scanning([&] {
    WadScanner scanner;
    scanner.setCancelFlag(&cancel);
    report = scanner.scan(std::make_unique<BorrowedSource>(slow), results, &recorder);
  });
  listedTwo.get_future().wait();
  cancel = true;
  flagSet.set_value();
  scanning.join();

  EXPECT_EQ(report.outcome, ScanOutcome::kCancelled);
  EXPECT_EQ(report.message, kCancelledMessage);
  EXPECT_EQ(recorder.listed, (std::vector<int>{1, 2}));
  EXPECT_EQ(results.acceptedCount(), 4);
  EXPECT_EQ(results.listedCount(), 2);
  EXPECT_EQ(results.textTable(1, 2)->size(), 2u);
  EXPECT_FALSE(results.hasTextTable(2, 1));
  EXPECT_EQ(brokenInvariant(results, report, recorder, a), "");
}

TEST(ScanCancel, FlagSetDuringValidationListsNothing) {
  const build::Archive a = fourEntries();
  const testing::MemorySource memory(a.bytes);
  testing::SlowSource slow(memory, 0us);
  std::atomic<bool> cancel{false};
  testing::ScanRecorder recorder;
  // The first read after the directory's is a subfile table's.
  slow.beforeRead = [&](size_t, int64_t pos) {
    if (pos > 0 && recorder.listed.empty()) cancel = true;
  };
  ScanResults results;
  WadScanner scanner;
  scanner.setCancelFlag(&cancel);
  const ScanReport report =
      scanner.scan(std::make_unique<BorrowedSource>(slow), results, &recorder);
  EXPECT_EQ(report.outcome, ScanOutcome::kCancelled);
  EXPECT_EQ(report.message, kCancelledMessage);
  EXPECT_EQ(results.listedCount(), 0);
  EXPECT_EQ(brokenInvariant(results, report, recorder, a), "");
}

TEST(ScanProgress, ReportsGrowToTheBytesOfTheScanAndNeverGoBack) {
  const build::Archive a = noisySubfile(size_t(4) << 20);
  const testing::MemorySource source(a.bytes);
  testing::ScanRecorder recorder(&source);
  ScanResults results;
  WadScanner scanner;
  scanner.setProgressInterval(0ms);  // a report at every checkpoint
  const ScanReport report =
      scanner.scan(std::make_unique<BorrowedSource>(source), results, &recorder);
  ASSERT_EQ(report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(recorder.orderProblem, "");  // monotonic, done <= total, after the open
  ASSERT_FALSE(recorder.progressReports.empty());
  const int64_t total = progressTotal(a);
  EXPECT_EQ(recorder.progressReports.back().second, total);
  // Reported from inside the large subfile, not only between subfiles.
  const int64_t subfileStart = int64_t(kDirectoryBytes + kSubfileTableBytes);
  int inside = 0;
  for (const auto& [done, all] : recorder.progressReports) {
    EXPECT_LE(all, total);
    inside += done > subfileStart && done < total;
  }
  EXPECT_GE(inside, 8);
  EXPECT_EQ(brokenInvariant(results, report, recorder, a), "");
}

TEST(ScanProgress, NoObserverNoFlagIsAnOrdinaryScan) {
  const build::Archive a = fourEntries();
  ScanResults results;
  WadScanner scanner;
  scanner.setProgressInterval(0ms);
  EXPECT_EQ(scanner.scan(std::make_unique<testing::MemorySource>(a.bytes), results).outcome,
            ScanOutcome::kComplete);
  EXPECT_EQ(results.listedCount(), 4);
}

// The text memory limit: the default holds the 4 MiB subfile, 2 MiB has it
// searched in windows.
class LargeSubfileCancelTest : public ::testing::TestWithParam<size_t> {};

TEST_P(LargeSubfileCancelTest, FlagSetInsideALargeSubfileStopsBeforeItsEnd) {
  const build::Archive a = noisySubfile(size_t(4) << 20);
  const testing::MemorySource source(a.bytes);
  testing::ScanRecorder recorder(&source);
  std::atomic<bool> cancel{false};
  const int64_t subfileStart = int64_t(kDirectoryBytes + kSubfileTableBytes);
  recorder.whenProgress = [&](int64_t done, int64_t) {
    if (done > subfileStart) cancel = true;
  };
  ScanResults results;
  WadScanner scanner;
  scanner.setProgressInterval(0ms);
  scanner.setCancelFlag(&cancel);
  scanner.setTextMemoryLimit(GetParam());
  const ScanReport report =
      scanner.scan(std::make_unique<BorrowedSource>(source), results, &recorder);
  EXPECT_EQ(report.outcome, ScanOutcome::kCancelled);
  EXPECT_EQ(results.listedCount(), 1);
  EXPECT_FALSE(results.hasTextTable(1, 1));
  // The scan stopped at the next checkpoint: the subfile was not done.
  ASSERT_FALSE(recorder.progressReports.empty());
  EXPECT_LT(recorder.progressReports.back().first, progressTotal(a) / 2);
  EXPECT_EQ(brokenInvariant(results, report, recorder, a), "");
}

INSTANTIATE_TEST_SUITE_P(ScanCancel, LargeSubfileCancelTest,
                         ::testing::Values(WadScanner::kDefaultTextMemoryLimit, size_t(2) << 20),
                         [](const auto& info) {
                           return info.param == WadScanner::kDefaultTextMemoryLimit ? "Held"
                                                                                    : "InWindows";
                         });

}  // namespace
}  // namespace wad
