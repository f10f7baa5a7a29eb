// A whole scan: its phases, its failures with their messages and the state they
// leave, and what it tells its observer.
#include "wad_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scan_fixtures.h"
#include "scan_recorder.h"

namespace wad {
namespace {

using testing::twoTexts;

// Entry 1 (extended) and entry 2 (plain), two subfiles each.
build::Archive twoEntries() {
  // The tests below rely on this layout: entry 2's second subfile ends the file, and zero-based
  // helpers such as entries[1] or subfileStart(a, 1, 0) mean entry 2.
  return build::buildArchive(
      {{1, true, {twoTexts(), twoTexts()}}, {2, false, {twoTexts(), twoTexts()}}});
}

// Asks about every entry and subfile number rather than the listed ones, so a table left behind in
// an unlisted entry would be counted too.
int tablesFound(const ScanResults& r) {
  int n = 0;
  for (int e = 1; e <= 256; ++e)
    for (int s = 1; s <= 12; ++s) n += r.hasTextTable(e, s);
  return n;
}

// What a scan told its observer, one line each ("opened", "listed N rows R
// tables T": how many rows were listed and subfiles searched at that moment).
struct ScanLog {
  std::vector<std::string> lines;
  size_t readsWhenOpened = 0;  // reads of the source before "opened"
};

// The scanner takes ownership of the source it is given, so it gets a BorrowedSource wrapper while
// the MemorySource stays here, where the recorder can count its reads. The report is copied out
// only if the caller passed a pointer.
ScanLog scanLogged(const build::Archive& a, ScanResults& results, ScanReport* report = nullptr) {
  const testing::MemorySource source(a.bytes);
  testing::ScanRecorder recorder(&source);
  // Captures results by reference and runs while the scan is going on, so each "listed" line shows
  // the counts at that moment, not the final ones.
  recorder.describe = [&] {
    return " rows " + std::to_string(results.listedCount()) + " tables " +
           std::to_string(tablesFound(results));
  };
  WadScanner scanner;
  ScanReport r =
      scanner.scan(std::make_unique<BorrowedSource>(source), results, &recorder);
  if (report) *report = r;
  return {recorder.log, recorder.readsWhenOpened};
}

// --- A complete scan ----------------------------------------------------------

TEST(WadScanner, ListsAcceptedEntriesInAscendingOrderBeforeSearchingEach) {
  // The entries are given as 9, 2, 5, so the ascending order expected below has to come from the
  // scan of the directory rows, not from the order of the plan.
  const build::Archive a = build::buildArchive(
      {{9, true, {twoTexts()}}, {2, false, {twoTexts()}}, {5, true, {twoTexts()}}});
  ScanResults results;
  ScanReport report;
  const ScanLog log = scanLogged(a, results, &report);
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(report.message, "");
  EXPECT_EQ(log.readsWhenOpened, 0u);  // opened before anything is read
  // The table count trails the row count by one: entry 5 is listed when entry 2's table has been
  // found but its own has not. Listing all entries first would give "tables 0" on each line.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"opened", "listed 2 rows 1 tables 0",
                                      "listed 5 rows 2 tables 1", "listed 9 rows 3 tables 2"}));
  EXPECT_EQ(tablesFound(results), 3);
  EXPECT_EQ(results.listedEntryAt(0), 2);
  EXPECT_EQ(results.listedEntryAt(2), 9);
  EXPECT_EQ(testing::bodyAt(*results.textTable(9, 1), 1), "Omega");
}

TEST(WadScanner, EntriesInTheFirstAndLastDirectoryRowsAreListed) {
  // Rows 1 and 256 are the ends of the directory, so a row loop that starts one late or stops one
  // early loses one of them.
  const build::Archive a =
      build::buildArchive({{256, false, {twoTexts()}}, {1, true, {twoTexts()}}});
  ScanResults results;
  EXPECT_EQ(testing::scanBytes(a.bytes, results).outcome, ScanOutcome::kComplete);
  ASSERT_EQ(results.listedCount(), 2);
  EXPECT_EQ(results.listedEntryAt(0), 1);
  EXPECT_EQ(results.listedEntryAt(1), 256);
  ASSERT_EQ(results.subfileCount(256), 1);
  EXPECT_FALSE(results.extendedLayout(256));
  EXPECT_EQ(testing::bodyAt(*results.textTable(256, 1), 1), "Omega");
}

