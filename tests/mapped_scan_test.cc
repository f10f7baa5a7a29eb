// Subfiles searched in a mapping of the file: the results are those of a
// search through reads, also when the file is cut under the mapping, and a
// bus error that is not in one of our mappings still kills the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "guarded_mapping.h"
#include "little_endian.h"
#include "memory_source.h"
#include "scan_fixtures.h"
#include "scan_invariants.h"
#include "temp_files.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using testing::CountingSource;
using testing::MemorySource;
using testing::ReadTally;
using testing::TempDir;

struct Scan {
  std::string described;
  ScanReport report;
  ReadTally reads;
  uint64_t bound = 0;
};

// Scans through a counting source, checks the invariants of every scan and the
// read bound, and describes the results.
// Subfiles of any size are searched in the mapping, unless `mapFrom` is given.
Scan scanCounting(std::unique_ptr<ArchiveSource> source, const std::vector<uint8_t>& bytes,
                  size_t limit, testing::FileChange change, ScanObserver* observer = nullptr,
                  size_t mapFrom = 0) {
  Scan s;
  ScanResults results;
  WadScanner scanner;
  scanner.setTextMemoryLimit(limit);
  scanner.setMapFrom(mapFrom);
  scanner.setProgressInterval(std::chrono::milliseconds(0));
  s.report =
      scanner.scan(std::make_unique<CountingSource>(std::move(source), s.reads), results, observer);
  EXPECT_EQ(testing::brokenScanInvariant(results, s.report, nullptr, bytes, change), "");
  s.bound = testing::scanReadBound(results, bytes, limit, s.reads.mappings > 0);
  EXPECT_LE(s.reads.bytesTaken(), s.bound);
  s.described = testing::describeScan(results, s.report);
  return s;
}

// --- The same results through a mapping as through reads ----------------------

struct ShapeCase {
  std::string name;
  std::function<std::vector<uint8_t>()> bytes;
  int64_t failReadsFrom = -1;  // from this position on, reads fail and pages fault
  size_t limit = WadScanner::kDefaultTextMemoryLimit;
  ScanOutcome outcome = ScanOutcome::kComplete;
};

std::ostream& operator<<(std::ostream& os, const ShapeCase& c) { return os << c.name; }

build::SubfilePlan textsSubfile(std::vector<std::string> texts, uint32_t minSize = 0) {
  build::SubfilePlan s;
  s.texts = std::move(texts);
  s.minSize = minSize;
  return s;
}

std::vector<std::string> manyTexts(int count) {
  std::vector<std::string> many;
  for (int i = 0; i < count; ++i) many.push_back("\x02#" + std::to_string(i) + " text");
  return many;
}

std::vector<uint8_t> threeEntries() {
  return build::buildArchive({{1, true, {textsSubfile(manyTexts(40)), testing::twoTexts()}},
                              {2, false, {textsSubfile(manyTexts(40))}},
                              {5, true, {testing::twoTexts(), textsSubfile(manyTexts(40))}}})
      .bytes;
}

// One subfile of a 1 MiB region: a table of texts and random words after it, a
// sixteenth of them pointers; or every word a pointer anywhere in the subfile.
std::vector<uint8_t> jumping(uint64_t seed, bool everyWord, size_t cutBytes = 0) {
  build::JumpingPlan plan;
  plan.regionBytes = size_t(1) << 20;
  plan.seed = seed;
  if (everyWord) {
    plan.filledBytes = plan.regionBytes / 8;
  } else {
    plan.pointerEvery = 16;
    plan.texts = {"\x02table text", std::string(1500, 'L')};
  }
  std::vector<uint8_t> bytes =
      build::buildArchive({{1, true, {build::jumpingSubfile(true, plan)}}}).bytes;
  bytes.resize(bytes.size() - cutBytes);
  return bytes;
}

