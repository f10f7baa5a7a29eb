#include "entry_validation.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "little_endian.h"
#include "scan_fixtures.h"

namespace wad {
namespace {

constexpr int32_t kEntryOffset = 4096;
constexpr int32_t kEntrySize = 1048576;

using Words = std::array<int32_t, 24>;

// Spans 0..2 back to back from 2048 (span 0 just over 512 KiB), then five
// subfiles of 1000 bytes in the odd spans 3..11, each after an even span of 8.
// Span 8 does not start where span 2 does.
Words fiveSubfiles() {
  return {2048,   524296,  // span 0
          526344, 8,       // span 1
          526352, 8,       // span 2
          526360, 1000,    // span 3: subfile 1
          527360, 8,       // span 4
          527368, 1000,    // span 5: subfile 2
          528368, 8,       // span 6
          528376, 1000,    // span 7: subfile 3
          529376, 8,       // span 8
          529384, 1000,    // span 9: subfile 4
          530384, 8,       // span 10
          530392, 1000};   // span 11: subfile 5
}

struct Table {
  uint8_t bytes[kSubfileTableBytes];
  explicit Table(const Words& w) {
    for (size_t i = 0; i < w.size(); ++i) encodeInt32(bytes + 4 * i, w[i]);
  }
};

struct TableCase {
  std::string name;
  std::vector<std::pair<int, int32_t>> changes;  // word index, new value
  int subfiles;                                  // -1: the entry is rejected
  RowCheck why = RowCheck::kListed;              // the reason a rejection gives
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class SubfileTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(SubfileTableTest, AcceptsOrRejects) {
  Words w = fiveSubfiles();
  for (auto [index, value] : GetParam().changes) w[size_t(index)] = value;
  RowReason why{RowCheck::kListed};
  const auto entry = validateSubfileTable(kEntryOffset, kEntrySize, Table(w).bytes, &why);
  EXPECT_EQ(checkName(why.check), std::string(checkName(GetParam().why)));
  if (GetParam().subfiles < 0) {
    EXPECT_FALSE(entry.has_value());
    return;
  }
  ASSERT_TRUE(entry.has_value());
  ASSERT_EQ(entry->subfileCount, GetParam().subfiles);
  for (int n = 0; n < entry->subfileCount; ++n) {
    const size_t p = size_t(3 + 2 * n);
    EXPECT_EQ(entry->subfiles[size_t(n)].offset, kEntryOffset + w[2 * p]) << "subfile " << n + 1;
    EXPECT_EQ(entry->subfiles[size_t(n)].size, w[2 * p + 1]) << "subfile " << n + 1;
  }
}

// Word numbers: span p is (w[2p], w[2p+1]); the subfiles are spans 3, 5, 7, 9, 11.
INSTANTIATE_TEST_SUITE_P(
    EntryTest, SubfileTableTest,
    ::testing::Values(
        TableCase{"FiveSubfilesRecorded", {}, 5},
        // w0 must be 2048 (w1 adjusted so that the first sum still holds).
        TableCase{"FirstWordNot2048", {{0, 2049}, {1, 524295}}, -1, RowCheck::kFirstWordNot2048},
        // w1 must exceed 524288 (w2, w3 adjusted to keep the spans back to back).
        TableCase{"SpanZeroExactly512KiB",
                  {{1, 524288}, {2, 526336}, {3, 16}},
                  -1,
                  RowCheck::kFirstSpanTooSmall},
        TableCase{"SpanZeroOneByteOver512KiB", {{1, 524289}, {2, 526337}, {3, 15}}, 5},
        TableCase{
            "SpanOneNotAfterSpanZero", {{2, 526345}, {3, 7}}, -1, RowCheck::kSpansNotBackToBack},
        TableCase{"SpanTwoNotAfterSpanOne", {{3, 9}}, -1, RowCheck::kSpansNotBackToBack},
        TableCase{"SpanThreeNotAfterSpanTwo", {{5, 9}}, -1, RowCheck::kSpansNotBackToBack},
        TableCase{"SpanThreeAtOffsetZero", {{5, -526352}, {6, 0}}, -1, RowCheck::kThirdSpanAtZero},
        // 2048 + INT32_MAX wraps to -2147481601; adding -2146959343 wraps back to 526352.
        TableCase{
            "BackToBackSumsWrapAround", {{1, INT32_MAX}, {2, -2147481601}, {3, -2146959343}}, 5},
        TableCase{"SpanThreeEmpty", {{7, 0}}, 0},
        // Span 3 empty but starting past the entry: the bound test comes first.
        TableCase{"SpanThreeEmptyStartingPastEntry",
                  {{5, 522225}, {6, kEntrySize + 1}, {7, 0}},
                  -1,
                  RowCheck::kSpanPastEntryEnd},
        TableCase{"SpanSevenEndsPastEntry",
                  {{15, kEntrySize - 528376 + 1}},
                  -1,
                  RowCheck::kSpanPastEntryEnd},
        TableCase{"SpanSevenEndsAtEntryEnd", {{15, kEntrySize - 528376}}, 5},
        TableCase{"SpanFourEmpty", {{8, 0}, {9, 0}}, 1},
        TableCase{"SpanFourEmptySpanFiveEndsPastEntry",
                  {{8, 0}, {9, 0}, {11, kEntrySize - 527368 + 1}},
                  -1,
                  RowCheck::kSpanPastEntryEnd},
        TableCase{"SpanSixEmpty", {{12, 0}, {13, 0}}, 2},
        TableCase{"SpanSixEmptySpanSevenEndsPastEntry",
                  {{12, 0}, {13, 0}, {15, kEntrySize - 528376 + 1}},
                  -1,
                  RowCheck::kSpanPastEntryEnd},
        // Any one of the four words of an even span and the odd span after it.
        TableCase{"EvenSpanOffsetZeroEndsWalk", {{8, 0}}, 1},
        TableCase{"EvenSpanSizeZeroEndsWalk", {{9, 0}}, 1},
        TableCase{"OddSpanOffsetZeroEndsWalk", {{10, 0}}, 1},
        TableCase{"OddSpanSizeZeroEndsWalk", {{11, 0}}, 1},
        TableCase{"SpanElevenEmpty", {{23, 0}}, 4},
        TableCase{"SpanElevenEndsPastEntry",
                  {{23, kEntrySize - 530392 + 1}},
                  -1,
                  RowCheck::kSpanPastEntryEnd},
        // 528376 + INT32_MAX wraps negative, which is not above the entry size.
        TableCase{"SpanEndWrapsNegative", {{15, INT32_MAX}}, 5},
        // The largest end that does not wrap is above any entry size.
        TableCase{"SpanEndIsInt32Max", {{15, INT32_MAX - 528376}}, -1,
                  RowCheck::kSpanPastEntryEnd}),
    [](const auto& info) { return info.param.name; });

TEST(EntryTest, LayoutIsPlainWhenSpanEightStartsWhereSpanTwoDoes) {
  Words w = fiveSubfiles();
  auto entry = validateSubfileTable(kEntryOffset, kEntrySize, Table(w).bytes);
  ASSERT_TRUE(entry.has_value());
  EXPECT_TRUE(entry->extendedLayout);

  w[16] = w[4];
  entry = validateSubfileTable(kEntryOffset, kEntrySize, Table(w).bytes);
  ASSERT_TRUE(entry.has_value());
  EXPECT_FALSE(entry->extendedLayout);
  EXPECT_EQ(entry->subfileCount, 5);
}

TEST(EntryTest, SubfileOffsetWrapsAsA32BitSum) {
  // 2147479552 + 526360 = 2148005912, which wraps to -2146961384.
  const auto entry = validateSubfileTable(2147479552, kEntrySize, Table(fiveSubfiles()).bytes);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->subfiles[0].offset, -2146961384);
  EXPECT_EQ(entry->subfiles[0].size, 1000);