TEST(WadScanner, EntryWithoutSubfilesIsListed) {
  // A row is accepted on its own table; having no subfiles gives a count of 0, not a rejection.
  const build::Archive a = build::buildArchive({{4, true, {}}});
  ScanResults results;
  EXPECT_EQ(testing::scanBytes(a.bytes, results).outcome, ScanOutcome::kComplete);
  EXPECT_EQ(results.listedCount(), 1);
  EXPECT_EQ(results.listedEntryAt(0), 4);
  EXPECT_EQ(results.subfileCount(4), 0);
}

TEST(WadScanner, SubfilesWithoutTextTableDoNotStopTheScan) {
  build::SubfilePlan broken;
  broken.rawContent.assign(512, 0);  // first chunk length 0
  // The broken subfile comes first in entry 1 and last in entry 2, so the search has to go on both
  // to the next subfile and, within each entry, keep the table already found.
  const build::Archive a =
      build::buildArchive({{1, true, {broken, twoTexts()}}, {2, false, {twoTexts(), broken}}});
  ScanResults results;
  EXPECT_EQ(testing::scanBytes(a.bytes, results).outcome, ScanOutcome::kComplete);
  EXPECT_FALSE(results.hasTextTable(1, 1));
  EXPECT_TRUE(results.hasTextTable(1, 2));
  EXPECT_TRUE(results.hasTextTable(2, 1));
  EXPECT_FALSE(results.hasTextTable(2, 2));
}

TEST(WadScanner, ScannerUsedAgainReadsTheNewArchive) {
  build::SubfilePlan apple, berry;
  // The literal is split because a hex escape takes every hex digit that follows: "\x01Apple"
  // would read the A as part of the escape. The B of Berry has the same problem.
  apple.texts = {
      "\x01"
      "Apple"};
  berry.texts = {
      "\x01"
      "Berry"};  // same length: same offsets, other bytes
  WadScanner scanner;
  ScanResults results;
  // One scanner and one ScanResults serve both rounds. Bytes kept from the first archive would
  // show up as "Apple" in the second round, and results that were not cleared could show as a
  // second text in the table.
  for (const auto& [plan, body] : {std::pair{apple, "Apple"}, std::pair{berry, "Berry"}}) {
    const build::Archive a = build::buildArchive({{1, true, {plan}}});
    ASSERT_EQ(scanner.scan(std::make_unique<testing::MemorySource>(a.bytes), results).outcome,
              ScanOutcome::kComplete);
    ASSERT_EQ(results.textTable(1, 1)->size(), 1u);
    EXPECT_EQ(testing::bodyAt(*results.textTable(1, 1), 0), body);
  }
}

// --- Directory rows -----------------------------------------------------------

