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

TEST(ProgressLine, SaysHowFarInBytesAndArchives) {
  EXPECT_EQ(ProgressLine::text(1, 0, int64_t(50) << 20, int64_t(200) << 20),
            "wadtexts: 25% of 200 MiB");
  EXPECT_EQ(ProgressLine::text(10, 3, int64_t(320) << 20, int64_t(640) << 20),
            "wadtexts: 3 of 10 archives, 320 MiB scanned");
  EXPECT_EQ(ProgressLine::text(1, 0, 0, 0), "wadtexts: 0% of 0 bytes");
  // --quiet: no line, wherever standard error goes.
  EXPECT_EQ(ProgressLine::terminalFor(true), nullptr);
}

}  // namespace
}  // namespace wad::cli
