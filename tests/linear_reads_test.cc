// A scan reads in proportion to the archive's size, wherever its pointers
// lead. Each case builds one large subfile whose pointers jump all over it and
// scans it three times through a source that counts what it gives: held whole
// (the default text-memory limit), in windows (a limit smaller than the
// subfile), and in a mapping of the source. All must find the same texts, end
// the same way, and stay within the read bound that TextSearch::readBound
// states.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "memory_source.h"
#include "scan_fixtures.h"
#include "scan_invariants.h"
#include "text_search.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using testing::ExpectedText;
using testing::ReadTally;

// Windows of 1 MiB, so that the 4 MiB region below takes four of them and the
// file's 16 cache blocks hold at most a quarter of it.
constexpr size_t kSmallLimit = size_t(2) << 20;
constexpr size_t kRegionBytes = size_t(4) << 20;

struct Scan {
  ScanReport report;
  std::vector<ExpectedText> texts;
  ReadTally reads;
  uint64_t bound = 0;
};

Scan scanCounting(const std::vector<uint8_t>& bytes, size_t limit, bool mapped = false) {
  Scan s;
  ScanResults results;
  WadScanner scanner;
  scanner.setTextMemoryLimit(limit);
  scanner.setMapFrom(0);
  auto source = std::make_unique<testing::MemorySource>(bytes);
  if (mapped) source->offerMapping();
  s.report =
      scanner.scan(std::make_unique<testing::CountingSource>(std::move(source), s.reads), results);
  const std::string broken =
      testing::brokenScanInvariant(results, s.report, nullptr, bytes, testing::FileChange::kNone);
  EXPECT_EQ(broken, "");
  EXPECT_EQ(s.reads.mappings, mapped ? 1u : 0u);
  s.bound = testing::scanReadBound(results, bytes, limit, mapped);
  if (results.hasTextTable(1, 1)) s.texts = testing::recordsOf(*results.textTable(1, 1));
  return s;
}

struct ShapeCase {
  std::string name;
  build::JumpingPlan jumping;
  bool extendedLayout = true;
  size_t cutBytes = 0;  // the file ends this many bytes early
  ScanOutcome outcome = ScanOutcome::kComplete;
};

std::ostream& operator<<(std::ostream& os, const ShapeCase& c) { return os << c.name; }

class JumpingPointersTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(JumpingPointersTest, HeldAndWindowedScansAgreeAndReadInProportionToTheSize) {
  const ShapeCase& c = GetParam();
  build::Archive archive = build::buildArchive(
      {{1, c.extendedLayout, {build::jumpingSubfile(c.extendedLayout, c.jumping)}}});
  std::vector<uint8_t>& bytes = archive.bytes;
  bytes.resize(bytes.size() - c.cutBytes);

  const Scan held = scanCounting(bytes, WadScanner::kDefaultTextMemoryLimit);
  const Scan windowed = scanCounting(bytes, kSmallLimit);
  EXPECT_EQ(held.report.outcome, c.outcome) << held.report.message;
  EXPECT_EQ(windowed.report.outcome, held.report.outcome);
  EXPECT_EQ(windowed.report.message, held.report.message);
  EXPECT_EQ(windowed.texts, held.texts);
  const Scan mapped = scanCounting(bytes, kSmallLimit, true);
  EXPECT_EQ(mapped.report.outcome, held.report.outcome);
  EXPECT_EQ(mapped.report.message, held.report.message);
  EXPECT_EQ(mapped.texts, held.texts);
  if (c.outcome == ScanOutcome::kComplete) {
    EXPECT_GT(held.texts.size(), 100u);
  }

  // Held, the subfile is read about once; in windows, the bound's few passes.
  EXPECT_LE(held.reads.bytesGot, held.bound);
  EXPECT_LE(held.reads.bytesGot, 2 * bytes.size());
  EXPECT_LE(windowed.reads.bytesGot, windowed.bound);
  // Mapped, whatever the limit, the subfile's bytes are taken once, and reads
  // are left to the directory, the chunks and the end of the file.
  EXPECT_LE(mapped.reads.bytesTaken(), mapped.bound);
  EXPECT_LE(mapped.reads.bytesMapped, bytes.size());
  EXPECT_LE(mapped.reads.bytesGot, 8 * ArchiveFile::kBlockSize);

  // The cost follows the size, not the pointers: a subfile of the same size
  // with no pointer at all takes as many reads, but for copying the texts.
  build::JumpingPlan quietPlan = c.jumping;
  quietPlan.filledBytes = 0;
  quietPlan.texts.clear();
  build::Archive quiet = build::buildArchive(
      {{1, c.extendedLayout, {build::jumpingSubfile(c.extendedLayout, quietPlan)}}});
  quiet.bytes.resize(quiet.bytes.size() - c.cutBytes);
  const Scan quietScan = scanCounting(quiet.bytes, kSmallLimit);
  EXPECT_LE(windowed.reads.bytesGot,
            quietScan.reads.bytesGot + bytes.size() + 2 * ArchiveFile::kBlockSize);
}