struct RowCase {
  // Names the case in the test's name and, through PrintTo, in failure output.
  std::string name;
  // Row 2's offset and size; the function gets the file size.
  std::function<int32_t(int32_t)> offset;
  int32_t size;
  ScanOutcome outcome;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class DirectoryRowScanTest : public ::testing::TestWithParam<RowCase> {};

// A row that were read would fail: its offset is past the end of the file, or
// too close to it for a 96-byte table.
TEST_P(DirectoryRowScanTest, RowsThatCannotHoldATableAreNotRead) {
  // Row 2 is unused in this archive, so overwriting it leaves entry 1 valid and any change in the
  // outcome comes from row 2 alone.
  build::Archive a = build::buildArchive({{1, true, {twoTexts()}}});
  const int32_t fileSize = int32_t(a.bytes.size());
  a.setDirectoryRow(2, GetParam().offset(fileSize), GetParam().size);
  ScanResults results;
  const ScanReport report = testing::scanBytes(a.bytes, results);
  EXPECT_EQ(report.outcome, GetParam().outcome) << report.message;
  // This branch also covers Exactly96BytesLeft, where row 2's table is read in full but the file's
  // last 96 bytes do not make an acceptable table, so entry 1 is still the only one listed.
  if (report.outcome == ScanOutcome::kComplete) {
    EXPECT_EQ(results.listedCount(), 1);
    EXPECT_EQ(results.listedEntryAt(0), 1);
  } else {
    // Entry 1 is valid but not listed, because listing begins only after the whole directory has
    // been validated.
    EXPECT_EQ(report.message, "Sufiles read error!");
    EXPECT_EQ(results.listedCount(), 0);
  }
}

// The cases sit on both sides of each limit. With the same offset past the end, size 524288 is
// skipped and the scan completes, while 524289 is read and fails. With n - 95 the table is one
// byte short; with n - 96 it just fits.
INSTANTIATE_TEST_SUITE_P(
    WadScanner, DirectoryRowScanTest,
    ::testing::Values(
        RowCase{"OffsetZero", [](int32_t) { return 0; }, 600000, ScanOutcome::kComplete},
        RowCase{"NegativeOffset", [](int32_t) { return -4096; }, 600000, ScanOutcome::kComplete},
        RowCase{"SizeExactly512KiB", [](int32_t n) { return n + 4096; }, 524288,
                ScanOutcome::kComplete},
        RowCase{"SizeNegative", [](int32_t n) { return n + 4096; }, -600000,
                ScanOutcome::kComplete},
        RowCase{"PastEndOfFile", [](int32_t n) { return n + 4096; }, 524289,
                ScanOutcome::kValidationReadFailed},
        RowCase{"AtEndOfFile", [](int32_t n) { return n; }, 600000,
                ScanOutcome::kValidationReadFailed},
        RowCase{"Only95BytesLeft", [](int32_t n) { return n - 95; }, 600000,
                ScanOutcome::kValidationReadFailed},
        RowCase{"Exactly96BytesLeft", [](int32_t n) { return n - 96; }, 600000,
                ScanOutcome::kComplete}),
    [](const auto& info) { return info.param.name; });

// --- Failures -----------------------------------------------------------------

TEST(WadScanner, OpenFailureLeavesResultsUntouched) {
  ScanResults results;
  // Fills the results first; on empty ones, "left untouched" and "cleared" would look the same.
  ASSERT_EQ(testing::scanBytes(twoEntries().bytes, results).outcome, ScanOutcome::kComplete);
  testing::ScanRecorder recorder;
  // A null source stands for an archive that could not be opened.
  const ScanReport report = WadScanner().scan(std::unique_ptr<ArchiveSource>(), results, &recorder);
  EXPECT_EQ(report.outcome, ScanOutcome::kOpenFailed);
  EXPECT_EQ(report.message, "Can`t open WAD");
  EXPECT_TRUE(recorder.log.empty());  // not even "file opened"
  EXPECT_EQ(results.listedCount(), 2);
  EXPECT_EQ(results.textTable(2, 2)->size(), 2u);
}

// The parameter is the length in bytes to which a valid archive is cut.
class ShortHeaderTest : public ::testing::TestWithParam<size_t> {};

TEST_P(ShortHeaderTest, FileShorterThanDirectoryGivesHeaderReadError) {
  ScanResults results;
  ASSERT_EQ(testing::scanBytes(twoEntries().bytes, results).outcome, ScanOutcome::kComplete);
  build::Archive a = twoEntries();
  a.bytes.resize(GetParam());
  ScanReport report;
  const ScanLog log = scanLogged(a, results, &report);
  EXPECT_EQ(report.outcome, ScanOutcome::kHeaderReadFailed);
  EXPECT_EQ(report.message, "Header read error!");
  EXPECT_EQ(log.lines, std::vector<std::string>{"opened"});
  // Unlike a failed open, a failed header read discards the previous scan's results: entry 1 had
  // two subfiles and a text table before this scan.
  EXPECT_EQ(results.listedCount(), 0);
  EXPECT_EQ(results.acceptedCount(), 0);
  EXPECT_EQ(results.subfileCount(1), 0);
  EXPECT_FALSE(results.hasTextTable(1, 1));
}

// The directory takes 256 rows of 8 bytes, 2048 in all, so 2047 is the longest file that still
// fails.
INSTANTIATE_TEST_SUITE_P(WadScanner, ShortHeaderTest, ::testing::Values(0, 1, 2047));

TEST(WadScanner, DirectoryOfZerosIsACompleteScanOfNothing) {
  ScanResults results;
  // Exactly one full directory and nothing after it: each row has offset 0 and is skipped, so no
  // table is read beyond the end.
  EXPECT_EQ(testing::scanBytes(std::vector<uint8_t>(2048, 0), results).outcome,
            ScanOutcome::kComplete);
  EXPECT_EQ(results.listedCount(), 0);
}

TEST(WadScanner, ValidationReadFailureListsNothingEvenAfterValidRows) {
  build::Archive a = twoEntries();
  // The size is the smallest that gets a row's table read, and the offset lies 8 bytes past the
  // end, which is why the reason below reports 0 of 96 bytes.
  a.setDirectoryRow(3, int32_t(a.bytes.size()) + 8, 524289);
  ScanResults results;
  ScanReport report;
  const ScanLog log = scanLogged(a, results, &report);
  EXPECT_EQ(report.outcome, ScanOutcome::kValidationReadFailed);
  EXPECT_EQ(report.message, "Sufiles read error!");
  EXPECT_EQ(log.lines, std::vector<std::string>{"opened"});
  EXPECT_EQ(results.listedCount(), 0);
  // An index past the end of the list gives 0, which is no valid entry number.
  EXPECT_EQ(results.listedEntryAt(0), 0);
  EXPECT_EQ(tablesFound(results), 0);
  // Why nothing is listed: the accepted rows and the rows after the failing one
  // were not reached; the failing one says where its table ran out.
  EXPECT_EQ(results.rowReason(1).check, RowCheck::kNotReached);
  EXPECT_EQ(results.rowReason(2).check, RowCheck::kNotReached);
  EXPECT_EQ(describe(results.rowReason(3)),
            "its subfile table at " + std::to_string(a.bytes.size() + 8) +
                " runs past the end of the file (0 of its 96 bytes there)");
  EXPECT_EQ(results.rowReason(4).check, RowCheck::kNotReached);
}

TEST(WadScanner, SearchReadFailureKeepsWhatWasListed) {
  // Entry 2's second subfile runs 8 bytes past the end of the file.
  build::Archive a = twoEntries();
  const int64_t f = testing::subfileStart(a, 1, 1);
  // Pins the layout the cut depends on: the subfile is 1000 bytes long and is the last thing in
  // the file, so keeping 992 bytes shortens it and nothing else.
  ASSERT_EQ(a.bytes.size(), size_t(f + 1000));
  a.bytes.resize(size_t(f + 992));
  ScanResults results;
  ScanReport report;
  const ScanLog log = scanLogged(a, results, &report);
  EXPECT_EQ(report.outcome, ScanOutcome::kSearchReadFailed);
  EXPECT_FALSE(report.message.empty());
  // The search phase has no fixed message, so the test only requires one that cannot be mistaken
  // for those of the other phases.
  for (const char* fixed : {"Can`t open WAD", "Header read error!", "Sufiles read error!"})
    EXPECT_NE(report.message, fixed);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"opened", "listed 1 rows 1 tables 0",
                                                 "listed 2 rows 2 tables 2"}));
  EXPECT_EQ(results.listedCount(), 2);
  EXPECT_EQ(results.textTable(1, 2)->size(), 2u);
  EXPECT_EQ(results.textTable(2, 1)->size(), 2u);
  // The subfile the scan stopped in has no text table.
  EXPECT_FALSE(results.hasTextTable(2, 2));
  // textTable can be dereferenced even where hasTextTable is false; it then gives an empty table.
  EXPECT_EQ(results.textTable(2, 2)->size(), 0u);
  EXPECT_EQ(describe(results.noTableReason(2, 2)),
            "not searched: the scan stopped before its search ended");
  EXPECT_EQ(results.noTableReason(2, 1).check, SubfileCheck::kTextTable);
  EXPECT_EQ(results.rowReason(2).check, RowCheck::kListed);
  // Row 3 has a real reason here, not kNotReached as after a validation failure, because all rows
  // were checked before the search began.
  EXPECT_EQ(describe(results.rowReason(3)), "empty row (offset 0, size 0)");
}

