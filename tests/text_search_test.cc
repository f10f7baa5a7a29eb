// The search of one subfile: the chunk walk to the word region, and the word
// scan that follows pointer pairs to texts. Each case scans a one-entry archive
// whose subfile is written byte by byte, and looks at entry 1, subfile 1.
#include "text_search.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "scan_fixtures.h"

namespace wad {
namespace {

using testing::ChunkShape;
using testing::ExpectedText;
using testing::kExtendedRegion;
using testing::kPlainRegion;
using testing::SearchWay;
using testing::SubfileBytes;

struct SubfileScan {
  ScanReport report;
  bool hasTextTable = false;
  SharedTextTable table;
  std::vector<ExpectedText> records;
  SubfileReason why;  // why it has no text table
};

SubfileScan scanFirstSubfile(const build::Archive& archive,
                             testing::SearchWay way = testing::SearchWay::kHeld) {
  ScanResults results;
  SubfileScan s;
  s.report = testing::scanBytesBy(way, archive.bytes, results);
  EXPECT_EQ(results.listedCount(), 1);
  EXPECT_EQ(results.subfileCount(1), int(archive.entries.at(0).subfiles.size()));
  s.hasTextTable = results.hasTextTable(1, 1);
  s.table = results.textTable(1, 1);
  s.records = testing::recordsOf(*s.table);
  s.why = results.noTableReason(1, 1);
  return s;
}

void putBytes(build::Archive& a, int64_t at, std::string_view raw) {
  if (a.bytes.size() < size_t(at) + raw.size()) a.bytes.resize(size_t(at) + raw.size(), 0);
  for (size_t i = 0; i < raw.size(); ++i) a.bytes[size_t(at) + i] = uint8_t(raw[i]);
}

// A subfile with one text: the first region word (R) points at the word R + 8,
// which points at the text "\x05Hello world" at R + 16. Its size is R + 68.
SubfileBytes helloSubfile(bool extendedLayout, const ChunkShape& shape = {}) {
  SubfileBytes s(extendedLayout, shape);
  const int32_t r = s.regionStart();
  s.word(r, r + 8).word(r + 8, r + 16).put(r + 16, std::string_view("\x05Hello world\0", 13));
  s.resize(r + 68);
  return s;
}

ExpectedText helloAt(int32_t regionStart) {
  return {regionStart, regionStart + 8, regionStart + 16, "$05Hello world", "o world"};
}

// --- The chunk walk -----------------------------------------------------------

TEST(ChunkWalk, RegionStartsAfterTheChunks) {
  EXPECT_EQ(kExtendedRegion, 260);
  EXPECT_EQ(kPlainRegion, 224);
  EXPECT_EQ(SubfileBytes(true).regionStart(), kExtendedRegion);
  EXPECT_EQ(SubfileBytes(false).regionStart(), kPlainRegion);
  // The builder lays out its subfiles the same way.
  EXPECT_EQ(build::regionStart(true), kExtendedRegion);
  EXPECT_EQ(build::regionStart(false), kPlainRegion);
}

struct LayoutCase {
  std::string name;
  bool entryExtended;  // what the entry's table says
  int32_t preamble;    // what the subfile holds
  int leadingChunks;
  bool hasTextTable;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PreambleAndChunkCountFollowTheEntryLayout) {
  const LayoutCase& c = GetParam();
  ChunkShape shape;
  shape.preambleBytes = c.preamble;
  shape.leadingChunks = c.leadingChunks;
  const SubfileBytes sub = helloSubfile(c.entryExtended, shape);
  const SubfileScan s = scanFirstSubfile(testing::archiveOf(c.entryExtended, {sub}));
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(s.hasTextTable, c.hasTextTable);
  if (c.hasTextTable) {
    EXPECT_EQ(s.records, std::vector{helloAt(sub.regionStart())});
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkWalk, LayoutTest,
                         ::testing::Values(LayoutCase{"Extended48And12", true, 48, 12, true},
                                           LayoutCase{"Plain44And8", false, 44, 8, true},
                                           LayoutCase{"ExtendedWith44Preamble", true, 44, 12,
                                                      false},
                                           LayoutCase{"ExtendedWith8Chunks", true, 48, 8, false},
                                           LayoutCase{"PlainWith48Preamble", false, 48, 8, false},
                                           LayoutCase{"PlainWith12Chunks", false, 44, 12, false}),
                         [](const auto& info) { return info.param.name; });

// A chunk length word (at 48: the first leading chunk; at 244 and 252: the two
// chunks after the record chunk) set to a length below 4. Taking a length of 0
// would move back onto the length word itself and could still reach the region.
class ShortChunkTest : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {};

TEST_P(ShortChunkTest, ChunkShorterThanItsLengthWordHasNoTextTable) {
  const auto [at, length] = GetParam();
  SubfileBytes sub = helloSubfile(true);
  sub.word(at, length);
  const SubfileScan s = scanFirstSubfile(testing::archiveOf(true, {sub}));
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
  EXPECT_FALSE(s.hasTextTable);
  EXPECT_TRUE(s.records.empty());
  // The subfile starts at 2048 + 96 in the archive.
  const std::string chunk = at == 48    ? "leading chunk 1 of 12"
                            : at == 244 ? "trailing chunk 1 of 2"
                                        : "trailing chunk 2 of 2";
  EXPECT_EQ(describe(s.why), chunk + ", length word at " + std::to_string(s.why.position) +
                                 ": length " + std::to_string(length) + " is below 4");
  EXPECT_EQ(s.why.position - at,
            testing::archiveOf(true, {sub}).entries.at(0).subfiles.at(0).offset);
}

INSTANTIATE_TEST_SUITE_P(ChunkWalk, ShortChunkTest,
                         ::testing::Combine(::testing::Values(48, 244, 252),
                                            ::testing::Values(0, 1, 2, 3, -8)));

struct BoundCase {
  int32_t lastChunkLength;
  bool hasTextTable;
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << "length " << c.lastChunkLength; }

class ChunkBoundTest : public ::testing::TestWithParam<BoundCase> {};

// The last chunk before the region has its length word at R - 8, so A = R - 4
// from the subfile's start; the subfile is R + 16 bytes long. A chunk is valid
// only if A + L <= R + 16, i.e. L <= 20, although a chunk of 24 would end flush
// with the subfile.
TEST_P(ChunkBoundTest, ChunkMustEndFourBytesBeforeTheSubfileDoes) {
  SubfileBytes sub(true);
  const int32_t r = sub.regionStart();
  sub.resize(r + 16).word(r - 8, GetParam().lastChunkLength);
  const SubfileScan s = scanFirstSubfile(testing::archiveOf(true, {sub}));
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(s.hasTextTable, GetParam().hasTextTable);
  EXPECT_TRUE(s.records.empty());
  if (!GetParam().hasTextTable) {
    const int64_t subfileEnd = s.why.limit;
    EXPECT_EQ(s.why.check, SubfileCheck::kChunkPastBound);
    EXPECT_EQ(describe(s.why), "trailing chunk 2 of 2, length word at " +
                                   std::to_string(subfileEnd - 24) + ": length reaches " +
                                   std::to_string(subfileEnd - 20 + GetParam().lastChunkLength) +
                                   " counted from after the length word, past " +
                                   std::to_string(subfileEnd) + " where the subfile ends");
  } else {
    EXPECT_EQ(s.why.check, SubfileCheck::kTextTable);
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkWalk, ChunkBoundTest,
                         ::testing::Values(BoundCase{16, true}, BoundCase{20, true},
                                           BoundCase{21, false}, BoundCase{23, false},
                                           BoundCase{24, false}));

// A file that ends inside the chunks, as a cut copy of an archive does: the
// walk's read of a length word fails there, and the scan ends with the read's
// error rather than calling the subfile one without a text table. The cut is
// two bytes into the word, counted from the subfile's start: the first leading
// chunk's length (48), the record chunk's length (144) and count (148), and
// the two trailing chunks' lengths (244, 252).
class CutChunksTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(CutChunksTest, FileEndingInsideAChunkWordIsAReadError) {
  build::Archive a = testing::archiveOf(true, {helloSubfile(true)});
  a.bytes.resize(size_t(testing::subfileStart(a, 0, 0) + GetParam() + 2));
  for (SearchWay way : testing::kEverySearchWay) {
    ScanResults results;
    const ScanReport report = testing::scanBytesBy(way, a.bytes, results);
    EXPECT_EQ(report.outcome, ScanOutcome::kSearchReadFailed) << testing::nameOf(way);
    EXPECT_NE(report.message.find("Stream read error"), std::string::npos) << report.message;
    EXPECT_EQ(results.listedCount(), 1);
    EXPECT_FALSE(results.hasTextTable(1, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkWalk, CutChunksTest, ::testing::Values(48, 144, 148, 244, 252));

struct RecordChunkCase {
  std::string name;
  int32_t length;
  int32_t count;
  bool hasTextTable;
  std::string why = "";  // the reason given, after "record chunk, length word at N: "
};
void PrintTo(const RecordChunkCase& c, std::ostream* os) { *os << c.name; }

class RecordChunkTest : public ::testing::TestWithParam<RecordChunkCase> {};

TEST_P(RecordChunkTest, NeedsLengthOf100AndRoomForItsRecords) {
  ChunkShape shape;
  shape.recordLength = GetParam().length;
  shape.recordCount = GetParam().count;
  // The last chunk takes up what the record chunk leaves of a word, so that the
  // region is on a word boundary and only the record chunk decides.
  shape.trailingLengths = {8, 8 + ((4 - (GetParam().length & 3)) & 3)};
  const SubfileBytes sub = helloSubfile(true, shape);
  const build::Archive archive = testing::archiveOf(true, {sub});
  const SubfileScan s = scanFirstSubfile(archive);
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(s.hasTextTable, GetParam().hasTextTable);
  if (GetParam().hasTextTable) {
    EXPECT_EQ(s.records, std::vector{helloAt(sub.regionStart())});
  } else {
    // Twelve 8-byte chunks after the 48-byte preamble.
    const int64_t at = testing::subfileStart(archive, 0, 0) + 48 + 12 * 8;
    EXPECT_EQ(describe(s.why),
              "record chunk, length word at " + std::to_string(at) + ": " + GetParam().why);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ChunkWalk, RecordChunkTest,
    ::testing::Values(
        RecordChunkCase{"Length99", 99, 1, false, "length 99 is below 100"},
        RecordChunkCase{"Length100OneRecord", 100, 1, true},
        RecordChunkCase{"NoRecords", 100, 0, false, "record count 0 is below 1"},
        RecordChunkCase{"NegativeCount", 100, -1, false, "record count -1 is below 1"},
        RecordChunkCase{"NegativeLength", -100, 1, false, "length -100 is below 100"},
        // 2 x 88 = 176: the two header words are not counted.
        RecordChunkCase{"RecordsFillLengthExactly", 176, 2, true},
        RecordChunkCase{"RecordsOneByteOverLength", 175, 2, false,
                        "its records take 176 bytes, more than its length 175"},
        RecordChunkCase{"ThreeRecordsIn176", 176, 3, false,
                        "its records take 264 bytes, more than its length 176"},
        // 48806447 x 88 = 2^32 + 40: must not wrap to 40.
        RecordChunkCase{"CountWhoseProductWraps", 100, 48806447, false,
                        "its records take 4294967336 bytes, more than its length 100"},
        RecordChunkCase{"HugeCountAndLength", INT32_MAX, INT32_MAX, false,
                        "its records take 188978560936 bytes, more than its length 2147483647"},
        // The record chunk starts 144 bytes into the subfile and ends 2 bytes
        // before a cache block does (kNextBlock): the next length word is
        // read across the block boundary.
        RecordChunkCase{"NextLengthWordAcrossACacheBlock", 61270, 1, true}),
    [](const auto& info) { return info.param.name; });

struct AlignmentCase {
  std::string name;
  std::vector<int32_t> trailingLengths;
  bool hasTextTable;
};
void PrintTo(const AlignmentCase& c, std::ostream* os) { *os << c.name; }

class RegionAlignmentTest : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(RegionAlignmentTest, RegionMustStartOnAWordBoundary) {
  ChunkShape shape;
  shape.trailingLengths = GetParam().trailingLengths;
  SubfileBytes sub(true, shape);
  // The text pointers stay on word boundaries whatever the region start.
  const int32_t r = (sub.regionStart() + 3) / 4 * 4;
  sub.word(r, r + 8).word(r + 8, r + 16).put(r + 16, std::string_view("\x05Hello world\0", 13));
  sub.resize(r + 68);
  const build::Archive archive = testing::archiveOf(true, {sub});
  const SubfileScan s = scanFirstSubfile(archive);
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(s.hasTextTable, GetParam().hasTextTable);
  if (GetParam().hasTextTable) {
    EXPECT_EQ(s.records, std::vector{helloAt(r)});
  } else {
    const int64_t region = testing::subfileStart(archive, 0, 0) + sub.regionStart();
    EXPECT_EQ(describe(s.why),
              "text region at " + std::to_string(region) + " does not start on a 4-byte boundary");
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkWalk, RegionAlignmentTest,
                         ::testing::Values(AlignmentCase{"Aligned", {8, 8}, true},
                                           AlignmentCase{"OneByteOff", {8, 9}, false},
                                           AlignmentCase{"TwoBytesOff", {10, 8}, false},
                                           AlignmentCase{"ThreeBytesOff", {8, 11}, false},
                                           AlignmentCase{"OddChunksAddUpToAWord", {9, 11}, true},
                                           // A chunk of its length word alone is walked over.
                                           AlignmentCase{"EmptyChunkFirst", {4, 12}, true},
                                           AlignmentCase{"EmptyChunkLast", {12, 4}, true},
                                           AlignmentCase{"TwoEmptyChunks", {4, 4}, true},
                                           AlignmentCase{"EmptyChunkAndOddChunk", {4, 9}, false}),
                         [](const auto& info) { return info.param.name; });

// Moves entry 1's first subfile two bytes further into the entry (its bytes are
// stored after two padding bytes), keeping the table's spans back to back.
build::Archive shiftedTwoBytes(const SubfileBytes& sub) {
  build::EntryPlan entry;
  entry.row = 1;
  build::SubfilePlan plan;
  plan.rawContent.assign(2, 0);
  plan.rawContent.insert(plan.rawContent.end(), sub.bytes().begin(), sub.bytes().end());
  entry.subfiles.push_back(plan);
  build::Archive a = build::buildArchive({entry});
  a.setTableWord(0, 5, a.tableWord(0, 5) + 2);
  a.setTableWord(0, 6, a.tableWord(0, 6) + 2);
  a.setTableWord(0, 7, a.tableWord(0, 7) - 2);
  return a;
}

TEST(ChunkWalk, RegionAlignmentCountsFromTheFileStart) {
  {
    // Region 262 bytes into a subfile that starts 2 bytes past a word boundary.
    ChunkShape shape;
    shape.trailingLengths = {8, 10};
    SubfileBytes sub(true, shape);
    ASSERT_EQ(sub.regionStart(), 262);
    sub.word(262, 268).word(268, 280).put(280, std::string_view("\x05Hello worlds\0", 14));
    sub.resize(350);
    const build::Archive a = shiftedTwoBytes(sub);
    ASSERT_EQ(a.entries[0].subfiles[0].offset % 4, 0);
    const SubfileScan s = scanFirstSubfile(a);
    EXPECT_TRUE(s.hasTextTable);
    EXPECT_EQ(s.records,
              (std::vector<ExpectedText>{{262, 268, 280, "$05Hello worlds", "o worlds"}}));
  }
  {
    // Region 260 bytes into the same subfile: two bytes past a word boundary.
    const SubfileScan s = scanFirstSubfile(shiftedTwoBytes(helloSubfile(true)));
    EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
    EXPECT_FALSE(s.hasTextTable);
  }
}

// --- The word scan ------------------------------------------------------------

// In the extended layout the region starts at 260: word 260 points at word 268,
// which points at the text at 276. The subfile is 328 bytes and ends the file.
constexpr int32_t kRegion = kExtendedRegion;
constexpr int32_t kSubfileSize = kRegion + 68;  // 328
static_assert(kSubfileSize % 8 == 0);

// Where the cases below run. They are written for the pointer word at the
// region's start (260), in a region of 17 words; a placement moves every
// position from 260 on, and every word value from 260 on, by `shift` bytes, and
// leaves zero words in front. So each case also runs where the word scan takes
// another path: deep in a long region, and at a cache block's edges.
struct Placement {
  std::string name;
  int32_t shift;
};

// The subfile starts 2048 + 526360 bytes into the archive (where the builder
// puts it); the next cache block starts 61416 bytes into the subfile.
constexpr int64_t kSubfileAt = 528408;
constexpr int32_t kNextBlock =
    int32_t((kSubfileAt / int64_t(ArchiveFile::kBlockSize) + 1) * int64_t(ArchiveFile::kBlockSize) -
            kSubfileAt);
static_assert(kNextBlock == 61416);

const Placement kPlacements[] = {
    {"AtRegionStart", 0},
    // The pointer word is word 95 of the region: the last word of three whole
    // groups of 32 words and of six of 16, the widths the vector searches take,
    // and the only candidate in its group, so the vector test alone decides it.
    {"LastWordOfAVectorGroup", 4 * 95},
    {"FirstWordOfACacheBlock", kNextBlock - kRegion},
    // The second pointer and the text then lie in the next block.
    {"LastWordOfACacheBlock", kNextBlock - 4 - kRegion},
};

// A position or a word value of a case, moved by the placement.
int32_t placed(int32_t n, int32_t shift) { return n >= kRegion ? n + shift : n; }

// The subfile of a case, written through its placement.
class PlacedSubfile {
 public:
  PlacedSubfile(SubfileBytes& sub, int32_t shift) : sub_(sub), shift_(shift) {}
  PlacedSubfile& word(int32_t at, int32_t value) {
    sub_.word(placed(at, shift_), placed(value, shift_));
    return *this;
  }
  PlacedSubfile& put(int32_t at, std::string_view raw) {
    sub_.put(placed(at, shift_), raw);
    return *this;
  }
  PlacedSubfile& resize(int32_t size) {
    sub_.resize(placed(size, shift_));
    return *this;
  }

 private:
  SubfileBytes& sub_;
  int32_t shift_;
};

// The bytes of the archive around the subfile, at positions counted from the
// subfile's start and moved like the subfile's; the file grows as needed.
class PlacedArchive {
 public:
  PlacedArchive(build::Archive& a, int64_t subfileAt, int32_t shift)
      : a_(a), f_(subfileAt), shift_(shift) {}
  PlacedArchive& word(int32_t at, int32_t value) {
    a_.setWord(f_ + placed(at, shift_), placed(value, shift_));
    return *this;
  }
  PlacedArchive& put(int32_t at, std::string_view raw) {
    putBytes(a_, f_ + placed(at, shift_), raw);
    return *this;
  }

 private:
  build::Archive& a_;
  int64_t f_;
  int32_t shift_;
};

struct WordCase {
  std::string name;
  std::function<void(PlacedSubfile&)> editSubfile;
  // Edits bytes outside the subfile.
  std::function<void(PlacedArchive&)> editArchive;
  std::vector<ExpectedText> records;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class WordScanTest : public ::testing::TestWithParam<std::tuple<WordCase, Placement, SearchWay>> {};

// Every case runs through every way of searching the words: each has boundary
// code of its own.
TEST_P(WordScanTest, FindsTheTextsThatPointerPairsLeadTo) {
  const auto& [c, placement, way] = GetParam();
  const int32_t shift = placement.shift;
  SubfileBytes sub(true);
  PlacedSubfile placedSub(sub, shift);
  placedSub.word(260, 268).word(268, 276).put(276, std::string_view("\x05Hello world\0", 13));
  placedSub.resize(kSubfileSize);
  ASSERT_EQ(sub.size(), kSubfileSize + shift);
  if (c.editSubfile) c.editSubfile(placedSub);
  build::Archive a = testing::archiveOf(true, {sub});
  const int64_t f = testing::subfileStart(a, 0, 0);
  ASSERT_EQ(f, kSubfileAt);
  // The builder pads an entry to a multiple of 8 bytes: cut the file at the
  // subfile's end.
  ASSERT_LT(a.bytes.size() - size_t(f + sub.size()), 8u);
  a.bytes.resize(size_t(f + sub.size()));
  PlacedArchive placedArchive(a, f, shift);
  if (c.editArchive) c.editArchive(placedArchive);
  const SubfileScan s = scanFirstSubfile(a, way);
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete) << s.report.message;
  EXPECT_TRUE(s.hasTextTable);
  std::vector<ExpectedText> want = c.records;
  for (ExpectedText& t : want) {
    t.pointerOffset = placed(t.pointerOffset, shift);
    t.firstPointer = placed(t.firstPointer, shift);
    t.textOffset = placed(t.textOffset, shift);
  }
  EXPECT_EQ(s.records, want);
}

const ExpectedText kHello = helloAt(kRegion);  // {260, 268, 276, ...}
const std::string_view kDecoy(
    "\x05"
    "Decoy\0",
    7);
const std::string_view kBeyond(
    "\x07"
    "Beyond\0",
    8);

INSTANTIATE_TEST_SUITE_P(
    WordScan, WordScanTest,
    ::testing::Combine(
        ::testing::Values(
            WordCase{"PointerPairLeadsToText", nullptr, nullptr, {kHello}},
            // The first pointer P: at least 1, a multiple of 4, at most the size. Each
            // rejected P leads to a word that would otherwise point at the text.
            WordCase{"FirstPointerZero", [](PlacedSubfile& s) { s.word(260, 0).word(0, 276); },
                     nullptr, {}},
            WordCase{"FirstPointerNegative", [](PlacedSubfile& s) { s.word(260, -8); },
                     [](PlacedArchive& a) { a.word(-8, 276); },
                     {}},
            WordCase{"FirstPointerNotMultipleOf4",
                     [](PlacedSubfile& s) { s.word(260, 294).word(294, 276); }, nullptr, {}},
            WordCase{"FirstPointerEqualToSize", [](PlacedSubfile& s) { s.word(260, 328); },
                     [](PlacedArchive& a) { a.word(328, 276); },
                     {{260, 328, 276, "$05Hello world", "o world"}}},
            WordCase{"FirstPointerPastSize", [](PlacedSubfile& s) { s.word(260, 332); },
                     [](PlacedArchive& a) { a.word(332, 276); },
                     {}},
            // A size that is not a multiple of 4 (327): one byte past it is a
            // multiple of 4 again, and the largest pointer is 324.
            WordCase{"FirstPointerOnePastOddSize",
                     [](PlacedSubfile& s) { s.word(260, 328).resize(327); },
                     [](PlacedArchive& a) { a.word(328, 276); },
                     {}},
            WordCase{"FirstPointerBelowOddSize",
                     [](PlacedSubfile& s) { s.word(260, 324).word(324, 276).resize(327); },
                     [](PlacedArchive& a) { a.word(324, 276); },
                     {{260, 324, 276, "$05Hello world", "o world"}}},
            // The second pointer Q, with the same tests; a rejected Q leads to a text.
            WordCase{"SecondPointerZero",
                     [](PlacedSubfile& s) { s.word(268, 0).put(0, kDecoy); }, nullptr, {}},
            WordCase{"SecondPointerFour",
                     [](PlacedSubfile& s) { s.word(268, 4).put(4, kDecoy); }, nullptr,
                     {{260, 268, 4, "$05Decoy", "y"}}},
            WordCase{"SecondPointerNegative", [](PlacedSubfile& s) { s.word(268, -8); },
                     [](PlacedArchive& a) { a.put(-8, kDecoy); },
                     {}},
            WordCase{"SecondPointerNotMultipleOf4", [](PlacedSubfile& s) { s.word(268, 278); },
                     nullptr, {}},
            WordCase{"SecondPointerEqualToSize", [](PlacedSubfile& s) { s.word(268, 328); },
                     [](PlacedArchive& a) { a.put(328, kBeyond); },
                     {{260, 268, 328, "$07Beyond", ""}}},
            WordCase{"SecondPointerPastSize", [](PlacedSubfile& s) { s.word(268, 332); },
                     [](PlacedArchive& a) { a.put(332, kBeyond); },
                     {}},
            WordCase{"SecondPointerOnePastOddSize",
                     [](PlacedSubfile& s) { s.word(268, 328).resize(327); },
                     [](PlacedArchive& a) { a.put(328, kBeyond); },
                     {}},
            // The words of the region: the last one is read although it runs past
            // an odd size; a word that starts at the size is not.
            WordCase{"LastWordRunsPastOddSize",
                     [](PlacedSubfile& s) { s.word(260, 0).word(324, 268).resize(325); },
                     [](PlacedArchive& a) { a.word(324, 268); },
                     {{324, 268, 276, "$05Hello world", "o world"}}},
            // The same, with the word before it a candidate (leading to a zero
            // word), so that the scan comes back to the last word on its own.
            WordCase{"LastWordRunsPastOddSizeAfterACandidate",
                     [](PlacedSubfile& s) { s.word(260, 0).word(320, 4).word(324, 268).resize(325); },
                     [](PlacedArchive& a) { a.word(324, 268); },
                     {{324, 268, 276, "$05Hello world", "o world"}}},
            WordCase{"WordAtSizeIsNotTested",
                     [](PlacedSubfile& s) { s.word(260, 0).resize(324); },
                     [](PlacedArchive& a) { a.word(324, 268); },
                     {}},
            // The two-byte probe.
            // A second pointer can sit anywhere in the file, the preamble too.
            WordCase{"FirstPointerIntoPreamble",
                     [](PlacedSubfile& s) { s.word(260, 4).word(4, 276); }, nullptr,
                     {{260, 4, 276, "$05Hello world", "o world"}}},
            WordCase{"SecondByteZero",
                     [](PlacedSubfile& s) {
                       s.word(260, 4).word(4, 276);
                       s.put(276, std::string_view("\x05\0\0\0\0\0\0\0\0\0\0\0", 12));
                     },
                     nullptr, {}},
            WordCase{"FirstByteZero",
                     [](PlacedSubfile& s) { s.put(276, std::string_view("\0\x05llo world", 12)); },
                     nullptr, {}},
            WordCase{"TwoBytesAreAText",
                     [](PlacedSubfile& s) {
                       s.put(276, std::string_view("\x05\x01\0\0\0\0\0\0\0\0\0\0", 12));
                     },
                     nullptr, {{260, 268, 276, "$05$01", ""}}},
            // Texts at the end of the file. The second pointer (328) sits in the
            // preamble: in the region it would itself be read as a first pointer,
            // and that exact read would fail at the end of the file.
            WordCase{"OneByteLeftInFile", [](PlacedSubfile& s) { s.word(260, 4).word(4, 328); },
                     [](PlacedArchive& a) { a.put(328, "\x05"); },
                     {}},
            WordCase{"NoByteLeftInFile", [](PlacedSubfile& s) { s.word(260, 4).word(4, 328); },
                     nullptr, {}},
            WordCase{"TextCutByEndOfFile", [](PlacedSubfile& s) { s.word(260, 4).word(4, 328); },
                     [](PlacedArchive& a) { a.put(328, "\x02" "AB"); },
                     {{260, 4, 328, "$02AB", "B"}}},
            WordCase{"TextRunsPastSubfileEnd",
                     [](PlacedSubfile& s) { s.word(268, 324).put(324, "\x05" "ABC"); },
                     [](PlacedArchive& a) { a.put(328, std::string_view("DEF\0", 4)); },
                     {{260, 268, 324, "$05ABCDEF", "EF"}}},
            // Every word is tested, one after another.
            WordCase{"TwoPointersToOneSecondPointer", [](PlacedSubfile& s) { s.word(264, 268); },
                     nullptr, {kHello, {264, 268, 276, "$05Hello world", "o world"}}},
            // Bytes 04 00 00 00 at 280 end the text and are also the word 4,
            // which leads through the preamble to the same text.
            WordCase{"WordInsideATextIsTested",
                     [](PlacedSubfile& s) {
                       s.put(276, std::string_view("\x04" "ABC\0\0\0\0\0\0\0\0", 12));
                       s.word(280, 4).word(4, 276);
                     },
                     nullptr,
                     {{260, 268, 276, "$04ABC$04", "\x04"}, {280, 4, 276, "$04ABC$04", "\x04"}}}),
        ::testing::ValuesIn(kPlacements), ::testing::ValuesIn(testing::kEverySearchWay)),
    [](const auto& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name + "_" +
             testing::nameOf(std::get<2>(info.param));
    });

TEST(WordScan, RegionWithoutPointersHasAnEmptyTable) {
  SubfileBytes sub(true);
  sub.resize(sub.regionStart() + 64);
  const SubfileScan s = scanFirstSubfile(testing::archiveOf(true, {sub}));
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
  EXPECT_TRUE(s.hasTextTable);
  EXPECT_EQ(s.table->size(), 0u);
}

TEST(WordScan, TextWithoutZeroEndsAfter1024Bytes) {
  SubfileBytes sub = helloSubfile(true);
  std::string run = "\x05";
  for (int i = 1; i < 1100; ++i) run.push_back(char('A' + i % 26));
  sub.put(276, run).resize(276 + 1100 + 4);
  const SubfileScan s = scanFirstSubfile(testing::archiveOf(true, {sub}));
  ASSERT_EQ(s.table->size(), 1u);
  EXPECT_EQ(testing::textAt(*s.table, 0), run.substr(0, 1024));
  EXPECT_EQ(s.records[0].escaped, "$05" + run.substr(1, 1023));
  EXPECT_EQ(s.records[0].body, run.substr(5, 1019));
}

struct TextLengthCase {
  std::string name;
  int32_t textAt;    // from the subfile's start: where the text starts, and the subfile ends
  int nonZeroBytes;  // the text's bytes before a zero byte or the end of the file
  bool endsTheFile;  // no zero byte: the file ends right after them
  size_t length;     // the text's length as found
};
void PrintTo(const TextLengthCase& c, std::ostream* os) { *os << c.name; }

class TextLengthTest : public ::testing::TestWithParam<std::tuple<TextLengthCase, SearchWay>> {};

// A text is read for at most 1024 bytes, up to its first zero byte or the end
// of the file, wherever it lies: inside a cache block, across the end of one,
// at the end of the file. The text starts at the subfile's end (the second
// pointer equals the size) and lies outside it, so that no word of it is tested;
// the second pointer sits in the preamble, where no word is tested either.
TEST_P(TextLengthTest, TextEndsAtItsZeroAt1024BytesOrAtTheEndOfTheFile) {
  const auto& [c, way] = GetParam();
  SubfileBytes sub(true);
  sub.word(260, 4).word(4, c.textAt).resize(c.textAt);
  build::Archive a = testing::archiveOf(true, {sub});
  const int64_t f = testing::subfileStart(a, 0, 0);
  ASSERT_EQ(f, kSubfileAt);
  a.bytes.resize(size_t(f + c.textAt));
  std::string text = "\x05";
  for (int i = 1; i < c.nonZeroBytes; ++i) text.push_back(char('A' + i % 26));
  if (!c.endsTheFile)
    text += std::string(
        "\0"
        "XYZ",
        4);
  putBytes(a, f + c.textAt, text);
  const SubfileScan s = scanFirstSubfile(a, way);
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete) << s.report.message;
  ASSERT_EQ(s.table->size(), 1u);
  EXPECT_EQ(s.records[0].pointerOffset, 260);
  EXPECT_EQ(s.records[0].textOffset, c.textAt);
  EXPECT_EQ(testing::textAt(*s.table, 0), text.substr(0, c.length));
}

INSTANTIATE_TEST_SUITE_P(
    WordScan, TextLengthTest,
    ::testing::Combine(
        ::testing::Values(
            TextLengthCase{"InBlock1023", 280, 1023, false, 1023},
            TextLengthCase{"InBlock1024", 280, 1024, false, 1024},
            TextLengthCase{"InBlock1025", 280, 1025, false, 1024},
            TextLengthCase{"AcrossBlock1023", kNextBlock - 512, 1023, false, 1023},
            TextLengthCase{"AcrossBlock1024", kNextBlock - 512, 1024, false, 1024},
            TextLengthCase{"AcrossBlock1025", kNextBlock - 512, 1025, false, 1024},
            // The text's last byte, or the one after it, is the block's last.
            TextLengthCase{"EndsAtBlockEnd", kNextBlock - 1024, 1024, false, 1024},
            TextLengthCase{"ZeroIsBlocksFirstByte", kNextBlock - 1020, 1020, false, 1020},
            TextLengthCase{"ZeroIsBlocksLastByte", kNextBlock - 1024, 1023, false, 1023},
            TextLengthCase{"FileEndsAfter1023", 280, 1023, true, 1023},
            TextLengthCase{"FileEndsAfter1024", 280, 1024, true, 1024},
            TextLengthCase{"FileEndsAfter1025", 280, 1025, true, 1024},
            TextLengthCase{"FileEndsAfter2", 280, 2, true, 2},
            TextLengthCase{"FileEndsAtBlockEnd", kNextBlock - 1000, 1000, true, 1000}),
        ::testing::ValuesIn(testing::kEverySearchWay)),
    [](const auto& info) {
      return std::get<0>(info.param).name + "_" + testing::nameOf(std::get<1>(info.param));
    });

class BlockBoundaryTest : public ::testing::TestWithParam<SearchWay> {};

TEST_P(BlockBoundaryTest, TextsAcrossABlockBoundaryAreWhole) {
  // The file layer reads in blocks; two texts that run over the end of one
  // block, one of them 1024 bytes without a zero: a run of 1112 letters from
  // 512 bytes before the boundary, then zeros.
  constexpr int64_t kSubfileAt = 2048 + 526360;  // where the builder puts it
  const int64_t block = int64_t(ArchiveFile::kBlockSize);
  const int32_t boundary = int32_t((kSubfileAt / block + 1) * block - kSubfileAt);
  std::string run;
  for (int i = 0; i < 1112; ++i) run.push_back(char('A' + i % 26));
  SubfileBytes sub(true);
  sub.word(260, 272).word(264, 276).word(272, boundary - 4).word(276, boundary - 512);
  sub.put(boundary - 512, run).resize(boundary + 608);
  const build::Archive a = testing::archiveOf(true, {sub});
  ASSERT_EQ(testing::subfileStart(a, 0, 0), kSubfileAt);
  const SubfileScan s = scanFirstSubfile(a, GetParam());
  ASSERT_EQ(s.table->size(), 2u);
  EXPECT_EQ(s.records[0].textOffset, boundary - 4);
  EXPECT_EQ(testing::textAt(*s.table, 0), run.substr(508));
  EXPECT_EQ(s.records[1].textOffset, boundary - 512);
  EXPECT_EQ(testing::textAt(*s.table, 1), run.substr(0, 1024));
}

INSTANTIATE_TEST_SUITE_P(WordScan, BlockBoundaryTest, ::testing::ValuesIn(testing::kEverySearchWay),
                         [](const auto& info) { return testing::nameOf(info.param); });

struct KeptCase {
  bool extendedLayout;
  std::vector<ExpectedText> records;
};
void PrintTo(const KeptCase& c, std::ostream* os) {
  *os << (c.extendedLayout ? "extended" : "plain");
}

class KeepsEveryTextTest : public ::testing::TestWithParam<KeptCase> {};

// Three texts from the builder: pointer words at R, R+4, R+8 lead to second
// pointers at R+12.., which lead to texts at R+24 (6 bytes, padded to 8),
// R+32 (8 bytes) and R+40 (10 bytes).
TEST_P(KeepsEveryTextTest, TableHoldsEveryTextInTheOrderFound) {
  build::SubfilePlan plan;
  plan.texts = {"\x03Hi$\n", "\x02Second", "\x01Last one"};
  const build::Archive a = build::buildArchive({{1, GetParam().extendedLayout, {plan}}});
  const SubfileScan s = scanFirstSubfile(a);
  EXPECT_EQ(s.report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(s.records, GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(WordScan, KeepsEveryTextTest,
                         ::testing::Values(KeptCase{true,
                                                    {{260, 272, 284, "$03Hi$24$0A", "$\n"},
                                                     {264, 276, 292, "$02Second", "econd"},
                                                     {268, 280, 300, "$01Last one", "Last one"}}},
                                           KeptCase{false,
                                                    {{224, 236, 248, "$03Hi$24$0A", "$\n"},
                                                     {228, 240, 256, "$02Second", "econd"},
                                                     {232, 244, 264, "$01Last one", "Last one"}}}));

// --- How the texts are kept ---------------------------------------------------

TEST(TextStorage, OverlappingTextsShareOneCopyOfTheirBytes) {
  // 200 pointer words at 260.. lead to 200 second pointers at 1060.., which lead
  // into one run of 2000 non-zero bytes at 1860, each 4 bytes further on.
  constexpr int kTexts = 200;
  constexpr int32_t kSecond = 1060, kRun = 1860, kRunLength = 2000;
  SubfileBytes sub(true);
  std::string run;
  for (int i = 0; i < kRunLength; ++i) run.push_back(char('A' + i % 26));
  for (int j = 0; j < kTexts; ++j) {
    sub.word(kRegion + 4 * j, kSecond + 4 * j).word(kSecond + 4 * j, kRun + 4 * j);
  }
  sub.put(kRun, run).resize(kRun + kRunLength + 8);
  const SubfileScan s = scanFirstSubfile(testing::archiveOf(true, {sub}));
  ASSERT_EQ(s.table->size(), size_t(kTexts));
  size_t totalLength = 0;
  for (int j = 0; j < kTexts; ++j) {
    const std::string expected = run.substr(size_t(4 * j), 1024);
    EXPECT_EQ(s.records[size_t(j)].pointerOffset, kRegion + 4 * j);
    EXPECT_EQ(s.records[size_t(j)].firstPointer, kSecond + 4 * j);
    EXPECT_EQ(s.records[size_t(j)].textOffset, kRun + 4 * j);
    ASSERT_EQ(testing::textAt(*s.table, size_t(j)), expected) << "text " << j;
    totalLength += expected.size();
  }
  EXPECT_EQ(totalLength, 204800u);
  // One copy of the 1820 bytes the texts cover, and the records.
  EXPECT_LT(s.table->memoryBytes(), 8000u);
}

TEST(TextStorage, DistantTextsKeepOnlyTheirOwnBytes) {
  // Three short texts 4000 bytes apart.
  SubfileBytes sub(true);
  sub.word(260, 272).word(264, 276).word(268, 280);
  sub.word(272, 1000).word(276, 5000).word(280, 9000);
  sub.put(1000, "\x01One").put(5000, "\x01Two").put(9000, "\x01Three").resize(9016);
  const SubfileScan s = scanFirstSubfile(testing::archiveOf(true, {sub}));
  ASSERT_EQ(s.table->size(), 3u);
  EXPECT_EQ(testing::textAt(*s.table, 0), "\x01One");
  EXPECT_EQ(testing::textAt(*s.table, 1), "\x01Two");
  EXPECT_EQ(testing::textAt(*s.table, 2), "\x01Three");
  EXPECT_LT(s.table->memoryBytes(), 200u);
}

}  // namespace
}  // namespace wad