// One subfile of 8 MiB holding 3,000 texts of about 1,000 bytes each, and an
// entry after it: enough text bytes for the table's copy to be split over two
// threads.
std::vector<uint8_t> longTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(std::to_string(i) + std::string(990, 'a' + i % 26));
  return build::buildArchive(
             {{1, true, {textsSubfile(texts, 8 << 20)}}, {2, false, {testing::twoTexts()}}})
      .bytes;
}

// One subfile whose region's first K words lead, through K second pointers,
// to K texts that start 4 bytes apart in a run of 'x' with a zero every 16
// bytes: texts that overlap, over more than 2 MiB, which the table keeps once
// and copies on two threads.
std::vector<uint8_t> overlappingTexts() {
  constexpr size_t kTexts = 540000;
  const int32_t region = build::regionStart(true);
  const int32_t seconds = region + int32_t(4 * kTexts), texts = region + int32_t(8 * kTexts);
  std::vector<uint8_t> words(12 * kTexts + 1024);
  for (size_t i = 0; i < kTexts; ++i) {
    encodeInt32(words.data() + 4 * i, seconds + int32_t(4 * i));
    encodeInt32(words.data() + 4 * (kTexts + i), texts + int32_t(4 * i));
  }
  for (size_t at = 8 * kTexts; at < words.size(); ++at) words[at] = at % 16 == 15 ? 0 : 'x';
  build::SubfilePlan plan;
  plan.extraRegion = std::move(words);
  return build::buildArchive({{1, true, {plan}}}).bytes;
}

// Asks the system to drop the file's pages from memory (where it can).
void evictFromMemory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

class MappedScanTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MappedScanTest, FindsWhatReadsFind) {
  const ShapeCase& c = GetParam();
  const std::vector<uint8_t> bytes = c.bytes();
  const testing::FileChange change =
      c.failReadsFrom >= 0 ? testing::FileChange::kCutOrFailed : testing::FileChange::kNone;
  auto memory = [&](bool mapped) {
    auto source = std::make_unique<MemorySource>(bytes);
    if (c.failReadsFrom >= 0) source->failReadsFrom(c.failReadsFrom);
    if (mapped) source->offerMapping();
    return source;
  };
  const Scan reads = scanCounting(memory(false), bytes, c.limit, change);
  const Scan mapped = scanCounting(memory(true), bytes, c.limit, change);
  EXPECT_EQ(reads.report.outcome, c.outcome) << reads.report.message;
  EXPECT_EQ(mapped.described, reads.described);
  EXPECT_EQ(reads.reads.mappings, 0u);
  EXPECT_EQ(mapped.reads.mappings, 1u);
  // Through the mapping, reads are left to the chunks before each region.
  if (c.failReadsFrom < 0 && c.outcome == ScanOutcome::kComplete) {
    EXPECT_LT(mapped.reads.bytesGot, reads.reads.bytesGot);
  }

  // A real file maps too, and finds the same.
  if (c.failReadsFrom >= 0) return;
  TempDir dir;
  const std::string path = dir.file("shape.wad");
  ASSERT_TRUE(testing::writeFile(path, bytes));
  const Scan file = scanCounting(openArchiveSource(path), bytes, c.limit, change);
  EXPECT_EQ(file.reads.mappings, 1u);
  EXPECT_EQ(file.described, reads.described);
  // Out of memory, the mapped pages are read in first, and found the same.
  evictFromMemory(path);
  const Scan cold = scanCounting(openArchiveSource(path), bytes, c.limit, change);
  EXPECT_EQ(cold.described, reads.described);
  // By default, subfiles are held, unless they exceed the limit.
  const Scan byDefault =
      scanCounting(openArchiveSource(path), bytes, c.limit, change, nullptr, SIZE_MAX);
  EXPECT_EQ(byDefault.reads.mappings, c.limit < bytes.size() ? 1u : 0u);
  EXPECT_EQ(byDefault.described, reads.described);
}