struct SourceErrorCase {
  std::string name;
  // Gives the file position from which reads fail. It is a function because the positions are
  // known only once the archive is built.
  std::function<int64_t(const build::Archive&)> failAt;
  ScanOutcome outcome;
  std::string message;  // exact, or for the search phase a part of it
};
void PrintTo(const SourceErrorCase& c, std::ostream* os) { *os << c.name; }

class SourceErrorTest : public ::testing::TestWithParam<SourceErrorCase> {};

TEST_P(SourceErrorTest, ReadErrorEndsTheScanWithThePhasesMessage) {
  const build::Archive a = twoEntries();
  auto source = std::make_unique<testing::MemorySource>(a.bytes);
  // Has to be set before the source is moved into the scan.
  source->failReadsFrom(GetParam().failAt(a));
  ScanResults results;
  const ScanReport report = WadScanner().scan(std::move(source), results);
  EXPECT_EQ(report.outcome, GetParam().outcome);
  if (report.outcome == ScanOutcome::kSearchReadFailed) {
    EXPECT_NE(report.message.find(GetParam().message), std::string::npos) << report.message;
    // The error lies in entry 2's subfiles, so both entries were listed by then and entry 1's
    // tables are kept.
    EXPECT_EQ(results.listedCount(), 2);
    EXPECT_EQ(results.textTable(1, 2)->size(), 2u);
  } else {
    EXPECT_EQ(report.message, GetParam().message);
    EXPECT_EQ(results.listedCount(), 0);
  }
}

