// The dumper's parallel scan of several archives: order, the bound on archives
// held at once, and a cancel that stops before the archives not yet begun; and
// the words of its progress line.
#include "scan_many.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "archive_builder.h"
#include "progress_line.h"
#include "temp_files.h"

namespace wad::cli {
namespace {

// Archive i has entry i + 1 listed, so each result shows where it came from.
std::vector<std::string> writeArchives(const testing::TempDir& dir, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(dir.file("a" + std::to_string(i) + ".wad"));
    build::buildArchive({{i + 1, true, {}}}).writeTo(paths.back());
  }
  return paths;
}

TEST(ScanMany, HandsEachOnInOrderWithBoundedArchivesInFlight) {
  const testing::TempDir dir;
  const std::vector<std::string> paths = writeArchives(dir, 12);
  ScanManySettings settings;
  settings.threads = 2;
  std::atomic<size_t> scanned{0};
  settings.onScanned = [&](size_t) { ++scanned; };
  std::vector<size_t> order;
  const size_t handed = scanInOrder(paths, settings, [&](size_t i, const ArchiveScan& scan) {
    order.push_back(i);
    EXPECT_EQ(scan.report.outcome, ScanOutcome::kComplete);
    EXPECT_EQ(scan.results.listedEntryAt(0), int(i) + 1);
    // Begun archives: at most the two scanning and this one.
    EXPECT_LE(scanned.load(), i + 3);
  });
  EXPECT_EQ(handed, 12u);
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ScanMany, CancelSkipsTheArchivesNotYetBegun) {
  const testing::TempDir dir;
  const std::vector<std::string> paths = writeArchives(dir, 5);
  std::atomic<bool> cancel{false};
  ScanManySettings settings;
  settings.threads = 1;
  settings.cancel = &cancel;
  settings.onScanned = [&](size_t) { cancel = true; };
  std::vector<size_t> order;
  const size_t handed =
      scanInOrder(paths, settings, [&](size_t i, const ArchiveScan&) { order.push_back(i); });
  EXPECT_EQ(handed, 1u);
  EXPECT_EQ(order, std::vector<size_t>{0});
}

// While the calling thread waits for an archive, it is handed the rows the
// scan has settled, more each time; what it reads of them then is what the
// finished results hold. (How many calls come depends on the threads' timing:
// the archive is made large enough that some usually do.)
TEST(ScanMany, SettledRowsAreHandedOnAsTheyAreFinal) {
  const testing::TempDir dir;
  std::vector<build::EntryPlan> entries;
  for (int row = 1; row <= 40; ++row) {
    build::SubfilePlan texts{{"\x01row " + std::to_string(row)}, {}, 64 << 10, {}};
    entries.push_back({row, row % 2 == 0, {texts, texts}});
  }
  const std::vector<std::string> paths = {dir.file("large.wad"), dir.file("small.wad")};
  build::buildArchive(entries).writeTo(paths[0]);
  build::buildArchive({{1, true, {}}}).writeTo(paths[1]);

  struct Seen {
    int entry;
    const TextTable* tables[2];
  };
  std::vector<std::vector<Seen>> seen(paths.size());
  ScanManySettings settings;
  settings.threads = 1;
  settings.onSettled = [&](size_t i, const ScanResults& results, int rows) {
    ASSERT_LT(i, paths.size());
    EXPECT_GT(rows, int(seen[i].size()));
    for (int row = int(seen[i].size()); row < rows; ++row) {
      const int entry = results.acceptedEntryAt(row);
      seen[i].push_back(
          {entry, {results.textTable(entry, 1).get(), results.textTable(entry, 2).get()}});
    }
  };
  size_t settledCalls = 0;
  scanInOrder(paths, settings, [&](size_t i, const ArchiveScan& scan) {
    ASSERT_EQ(scan.report.outcome, ScanOutcome::kComplete);
    EXPECT_LT(int(seen[i].size()), scan.results.listedCount());
    for (size_t row = 0; row < seen[i].size(); ++row) {
      const int entry = scan.results.listedEntryAt(int(row));
      EXPECT_EQ(seen[i][row].entry, entry) << "row " << row;
      EXPECT_EQ(seen[i][row].tables[0], scan.results.textTable(entry, 1).get()) << "row " << row;
      EXPECT_EQ(seen[i][row].tables[1], scan.results.textTable(entry, 2).get()) << "row " << row;
      EXPECT_EQ(seen[i][row].tables[0]->size(), 1u);
    }
    settledCalls += seen[i].size();
  });
  RecordProperty("settledRowsHandedOn", int(settledCalls));
}

TEST(ProgressLine, SaysHowFarInBytesAndArchives) {
  EXPECT_EQ(ProgressLine::text(1, 0, int64_t(50) << 20, int64_t(200) << 20),
            "wadtexts: 25% of 200 MiB");
  // Several archives: how much of how much, in the total's unit.
  EXPECT_EQ(ProgressLine::text(10, 3, int64_t(290) << 20, int64_t(1210) << 20),
            "wadtexts: 3 of 10 archives, 290 of 1210 MiB");
  EXPECT_EQ(ProgressLine::text(2, 1, 4096, 10000),
            "wadtexts: 1 of 2 archives, 4096 of 10000 bytes");
  EXPECT_EQ(ProgressLine::text(1, 0, 0, 0), "wadtexts: 0% of 0 bytes");
  // --quiet: no line, wherever standard error goes.
  EXPECT_EQ(ProgressLine::terminalFor(true), nullptr);
}

}  // namespace
}  // namespace wad::cli