INSTANTIATE_TEST_SUITE_P(
    MappedScan, MappedScanTest,
    ::testing::Values(
        ShapeCase{"EntriesOfBothLayouts", threeEntries},
        ShapeCase{"TextTableThenRandomWords", [] { return jumping(1, false); }},
        ShapeCase{"EveryWordPointsAnywhere", [] { return jumping(2, true); }},
        // The file ends inside the region: the first word past it fails to be read.
        ShapeCase{"FileEndsInsideTheRegion", [] { return jumping(3, false, 300000); }, -1,
                  WadScanner::kDefaultTextMemoryLimit, ScanOutcome::kSearchReadFailed},
        ShapeCase{"FileEndsWherePointersLead", [] { return jumping(4, true, 700001); }, -1,
                  WadScanner::kDefaultTextMemoryLimit, ScanOutcome::kSearchReadFailed},
        // Reads fail from inside the region on, as a bad disk sector would.
        ShapeCase{"ReadsFailInsideTheRegion", [] { return jumping(5, false); }, 900000,
                  WadScanner::kDefaultTextMemoryLimit, ScanOutcome::kSearchReadFailed},
        ShapeCase{"ReadsFailInTheLastEntry", threeEntries, 1585300,
                  WadScanner::kDefaultTextMemoryLimit, ScanOutcome::kSearchReadFailed},
        // Subfiles larger than the text memory limit, which reads search in
        // windows, and texts over the limit.
        ShapeCase{"SubfileLargerThanTheLimit", [] { return jumping(6, true); }, -1,
                  size_t(512) << 10},
        ShapeCase{"TextsOverTheLimit", [] { return jumping(7, false); }, -1, size_t(64) << 10,
                  ScanOutcome::kTextMemoryLimit},
        // Megabytes of texts, held or mapped, copied into the table on two
        // threads; in windows, through reads on one.
        ShapeCase{"LongTexts", longTexts},
        ShapeCase{"LongTextsLargerThanTheLimit", longTexts, -1, size_t(4) << 20},
        ShapeCase{"OverlappingTexts", overlappingTexts}),
    [](const auto& info) { return info.param.name; });

// --- A file cut under the mapping -----------------------------------------------

// Cuts the file at `path` to `size` bytes when the scan lists entry `entry`
// or, with `atDone`, at the first progress report past `atDone` bytes.
class Cutter : public ScanObserver {
 public:
  Cutter(std::string path, off_t size, int entry, int64_t atDone)
      : path_(std::move(path)), size_(size), entry_(entry), atDone_(atDone) {}
  void entryListed(int entryNumber) override {
    if (entryNumber == entry_) cut();
  }
  void progress(int64_t bytesDone, int64_t) override {
    if (atDone_ > 0 && bytesDone > atDone_) cut();
  }
  bool didCut() const { return cut_; }

 private:
  void cut() {
    if (cut_) return;
    cut_ = true;
    EXPECT_EQ(::truncate(path_.c_str(), size_), 0);
  }
  std::string path_;
  off_t size_;
  int entry_;
  int64_t atDone_;
  bool cut_ = false;
};

// Two entries whose subfiles hold texts over long regions, the second
// subfile of entry 2 reaching to the end of the file.
build::Archive twoLongEntries() {
  return build::buildArchive(
      {{1, true, {textsSubfile(manyTexts(30), 300000), testing::twoTexts()}},
       {2, false, {textsSubfile(manyTexts(30), 300000), textsSubfile(manyTexts(30), 600000)}}});
}

// One subfile of a 20 MiB region whose first 8 MiB are pointers to anywhere in
// it: two million candidates, followed two stretches at a time, on two threads.
constexpr int64_t kFilledBytes = int64_t(8) << 20;
build::Archive pointersEverywhere() {
  build::JumpingPlan plan;
  plan.regionBytes = size_t(20) << 20;
  plan.seed = 11;
  plan.filledBytes = size_t(kFilledBytes);
  return build::buildArchive({{1, true, {build::jumpingSubfile(true, plan)}}});
}