// Each position lets the earlier phases finish: 0 stops the directory read, entry 2's offset stops
// validation after entry 1's table has been read, and the start of entry 2's first subfile stops
// the search after entry 1.
INSTANTIATE_TEST_SUITE_P(
    WadScanner, SourceErrorTest,
    ::testing::Values(SourceErrorCase{"InDirectory", [](const build::Archive&) { return 0; },
                                      ScanOutcome::kHeaderReadFailed, "Header read error!"},
                      SourceErrorCase{"InSecondTable",
                                      [](const build::Archive& a) { return a.entries[1].offset; },
                                      ScanOutcome::kValidationReadFailed, "Sufiles read error!"},
                      SourceErrorCase{
                          "InSecondEntrysSubfiles",
                          [](const build::Archive& a) { return testing::subfileStart(a, 1, 0); },
                          ScanOutcome::kSearchReadFailed, "Input/output error"}),
    [](const auto& info) { return info.param.name; });

// --- 32-bit sums --------------------------------------------------------------

TEST(WadScanner, SubfileOffsetThatWrapsIsAReadFailureOfTheSearch) {
  build::Archive a = build::buildArchive({{1, true, {twoTexts()}}});
  ASSERT_EQ(a.entries[0].offset, 2048);
  // Table words come in pairs of offset and size, so word 4 is span 2's offset, word 5 its size,
  // and words 6 and 7 are span 3. The new size of span 2 makes it end exactly at 2147483392, where
  // span 3 begins.
  ASSERT_EQ(a.tableWord(0, 4), 526352);
  // Span 3 at 0x7FFFFF00 (span 2 grown to reach it), 0x200 bytes: its end wraps
  // negative, so it passes the bound test; 2048 + 0x7FFFFF00 wraps too.
  a.setTableWord(0, 5, 2147483392 - 526352);
  a.setTableWord(0, 6, 2147483392);
  // 2147483392 + 512 is 2147483904, which wraps to -2147483392, below any entry size.
  a.setTableWord(0, 7, 512);
  ScanResults results;
  const ScanReport report = testing::scanBytes(a.bytes, results);
  ASSERT_EQ(results.subfileCount(1), 1);
  // 2048 + 2147483392 is 2147485440; less 2^32 that is -2147481856.
  EXPECT_EQ(results.subfile(1, 1).offset, -2147481856);
  EXPECT_EQ(results.subfile(1, 1).size, 512);
  EXPECT_EQ(report.outcome, ScanOutcome::kSearchReadFailed);
  EXPECT_FALSE(report.message.empty());
  // The entry passed validation and was listed; only reading the subfile at its negative offset
  // fails.
  EXPECT_EQ(results.listedCount(), 1);
  EXPECT_FALSE(results.hasTextTable(1, 1));
}

struct SubfileEndCase {
  std::string name;
  int32_t size;
  ScanOutcome outcome;
};
void PrintTo(const SubfileEndCase& c, std::ostream* os) { *os << c.name; }