  // One below: the largest offset that does not wrap.
  const auto below =
      validateSubfileTable(INT32_MAX - 526360, kEntrySize, Table(fiveSubfiles()).bytes);
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(below->subfiles[0].offset, INT32_MAX);
  // Subfile 2, 1008 bytes further, wraps.
  EXPECT_EQ(below->subfiles[1].offset, INT32_MIN + 1007);
}

// The numbers a rejection names, in the words --explain and the window show.
TEST(EntryTest, RejectionNamesTheFailingWordAndItsNumbers) {
  const struct {
    std::vector<std::pair<int, int32_t>> changes;
    std::string sentence;
  } cases[] = {
      {{{0, 2049}, {1, 524295}}, "the table's first word, at 4096, is 2049, not 2048"},
      {{{1, 524288}, {2, 526336}, {3, 16}},
       "span 0's size, at 4100, is 524288: too small (it must exceed 524288)"},
      {{{5, 9}}, "span 3, at 4120, starts at 526360, not at 526361 where span 2 ends"},
      {{{5, -526352}, {6, 0}}, "span 3, at 4120, starts at offset 0"},
      {{{15, kEntrySize - 528376 + 1}},
       "span 7, at 4152, ends at 1048577, past the entry's size 1048576"},
  };
  for (const auto& c : cases) {
    Words w = fiveSubfiles();
    for (auto [index, value] : c.changes) w[size_t(index)] = value;
    RowReason why;
    EXPECT_FALSE(validateSubfileTable(kEntryOffset, kEntrySize, Table(w).bytes, &why));
    EXPECT_EQ(describe(why), c.sentence);
  }
}

struct RowCase {
  int32_t offset;
  int32_t size;
  bool candidate;
  std::string reason = "";  // what a row that is no candidate says
};
void PrintTo(const RowCase& c, std::ostream* os) {
  *os << "offset " << c.offset << ", size " << c.size;
}

class DirectoryRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(DirectoryRowTest, OnlyPositiveOffsetAndSizeOver512KiBAreRead) {
  EXPECT_EQ(isCandidateRow(GetParam().offset, GetParam().size), GetParam().candidate);
  if (!GetParam().candidate) {
    EXPECT_EQ(describe(whyNotCandidate(GetParam().offset, GetParam().size)), GetParam().reason);
  }
}

INSTANTIATE_TEST_SUITE_P(EntryTest, DirectoryRowTest,
                         ::testing::Values(RowCase{2048, 524289, true}, RowCase{1, 524289, true},
                                           RowCase{INT32_MAX, INT32_MAX, true},
                                           RowCase{0, 0, false, "empty row (offset 0, size 0)"},
                                           RowCase{0, 600000, false, "offset 0 is not positive"},
                                           RowCase{-1, 600000, false, "offset -1 is not positive"},
                                           RowCase{INT32_MIN, 600000, false,
                                                   "offset -2147483648 is not positive"},
                                           RowCase{2048, 524288, false,
                                                   "size 524288 is too small for a subfile table "
                                                   "(it must exceed 524288)"},
                                           RowCase{2048, -600000, false,
                                                   "size -600000 is too small for a subfile table "
                                                   "(it must exceed 524288)"}));

}  // namespace
}  // namespace wad