struct CutCase {
  std::string name;
  // From the archive: where to cut it, and when (an entry listed, or a progress report past).
  std::function<off_t(const build::Archive&)> cutTo;
  int atEntry = 0;
  std::function<int64_t(const build::Archive&)> atDone = nullptr;
  std::function<build::Archive()> archive = twoLongEntries;
  size_t cutEntry = 1;  // the entry whose first subfile the cut meets
};

std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.name; }

int64_t subfileStart(const build::Archive& a, size_t entry, size_t subfile) {
  return a.entries.at(entry).subfiles.at(subfile).offset;
}
int64_t regionAt(const build::Archive& a, size_t entry, size_t subfile) {
  const build::SubfileLayout& s = a.entries.at(entry).subfiles.at(subfile);
  return s.offset + s.regionStart;
}

class CutUnderMappingTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutUnderMappingTest, EndsAsAReadScanOfTheCutFileEnds) {
  const CutCase& c = GetParam();
  const build::Archive archive = c.archive();
  const std::vector<uint8_t>& bytes = archive.bytes;
  const off_t cutTo = c.cutTo(archive);
  ASSERT_LT(size_t(cutTo), bytes.size());
  TempDir dir;

  // What reads alone find in the file once it is cut.
  const std::string cutPath = dir.file("cut.wad");
  ASSERT_TRUE(
      testing::writeFile(cutPath, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cutTo)));
  const Scan expected =
      scanCounting(std::make_unique<BorrowedSource>(*openArchiveSource(cutPath)), bytes,
                   WadScanner::kDefaultTextMemoryLimit, testing::FileChange::kCutOrFailed);
  EXPECT_EQ(expected.reads.mappings, 0u);

  // The file mapped whole during entry 1, and cut under the scan.
  const std::string path = dir.file("changing.wad");
  ASSERT_TRUE(testing::writeFile(path, bytes));
  Cutter cutter(path, cutTo, c.atEntry, c.atDone ? c.atDone(archive) : 0);
  const Scan mapped =
      scanCounting(openArchiveSource(path), bytes, WadScanner::kDefaultTextMemoryLimit,
                   testing::FileChange::kCutOrFailed, &cutter);
  EXPECT_TRUE(cutter.didCut());
  EXPECT_EQ(mapped.reads.mappings, 1u);
  EXPECT_EQ(mapped.described, expected.described);
  EXPECT_EQ(mapped.report.outcome, ScanOutcome::kSearchReadFailed);
  // The subfile met by the cut was searched again through reads.
  EXPECT_GE(mapped.reads.bytesGot, uint64_t(cutTo - subfileStart(archive, c.cutEntry, 0)) / 2);
}

// Progress, with a report at every checkpoint, counts the directory, the
// subfile tables and then each subfile's size: this is 64 KiB into the
// first subfile of entry 2.
int64_t intoFirstSubfileOfEntry2(const build::Archive& a) {
  int64_t done = kDirectoryBytes + 2 * kSubfileTableBytes;
  for (const build::SubfileLayout& s : a.entries.at(0).subfiles) done += s.size;
  return done + (64 << 10);
}

INSTANTIATE_TEST_SUITE_P(
    MappedScan, CutUnderMappingTest,
    ::testing::Values(
        // Entry 2's subfiles lie past the cut, whose pages fault.
        CutCase{"BeforeTheNextEntrysRegion",
                [](const build::Archive& a) { return off_t(regionAt(a, 1, 0) + 5000); }, 2},
        // The file loses its last bytes only: the mapping's last page reads
        // zeros there without any fault.
        CutCase{"InsideTheLastPage",
                [](const build::Archive& a) { return off_t(a.bytes.size() - 100); }, 2},
        // The cut comes while the word scan is inside the subfile, pages ahead.
        CutCase{"InTheMiddleOfASubfile",
                [](const build::Archive& a) { return off_t(regionAt(a, 1, 0) + 200000); }, 0,
                intoFirstSubfileOfEntry2},
        // The cut comes while the candidates of the region's pointers are
        // gathered; then both threads that follow them meet it.
        CutCase{"WhileTwoThreadsFollowPointers",
                [](const build::Archive& a) {
                  return off_t(regionAt(a, 0, 0) + kFilledBytes + (4 << 20));
                },
                0,
                [](const build::Archive& a) {
                  return kDirectoryBytes + kSubfileTableBytes +
                         (regionAt(a, 0, 0) - subfileStart(a, 0, 0)) + kFilledBytes / 2;
                },
                pointersEverywhere, 0}),
    [](const auto& info) { return info.param.name; });