class SubfileEndSumTest : public ::testing::TestWithParam<SubfileEndCase> {};

// The subfile's end, offset + size, is a 32-bit sum. Up to INT32_MAX the chunks
// fit and the word scan runs into the end of the file; past it the end wraps
// negative, no chunk ends before it, and the subfile has no text table. The
// entry's size is INT32_MAX, so that the span's end stays within it.
TEST_P(SubfileEndSumTest, EndPastInt32MaxWrapsAndNoChunkFits) {
  build::Archive a = build::buildArchive({{1, true, {twoTexts()}}});
  // The expected sums below are worked out from this start, entry offset 2048 plus span offset
  // 526360.
  ASSERT_EQ(testing::subfileStart(a, 0, 0), 528408);
  // Within the entry, the first case's span ends at 526360 + 2146955239 = 2147481599, under this
  // size. In the last case that sum wraps negative as well, and so passes the bound too.
  a.setDirectoryRow(1, 2048, INT32_MAX);
  a.setTableWord(0, 7, GetParam().size);
  ScanResults results;
  const ScanReport report = testing::scanBytes(a.bytes, results);
  EXPECT_EQ(report.outcome, GetParam().outcome) << report.message;
  EXPECT_EQ(results.listedCount(), 1);
  ASSERT_EQ(results.subfileCount(1), 1);
  EXPECT_EQ(results.subfile(1, 1).size, GetParam().size);
  // There is no table in any case, but for different reasons: the search was cut short by a read
  // error, or it ended without a chunk that fits.
  EXPECT_FALSE(results.hasTextTable(1, 1));
}

// INT32_MAX - 528408 is 2146955239, the largest size whose end does not wrap; one byte more moves
// the end from 2147483647 to -2147483648.
INSTANTIATE_TEST_SUITE_P(
    WadScanner, SubfileEndSumTest,
    ::testing::Values(
        SubfileEndCase{"EndIsInt32Max", INT32_MAX - 528408, ScanOutcome::kSearchReadFailed},
        SubfileEndCase{"EndWrapsToInt32Min", INT32_MAX - 528408 + 1, ScanOutcome::kComplete},
        // 528408 + 2147483547 wraps to -2146955341.
        SubfileEndCase{"EndWrapsNegative", INT32_MAX - 100, ScanOutcome::kComplete}),
    [](const auto& info) { return info.param.name; });

// --- Memory for texts ---------------------------------------------------------

TEST(WadScanner, TextsOverTheMemoryLimitEndTheScan) {
  build::SubfilePlan many;
  // T is not a hex digit, so this literal needs no split, unlike those starting with A or B.
  for (int i = 0; i < 40; ++i) many.texts.push_back("\x01T" + std::to_string(i));
  build::SubfilePlan few;
  few.texts = {
      "\x01"
      "A1",
      "\x01"
      "B2"};
  const build::Archive a = build::buildArchive({{1, true, {few}}, {2, false, {many}}});

  ScanResults results;
  WadScanner scanner;
  // Shows that the archive scans completely under the default limit, so the later failure is due
  // to the limit alone.
  ASSERT_EQ(scanner.scan(std::make_unique<testing::MemorySource>(a.bytes), results).outcome,
            ScanOutcome::kComplete);
  ASSERT_EQ(results.textTable(2, 1)->size(), 40u);

  // The texts of both entries come to only 156 characters, so reaching 200 depends on the limit
  // counting more than characters.
  scanner.setTextMemoryLimit(200);
  const ScanReport report = scanner.scan(std::make_unique<testing::MemorySource>(a.bytes), results);
  EXPECT_EQ(report.outcome, ScanOutcome::kTextMemoryLimit);
  EXPECT_EQ(report.message,
            "Too many texts: entry 2, subfile 1 would take the texts over 200 bytes; the scan "
            "stops here");
  EXPECT_EQ(results.listedCount(), 2);
  EXPECT_EQ(results.textTable(1, 1)->size(), 2u);
  // The earlier scan had left 40 texts here. The subfile that goes over the limit keeps neither
  // those nor a partial table, while entry 1's table, found before it, stays.
  EXPECT_FALSE(results.hasTextTable(2, 1));
}

}  // namespace
}  // namespace wad
