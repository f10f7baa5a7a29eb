// The edges that one way of searching a subfile's words has and the others do
// not: the windows' boundaries, the size from which a subfile is mapped, and
// the sweep of a large held subfile on two threads. Each archive is searched
// every way, and every way must find the same texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "candidate_sweep.h"
#include "memory_source.h"
#include "scan_fixtures.h"
#include "wad_scanner.h"
#include "window_scan.h"

namespace wad {
namespace {

using testing::ExpectedText;
using testing::SearchWay;
using testing::SubfileBytes;

std::string letters(size_t n, char first = 'A') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char(first + i % 26));
  return s;
}

struct Found {
  ScanReport report;
  std::vector<ExpectedText> records;
};

Found searchFirstSubfile(SearchWay way, const std::vector<uint8_t>& bytes,
                         size_t windowsHoldLimit = 1) {
  ScanResults results;
  Found f;
  f.report = testing::scanBytesBy(way, bytes, results, windowsHoldLimit);
  if (results.hasTextTable(1, 1)) f.records = testing::recordsOf(*results.textTable(1, 1));
  return f;
}

class SearchWaysTest : public ::testing::TestWithParam<SearchWay> {};

// --- Windows ------------------------------------------------------------------

// A hold limit of 512 KiB gives windows of W = 256 KiB; the subfile is 3 W
// long, so the pointers lead into three windows, and a pointer equal to the
// size into the last one's margin.
constexpr size_t kWindowsHoldLimit = size_t(512) << 10;
constexpr int32_t kW = int32_t(256) << 10;
static_assert(size_t(kW) == windowBytes(kWindowsHoldLimit));
constexpr int32_t kThreeWindows = 3 * kW;

TEST_P(SearchWaysTest, TextsAcrossWindowsAndAPointerEqualToTheSize) {
  SubfileBytes sub(true);
  const int32_t r = sub.regionStart();
  const std::string across = letters(1100);  // no zero: cut at 1024
  const std::string seam("\x05Seam\0", 6), last("\x07Last\0", 6);
  // Window 0 to window 0 to a text across windows 1 and 2.
  sub.word(r, kW - 16).word(kW - 16, 2 * kW - 512).put(2 * kW - 512, across);
  // Window 2 to window 0 to a text across windows 0 and 1.
  sub.word(r + 4, 2 * kW + 1024).word(2 * kW + 1024, kW - 4).put(kW - 4, seam);
  // The pointer equal to the size: its word lies past the subfile's end, in
  // the last window's margin, and leads back into the last window.
  sub.word(r + 8, kThreeWindows).put(kThreeWindows - 2048, last);
  // The region's last word leads from the last window through the preamble.
  sub.word(kThreeWindows - 4, 12).word(12, kW - 4);
  sub.resize(kThreeWindows);
  build::Archive a = testing::archiveOf(true, {sub});
  const int64_t f = testing::subfileStart(a, 0, 0);
  a.bytes.resize(size_t(f + kThreeWindows));
  a.setWord(f + kThreeWindows, kThreeWindows - 2048);

  const Found found = searchFirstSubfile(GetParam(), a.bytes, kWindowsHoldLimit);
  EXPECT_EQ(found.report.outcome, ScanOutcome::kComplete) << found.report.message;
  const std::vector<ExpectedText> want = {
      {r, kW - 16, 2 * kW - 512, across.substr(0, 1024), ""},
      {r + 4, 2 * kW + 1024, kW - 4, "$05Seam", ""},
      {r + 8, kThreeWindows, kThreeWindows - 2048, "$07Last", ""},
      {kThreeWindows - 4, 12, kW - 4, "$05Seam", ""}};
  EXPECT_EQ(found.records, want);
}

INSTANTIATE_TEST_SUITE_P(Windows, SearchWaysTest, ::testing::ValuesIn(testing::kEverySearchWay),
                         [](const auto& info) { return testing::nameOf(info.param); });

// --- The mapping threshold ---------------------------------------------------------

struct MapFromCase {
  std::string name;
  int32_t past;  // the threshold, in bytes past the subfile's size
  bool mapped;
};
void PrintTo(const MapFromCase& c, std::ostream* os) { *os << c.name; }

