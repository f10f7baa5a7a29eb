/*
 * Checks the store that a scan fills and its readers query. Several tests play the scan's part by
 * hand: they accept an entry, list it or store tables for its subfiles, and look at what the
 * queries answer after each step. The last one runs two real scans into one store. Entry and
 * subfile numbers count from 1 and rows from 0, and a query that finds nothing answers 0, false,
 * an empty table or, from entry(), null.
 */
#include "scan_results.h"

#include <gtest/gtest.h>

#include <vector>

#include "scan_fixtures.h"
#include "text_tables.h"

namespace wad {
namespace {

// The table pointer must be non-null even where hasTextTable says false, so that callers can read
// size() without a check. The subfile numbers tried lie on both sides of the valid 1 to 5.
void expectNothingAt(const ScanResults& r, int entryNumber) {
  EXPECT_EQ(r.subfileCount(entryNumber), 0) << "entry " << entryNumber;
  EXPECT_FALSE(r.extendedLayout(entryNumber)) << "entry " << entryNumber;
  for (int n : {-1, 0, 1, 5, 12, 13}) {
    EXPECT_FALSE(r.hasTextTable(entryNumber, n)) << "entry " << entryNumber << " subfile " << n;
    ASSERT_NE(r.textTable(entryNumber, n), nullptr);
    EXPECT_EQ(r.textTable(entryNumber, n)->size(), 0u);
    EXPECT_EQ(r.subfile(entryNumber, n).offset, 0);
    EXPECT_EQ(r.subfile(entryNumber, n).size, 0);
  }
}

TEST(ScanResults, BeforeAnyScanEveryQueryAnswersEmpty) {
  const ScanResults r;
  EXPECT_EQ(r.listedCount(), 0);
  EXPECT_EQ(r.acceptedCount(), 0);
  for (int row : {-1, 0, 1, 255, 256}) EXPECT_EQ(r.listedEntryAt(row), 0);
  for (int e : {-5, 0, 1, 128, 256, 257}) expectNothingAt(r, e);
  EXPECT_EQ(r.entry(0), nullptr);
  EXPECT_EQ(r.entry(257), nullptr);
}

TEST(ScanResults, EntriesBecomeVisibleOnlyOnceListed) {
  ScanResults r;
  const std::vector<Subfile> two = {{1000, 600}, {2000, 700}};
  r.acceptEntry(3, true, two);
  r.acceptEntry(9, false, {});
  EXPECT_EQ(r.acceptedCount(), 2);
  EXPECT_EQ(r.listedCount(), 0);
  EXPECT_EQ(r.listedEntryAt(0), 0);

  // Each call lists one more accepted entry and returns its number, here in the order of
  // acceptance. After the first call row 1 still answers 0, though entry 9 was accepted before it.
  EXPECT_EQ(r.beginListingNext(), 3);
  EXPECT_EQ(r.listedEntryAt(0), 3);
  EXPECT_EQ(r.listedEntryAt(1), 0);
  EXPECT_EQ(r.subfileCount(3), 2);
  EXPECT_EQ(r.subfile(3, 2).offset, 2000);
  EXPECT_EQ(r.subfile(3, 2).size, 700);
  EXPECT_TRUE(r.extendedLayout(3));

  EXPECT_EQ(r.beginListingNext(), 9);
  EXPECT_EQ(r.listedCount(), 2);
  EXPECT_EQ(r.subfileCount(9), 0);  // accepted with no subfiles
  EXPECT_FALSE(r.extendedLayout(9));
  EXPECT_EQ(r.beginListingNext(), 0);  // nothing more to list
  EXPECT_EQ(r.listedCount(), 2);
}

TEST(ScanResults, StoredTableIsShownOnlyForItsSlot) {
  ScanResults r;
  r.acceptEntry(1, true, std::vector<Subfile>{{0, 10}, {10, 10}});
  auto table = testing::makeTextTable(std::vector<subsublist_>{{4, 8, 12, 0, 3}},
                                      std::vector<uint8_t>{0x02, 'A', 'B'});
  // Entry 1 is accepted but never listed here, and its tables can be stored and read all the same.
  r.storeTextTable(1, 2, table);
  EXPECT_FALSE(r.hasTextTable(1, 1));
  EXPECT_TRUE(r.hasTextTable(1, 2));
  EXPECT_EQ(r.textTable(1, 2), table);
  EXPECT_EQ(r.textTable(1, 2)->escaped(0), "$02AB");
  // The body leaves out the 0x02 byte and the byte after it, while the escaped form shows all
  // three bytes.
  EXPECT_EQ(testing::bodyAt(*r.textTable(1, 2), 0), "B");

  r.clearTextTable(1, 2);
  EXPECT_FALSE(r.hasTextTable(1, 2));
  EXPECT_EQ(r.textTable(1, 2)->size(), 0u);

  r.storeTextTable(1, 1, std::make_shared<const TextTable>());
  EXPECT_TRUE(r.hasTextTable(1, 1));  // a table with no texts is still a table
  EXPECT_EQ(r.textTable(1, 1)->size(), 0u);
}

// Subfile numbers run 1..5, like the dumper's --subfile: a table for any other
// number is not kept, and one handed over as null still counts as a table.
TEST(ScanResults, TablesAreKeptOnlyForSubfileNumbersOneToFive) {
  ScanResults r;
  r.acceptEntry(2, true, std::vector<Subfile>(kMaxSubfiles, Subfile{100, 10}));
  for (int n : {0, kMaxSubfiles + 1, 12}) {
    r.storeTextTable(2, n, std::make_shared<const TextTable>());
    EXPECT_FALSE(r.hasTextTable(2, n)) << "subfile " << n;
  }
  r.storeTextTable(2, kMaxSubfiles, nullptr);
  EXPECT_TRUE(r.hasTextTable(2, kMaxSubfiles));
  ASSERT_NE(r.textTable(2, kMaxSubfiles), nullptr);
  EXPECT_EQ(r.textTable(2, kMaxSubfiles)->size(), 0u);
  EXPECT_EQ(r.subfile(2, kMaxSubfiles).offset, 100);
  EXPECT_EQ(r.subfile(2, kMaxSubfiles + 1).offset, 0);
}

TEST(ScanResults, ResetReturnsEverythingToTheStartState) {
  ScanResults r;
  r.acceptEntry(7, true, std::vector<Subfile>{{100, 5}});
  r.beginListingNext();
  r.storeTextTable(7, 1, std::make_shared<const TextTable>());
  r.reset();
  EXPECT_EQ(r.listedCount(), 0);
  EXPECT_EQ(r.acceptedCount(), 0);
  expectNothingAt(r, 7);
}

// Entry 3 with two subfiles of texts, entry 7 with one; then entry 3 alone with
// no subfiles.
TEST(ScanResults, ScanOfAnotherFileLeavesNothingOfTheFirst) {
  build::SubfilePlan texts;
  // The split keeps the hex escape from taking in the F, which is a hex digit: written as one
  // literal, the text would start with the byte 0x1F.
  texts.texts = {
      "\x01"
      "First file",
      "\x01"
      "More"};
  const build::Archive first =
      build::buildArchive({{3, true, {texts, texts}}, {7, false, {texts}}});
  const build::Archive second = build::buildArchive({{3, false, {}}});

  ScanResults r;
  ASSERT_EQ(testing::scanBytes(first.bytes, r).outcome, ScanOutcome::kComplete);
  ASSERT_EQ(r.listedCount(), 2);
  ASSERT_EQ(r.textTable(3, 2)->size(), 2u);
  // This shared pointer keeps the table alive when the next scan into r drops its own.
  const SharedTextTable kept = r.textTable(3, 2);

  // Entry 3 is in both archives, so old subfiles or tables of its would show up under a number
  // that is listed again; entry 7 is in the first alone.
  ASSERT_EQ(testing::scanBytes(second.bytes, r).outcome, ScanOutcome::kComplete);
  EXPECT_EQ(r.listedCount(), 1);
  EXPECT_EQ(r.listedEntryAt(0), 3);
  EXPECT_EQ(r.listedEntryAt(1), 0);
  expectNothingAt(r, 3);
  expectNothingAt(r, 7);

  // A table taken from the first scan is still whole.
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ(testing::textAt(*kept, 0),
            "\x01"
            "First file");
  EXPECT_EQ(testing::bodyAt(*kept, 1), "More");
}

}  // namespace
}  // namespace wad