build::JumpingPlan noisy(uint64_t seed) {
  build::JumpingPlan s;
  s.regionBytes = kRegionBytes;
  s.seed = seed;
  s.pointerEvery = 16;
  s.texts = {"\x02table text",
             "\x05"
             "another",
             std::string(1500, 'L')};
  return s;
}

// Every word of the region's first eighth points to a random word; the rest
// is zero, so that about one jump in 64 ends at a text.
build::JumpingPlan scattered(uint64_t seed) {
  build::JumpingPlan s;
  s.regionBytes = kRegionBytes;
  s.seed = seed;
  s.filledBytes = kRegionBytes / 8;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    LinearReads, JumpingPointersTest,
    ::testing::Values(ShapeCase{"TextTableThenRandomWords", noisy(1)},
                      ShapeCase{"TextTableThenRandomWordsPlainLayout", noisy(2), false},
                      ShapeCase{"EveryWordPointsAnywhere", scattered(3)},
                      // The file ends inside the region: the first word whose reads fail ends
                      // the scan, with the same message whichever way the subfile is read.
                      ShapeCase{"CutInsideTheRegion", noisy(4), true, kRegionBytes / 2,
                                ScanOutcome::kSearchReadFailed},
                      ShapeCase{"CutWherePointersLead", scattered(5), true, kRegionBytes / 2 + 1000,
                                ScanOutcome::kSearchReadFailed}),
    [](const auto& info) { return info.param.name; });

// Texts over the limit end a windowed search as they end a held one.
TEST(LinearReads, TextsOverTheLimitEndTheWindowedSearch) {
  build::JumpingPlan jumping;
  jumping.regionBytes = kRegionBytes;
  jumping.seed = 6;  // every word a pointer: about a million texts
  build::Archive archive = build::buildArchive({{1, true, {build::jumpingSubfile(true, jumping)}}});
  const Scan windowed = scanCounting(archive.bytes, kSmallLimit);
  EXPECT_EQ(windowed.report.outcome, ScanOutcome::kTextMemoryLimit) << windowed.report.message;
  EXPECT_LE(windowed.reads.bytesGot, windowed.bound);
}

// The read bound as its comment states it, worked by hand: b = 65536 (a cache
// block), m = 1028 (the hold margin), W = windowBytes(holdLimit).
struct BoundCase {
  std::string name;
  int32_t size;
  int64_t bytesInFile;
  size_t holdLimit;
  bool mapped;
  uint64_t bound;
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class ReadBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ReadBoundTest, FollowsTheFormulaItsCommentStates) {
  const BoundCase& c = GetParam();
  EXPECT_EQ(TextSearch::readBound(c.size, c.bytesInFile, c.holdLimit, c.mapped), c.bound);
}

constexpr size_t k1GiB = size_t(1) << 30;

INSTANTIATE_TEST_SUITE_P(
    ReadBound, ReadBoundTest,
    ::testing::Values(
        // Held: 32 b + bytesInFile + 4 b = 2359296 + bytesInFile.
        BoundCase{"Held", 1000, 2028, k1GiB, false, 2361324},
        // bytesInFile counts up to size + m, and from 0.
        BoundCase{"HeldFileLongerThanSubfile", 1000, 1000000, k1GiB, false, 2361324},
        BoundCase{"HeldNothingInFile", 1000, -5, k1GiB, false, 2359296},
        BoundCase{"SizeZero", 0, 5000, k1GiB, false, 2360324},
        BoundCase{"SizeEqualToTheHoldLimit", 1 << 20, (1 << 20) + 1028, 1 << 20, false, 3408900},
        // One byte more: windows of W = 524288, K = 3 (1049605 bytes in the
        // file): 32 b + (9 + 3 + 3) (1049605 + 3 m + 2 b) = 2097152 + 15 x 1183761.
        BoundCase{"OneBytePastTheHoldLimit", (1 << 20) + 1, (1 << 20) + 1 + 1028, 1 << 20, false,
                  19853567},
        // The smallest windows (W = 262144): K = 1, 32 b + 5 (2028 + m + 2 b).
        BoundCase{"SmallestWindows", 1000, 2028, 1, false, 2767792},
        // Mapped: 32 b + 2 bytesInFile + 4 b, and the search again without it.
        BoundCase{"Mapped", 1000, 2028, k1GiB, true, 4724676}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wad