// --- The bus error handler ----------------------------------------------------------

constexpr size_t kPage = 4096;

// A file of `pages` pages of 0x5A, mapped; the test cuts it.
struct MappedFile {
  explicit MappedFile(const TempDir& dir, size_t pages) : path(dir.file("mapped.bin")) {
    EXPECT_TRUE(testing::writeFile(path, std::vector<uint8_t>(pages * kPage, 0x5A)));
    const int fd = ::open(path.c_str(), O_RDONLY);
    data = ::mmap(nullptr, pages * kPage, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    EXPECT_NE(data, MAP_FAILED);
    size = pages * kPage;
  }
  void cutTo(size_t bytes) const { EXPECT_EQ(::truncate(path.c_str(), off_t(bytes)), 0); }
  const volatile uint8_t* at(size_t pos) const { return static_cast<const uint8_t*>(data) + pos; }
  std::string path;
  void* data = nullptr;
  size_t size = 0;
};

TEST(BusErrors, PagesPastACutReadZerosInOurMapping) {
  TempDir dir;
  MappedFile file(dir, 4);
  std::unique_ptr<GuardedMapping> guarded = GuardedMapping::adopt(file.data, file.size);
  ASSERT_TRUE(guarded);
  EXPECT_EQ(*file.at(3 * kPage), 0x5A);
  file.cutTo(kPage + 10);
  EXPECT_FALSE(guarded->faulted());
  EXPECT_EQ(*file.at(kPage + 9), 0x5A);
  EXPECT_EQ(*file.at(kPage + 10), 0);  // the last page's tail: zeros, no fault
  EXPECT_FALSE(guarded->faulted());
  EXPECT_EQ(*file.at(3 * kPage + 7), 0);  // past the cut
  EXPECT_TRUE(guarded->faulted());
  EXPECT_EQ(*file.at(2 * kPage), 0);  // the rest of the mapping too, without another fault
  EXPECT_EQ(*file.at(100), 0x5A);     // bytes before the cut stay
}

// A bus error outside our mappings, while one of ours lives.
void faultOutsideOurMappings() {
  TempDir dir;
  std::vector<uint8_t> page(kPage, 1);
  void* ours = ::mmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  std::unique_ptr<GuardedMapping> guarded = GuardedMapping::adopt(ours, kPage);
  if (!guarded) std::_Exit(3);
  MappedFile other(dir, 2);
  other.cutTo(0);
  std::fprintf(stderr, "read %d\n", *other.at(kPage));
  std::_Exit(0);  // the fault was swallowed
}

TEST(BusErrorsDeathTest, AFaultOutsideOurMappingsStillKills) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizer's own handler was there before: it reports, then exits or
  // aborts as its options say (the suite's scripts ask it to abort).
  EXPECT_EXIT(
      faultOutsideOurMappings(),
      [](int status) {
        return (WIFEXITED(status) && WEXITSTATUS(status) != 0) ||
               (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
      },
      "BUS");
#else
  EXPECT_EXIT(faultOutsideOurMappings(), ::testing::KilledBySignal(SIGBUS), "");
#endif
}

void exitFromTheHandlerBefore(int, siginfo_t*, void*) { std::_Exit(42); }

TEST(BusErrorsDeathTest, AFaultOutsideOurMappingsGoesToTheHandlerBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A fresh process: ours is installed after this one, at the first mapping.
        struct sigaction before = {};
        before.sa_sigaction = exitFromTheHandlerBefore;
        before.sa_flags = SA_SIGINFO;
        ::sigaction(SIGBUS, &before, nullptr);
        faultOutsideOurMappings();
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace wad