class MapFromTest : public ::testing::TestWithParam<MapFromCase> {};

// A subfile of at least the threshold is searched in the mapping, a smaller one
// held; both find the same texts.
TEST_P(MapFromTest, ASubfileOfExactlyTheThresholdIsMapped) {
  const build::Archive a = build::buildArchive({{1, true, {testing::twoTexts()}}});
  const int32_t size = a.entries.at(0).subfiles.at(0).size;
  WadScanner scanner;
  scanner.setMapFrom(size_t(size + GetParam().past));
  testing::ReadTally tally;
  auto source = std::make_unique<testing::MemorySource>(a.bytes);
  source->offerMapping();
  ScanResults results;
  const ScanReport report =
      scanner.scan(std::make_unique<testing::CountingSource>(std::move(source), tally), results);
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete) << report.message;
  EXPECT_EQ(tally.mappings, GetParam().mapped ? 1u : 0u);
  ASSERT_TRUE(results.hasTextTable(1, 1));
  EXPECT_EQ(testing::recordsOf(*results.textTable(1, 1)),
            searchFirstSubfile(SearchWay::kHeld, a.bytes).records);
  EXPECT_EQ(results.textTable(1, 1)->size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Mapped, MapFromTest,
                         ::testing::Values(MapFromCase{"OneByteBelow", -1, true},
                                           MapFromCase{"Exactly", 0, true},
                                           MapFromCase{"OneBytePast", 1, false}),
                         [](const auto& info) { return info.param.name; });

// --- The sweep of a large held subfile ------------------------------------------------

// A held subfile of 16 MiB is swept (CandidateSweep) rather than scanned word
// by word, and with more candidates than one stretch holds, two stretches are
// followed at once, the second on a helper thread. Texts without a zero byte
// are cut at 1024 bytes on either thread, and where the held bytes end.
TEST_P(SearchWaysTest, LongTextsWithoutAZeroOnTheTwoThreadSweep) {
  constexpr int32_t kSize = int32_t(CandidateSweep::kMinSubfileBytes);
  SubfileBytes sub(true);
  const int32_t r = sub.regionStart();
  // Candidates that lead to a zero word (in the preamble): no text, but they
  // fill the first stretch and start the second.
  const int32_t candidates = int32_t(CandidateSweep::kMaxCandidates) * 3 / 2;
  sub.resize(kSize);
  for (int32_t i = 0; i < candidates; ++i) sub.word(r + 4 * i, 8);
  const std::string run = letters(1500);
  // In the first stretch, in the second, and a text that runs to the end of
  // the file, 300 bytes past the subfile's end.
  const int32_t first = r + 4 * 1000, second = r + 4 * (candidates - 10);
  const int32_t textA = kSize / 2, textB = kSize - 4096, textEnd = kSize - 400;
  sub.word(first, textA - 8).word(textA - 8, textA).put(textA, run);
  sub.word(second, textB - 8).word(textB - 8, textB).put(textB, run);
  sub.word(second + 4, textEnd - 4).word(textEnd - 4, textEnd).put(textEnd, run.substr(0, 400));
  build::Archive a = testing::archiveOf(true, {sub});
  const int64_t f = testing::subfileStart(a, 0, 0);
  a.bytes.resize(size_t(f + kSize));
  for (size_t i = 400; i < 700; ++i) a.bytes.push_back(uint8_t(run[i]));

  // Windows of just under 8 MiB: the subfile takes three.
  const Found found = searchFirstSubfile(GetParam(), a.bytes, (size_t(16) << 20) - 8);
  EXPECT_EQ(found.report.outcome, ScanOutcome::kComplete) << found.report.message;
  const std::vector<ExpectedText> want = {
      {first, textA - 8, textA, run.substr(0, 1024), ""},
      {second, textB - 8, textB, run.substr(0, 1024), ""},
      {second + 4, textEnd - 4, textEnd, run.substr(0, 700), ""}};
  EXPECT_EQ(found.records, want);
}

}  // namespace
}  // namespace wad
