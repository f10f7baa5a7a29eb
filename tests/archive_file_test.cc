#include "archive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "memory_source.h"
#include "scan_fixtures.h"
#include "scan_invariants.h"
#include "scan_recorder.h"
#include "temp_files.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using testing::MemorySource;

constexpr size_t kBlock = 64 * 1024;

// Bytes that differ from their neighbours and from the same place one block on.
std::vector<uint8_t> patterned(size_t size) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = uint8_t(i * 131 + i / 251 + i / kBlock);
  return v;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + long(at), v.begin() + long(at + n));
}

class ArchiveFileTest : public ::testing::Test {
 protected:
  void openBytes(std::vector<uint8_t> bytes) {
    data_ = bytes;
    file_.open(std::make_unique<MemorySource>(std::move(bytes)));
  }
  std::vector<uint8_t> data_;
  ArchiveFile file_;
};

struct Range {
  size_t at;
  size_t n;
};
void PrintTo(const Range& c, std::ostream* os) { *os << "at " << c.at << ", " << c.n << " bytes"; }

class ArchiveFileReadTest : public ArchiveFileTest, public ::testing::WithParamInterface<Range> {};

TEST_P(ArchiveFileReadTest, ReadGivesTheFileBytesAcrossBlocks) {
  openBytes(patterned(300000));
  const Range r = GetParam();
  std::vector<uint8_t> got(r.n);
  file_.seek(int64_t(r.at));
  ASSERT_TRUE(file_.readExact(got.data(), r.n)) << file_.error();
  EXPECT_EQ(got, slice(data_, r.at, r.n));
  EXPECT_EQ(file_.position(), int64_t(r.at + r.n));
}

INSTANTIATE_TEST_SUITE_P(ArchiveFile, ArchiveFileReadTest,
                         ::testing::Values(Range{0, 4}, Range{kBlock - 4, 4}, Range{kBlock - 2, 4},
                                           Range{kBlock - 1, 2}, Range{kBlock - 1000, 3000},
                                           Range{2 * kBlock - 3, 1024}, Range{0, 300000},
                                           Range{299996, 4}));

TEST_F(ArchiveFileTest, ReadUpToReturnsHowManyBytesWereThere) {
  openBytes(patterned(1000));
  uint8_t buf[10];
  file_.seek(997);
  EXPECT_EQ(file_.readUpTo(buf, 10), 3u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), slice(data_, 997, 3));
  EXPECT_EQ(file_.position(), 1000);
  EXPECT_EQ(file_.readUpTo(buf, 10), 0u);
  EXPECT_EQ(file_.position(), 1000);
}

TEST_F(ArchiveFileTest, ReadExactFailsWithAnErrorTextWhenBytesAreMissing) {
  openBytes(patterned(1000));
  uint8_t buf[8];
  file_.seek(996);
  EXPECT_TRUE(file_.readExact(buf, 4));
  file_.seek(997);
  EXPECT_FALSE(file_.readExact(buf, 4));
  EXPECT_FALSE(file_.error().empty());
}

class ArchiveFileNowhereTest : public ArchiveFileTest,
                               public ::testing::WithParamInterface<int64_t> {};

TEST_P(ArchiveFileNowhereTest, MoveAnywhereSucceedsButReadsThereGetNothing) {
  openBytes(patterned(1000));
  const int64_t where = GetParam();
  file_.seek(where);
  EXPECT_EQ(file_.position(), where);
  uint8_t buf[4] = {};
  EXPECT_EQ(file_.readUpTo(buf, 4), 0u);
  EXPECT_EQ(file_.position(), where);
  EXPECT_FALSE(file_.readExact(buf, 4));
  EXPECT_FALSE(file_.error().empty());
  // The file is still readable afterwards.
  file_.seek(0);
  ASSERT_TRUE(file_.readExact(buf, 4));
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), slice(data_, 0, 4));
}

INSTANTIATE_TEST_SUITE_P(ArchiveFile, ArchiveFileNowhereTest,
                         ::testing::Values(-1, -2, -4096, INT64_MIN, 1000, 1001, 1 << 20,
                                           int64_t(1) << 40, INT64_MAX - 3, INT64_MAX));

TEST_F(ArchiveFileTest, SkipMovesBySignedDistance) {
  openBytes(patterned(1000));
  file_.seek(10);
  file_.skip(-20);
  EXPECT_EQ(file_.position(), -10);
  file_.skip(510);
  EXPECT_EQ(file_.position(), 500);
  uint8_t b;
  ASSERT_TRUE(file_.readExact(&b, 1));
  EXPECT_EQ(b, data_[500]);
  // A distance past every file gets nothing, without overflowing.
  file_.skip(INT64_MAX);
  EXPECT_EQ(file_.readUpTo(&b, 1), 0u);
  file_.seek(INT64_MIN + 1);
  file_.skip(-2);
  EXPECT_EQ(file_.readUpTo(&b, 1), 0u);
}

TEST_F(ArchiveFileTest, ManyBlocksReadInTurnStayCorrect) {
  // More blocks than any small cache holds, visited back and forth.
  openBytes(patterned(40 * kBlock));
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t i = 0; i < 40; ++i) {
      const size_t block = pass == 1 ? 39 - i : (i * 7) % 40;
      const size_t at = block * kBlock + (i * 4099) % (kBlock - 8);
      uint8_t buf[8];
      file_.seek(int64_t(at));
      ASSERT_TRUE(file_.readExact(buf, 8));
      ASSERT_EQ(std::vector<uint8_t>(buf, buf + 8), slice(data_, at, 8)) << "at " << at;
    }
  }
}

struct DropCase {
  std::string name;
  std::vector<int> blocks;  // the blocks read, in turn
  size_t sourceReads;       // what the least recently used block's dropping costs
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class CacheDropTest : public ::testing::TestWithParam<DropCase> {};

// The cache holds 16 blocks; a miss drops the least recently used one. Each
// pattern reads one word in each block it names and counts the source's reads:
// dropping the most recently used, or the first loaded, would cost others.
TEST_P(CacheDropTest, AMissDropsTheLeastRecentlyUsedBlock) {
  static_assert(ArchiveFile::kBlockCount == 16);
  const MemorySource source(patterned(20 * kBlock));
  ArchiveFile file;
  file.open(std::make_unique<BorrowedSource>(source));
  for (const int block : GetParam().blocks) {
    uint8_t word[4];
    file.seek(int64_t(block) * int64_t(kBlock) + 100);
    ASSERT_TRUE(file.readExact(word, 4));
  }
  EXPECT_EQ(source.readCalls(), GetParam().sourceReads);
}

std::vector<int> blocks(int from, int to) {  // [from, to]
  std::vector<int> v;
  for (int b = from; b <= to; ++b) v.push_back(b);
  return v;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveFile, CacheDropTest,
    ::testing::Values(DropCase{"SixteenBlocksStay", blocks(0, 15) + blocks(0, 15), 16},
                      // Block 0, read again, is the most recent: block 16 drops block 1.
                      DropCase{"ABlockReadAgainStays", blocks(0, 15) + std::vector{0, 16, 0}, 17},
                      DropCase{"TheLeastRecentGoes", blocks(0, 15) + std::vector{0, 16, 1}, 18},
                      // Seventeen blocks in a cycle: each read drops the block needed next.
                      DropCase{"ACycleOfSeventeenMissesEveryTime", blocks(0, 16) + blocks(0, 16),
                               34},
                      // The most recent of the sixteen stays when a seventeenth comes.
                      DropCase{"TheMostRecentStays", blocks(0, 15) + std::vector{16, 15, 14}, 17}),
    [](const auto& info) { return info.param.name; });

TEST_F(ArchiveFileTest, AnotherSourceShowsItsOwnBytes) {
  openBytes(std::vector<uint8_t>(5000, 0x11));
  uint8_t b;
  file_.seek(4000);
  ASSERT_TRUE(file_.readExact(&b, 1));
  EXPECT_EQ(b, 0x11);
  openBytes(std::vector<uint8_t>(3000, 0x22));
  file_.seek(2000);
  ASSERT_TRUE(file_.readExact(&b, 1));
  EXPECT_EQ(b, 0x22);
  file_.seek(4000);
  EXPECT_EQ(file_.readUpTo(&b, 1), 0u);
}

TEST(ArchiveFile, SourceReadErrorIsCarriedInTheErrorText) {
  auto source = std::make_unique<MemorySource>(patterned(300000));
  source->failReadsFrom(200000);
  ArchiveFile file;
  file.open(std::move(source));
  uint8_t buf[4];
  file.seek(250000);
  EXPECT_FALSE(file.readExact(buf, 4));
  EXPECT_NE(file.error().find("Input/output error"), std::string::npos) << file.error();
  file.seek(1000);
  EXPECT_TRUE(file.readExact(buf, 4));
}

TEST(ArchiveFile, ErrorAfterAPartialSourceReadIsCarriedInTheErrorText) {
  const int64_t block = int64_t(ArchiveFile::kBlockSize);
  const std::vector<uint8_t> data = patterned(size_t(4 * block));
  // Reads from 2 * block on give at most 100 bytes and an error, as an operating
  // system may when part of a read succeeds before a device error.
  auto source = std::make_unique<MemorySource>(data);
  source->failReadsFrom(2 * block, 100);
  ArchiveFile file;
  file.open(std::move(source));
  uint8_t buf[4];
  file.seek(2 * block + 10);  // within what the source did give
  ASSERT_TRUE(file.readExact(buf, 4));
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), slice(data, size_t(2 * block + 10), 4));
  for (int attempt = 0; attempt < 2; ++attempt) {
    file.seek(2 * block + 200);  // past it
    EXPECT_FALSE(file.readExact(buf, 4));
    EXPECT_NE(file.error().find("Input/output error"), std::string::npos) << file.error();
  }
}

// --- Files on disk ------------------------------------------------------------

class ArchivePathTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  const std::string dir_ = temp_.path().string();
};

TEST_F(ArchivePathTest, OnlyARegularFileOrALinkToOneOpens) {
  const std::string file = dir_ + "/file";
  std::ofstream(file, std::ios::binary) << "0123456789";
  ASSERT_EQ(::symlink(file.c_str(), (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir_ + "/dir").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);

  for (const std::string& path : {file, dir_ + "/link"}) {
    ArchiveFile f;
    ASSERT_TRUE(f.open(path)) << path;
    char buf[4];
    f.seek(6);
    EXPECT_EQ(f.readUpTo(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
  }
  // A FIFO must be refused at once, not waited on.
  for (const std::string& path : {dir_ + "/dir", dir_ + "/fifo", dir_ + "/missing", std::string(),
                                  std::string("/dev/null")}) {
    ArchiveFile f;
    EXPECT_FALSE(f.open(path)) << path;
    ScanResults results;
    EXPECT_EQ(WadScanner().scan(path, results).message, "Can`t open WAD") << path;
  }
}

TEST_F(ArchivePathTest, ScanOfAFileOnDiskFindsItsTexts) {
  build::SubfilePlan plan;
  plan.texts = {
      "\x01"
      "On disk"};
  const std::string path = dir_ + "/file";
  ASSERT_TRUE(build::buildArchive({{1, true, {plan}}}).writeTo(path));
  ScanResults results;
  const ScanReport report = WadScanner().scan(path, results);
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete);
  ASSERT_EQ(results.textTable(1, 1)->size(), 1u);
  EXPECT_EQ(testing::bodyAt(*results.textTable(1, 1), 0), "On disk");
}

// --- The file layer under a scan ----------------------------------------------

// Five letters that name text k.
std::string code(int k) {
  std::string c(5, 'a');
  for (int i = 4; i >= 0; --i, k /= 26) c[size_t(i)] = char('a' + k % 26);
  return c;
}

// A region of 65536 words in which every 61st word starts a pointer pair, so
// that the pairs fall on every word position of any group of 4, 8 or 16 words.
// Pair k: word 61k points at word 61k + 2, which points at text k, one of 16-byte
// slots after the words: "\x01text-" and five letters, 11 bytes and a 0, so
// that no word of a text passes as a pointer.
constexpr int kPairs = (65536 + 60) / 61;  // 1075

build::Archive manyWords() {
  testing::SubfileBytes sub(true);
  const int32_t r = sub.regionStart();
  const int32_t texts = r + 65536 * 4;
  for (int k = 0; k < kPairs; ++k) {
    const int32_t p = r + 4 * 61 * k;
    sub.word(p, p + 8).word(p + 8, texts + 16 * k).put(texts + 16 * k, "\x01text-" + code(k));
  }
  sub.resize(texts + 16 * kPairs + 4);
  return testing::archiveOf(true, {sub});
}

TEST(ArchiveFile, ScanReadsTheSourceInBlocksNotWordByWord) {
  const MemorySource source(manyWords().bytes);
  ScanResults results;
  WadScanner scanner;
  const ScanReport report =
      scanner.scan(std::make_unique<BorrowedSource>(source), results);
  ASSERT_EQ(report.outcome, ScanOutcome::kComplete) << report.message;
  const SharedTextTable table = results.textTable(1, 1);
  ASSERT_EQ(table->size(), size_t(kPairs));
  const int32_t r = testing::kExtendedRegion;
  for (int k = 0; k < kPairs; ++k) {
    const subsublist_& t = table->record(size_t(k));
    ASSERT_EQ(t.pointerOffset, r + 4 * 61 * k) << "text " << k;
    ASSERT_EQ(t.firstPointer, r + 4 * 61 * k + 8) << "text " << k;
    ASSERT_EQ(t.textOffset, r + 65536 * 4 + 16 * k) << "text " << k;
    ASSERT_EQ(testing::bodyAt(*table, size_t(k)), "text-" + code(k)) << "text " << k;
  }
  // 65536 words and 1075 texts; reading the source once per word or per text
  // would take tens of thousands of calls.
  EXPECT_LT(source.readCalls(), 200u);
}

struct ShrinkCase {
  int atEntry;
  double keep;  // the share of the file left
};
void PrintTo(const ShrinkCase& c, std::ostream* os) {
  *os << "cut to " << c.keep << " at entry " << c.atEntry;
}

class ShrinkingSourceTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkingSourceTest, FileCutDuringTheScanGivesACleanOutcome) {
  build::SubfilePlan texts;
  texts.texts = {
      "\x01"
      "alpha",
      "\x02"
      "beta",
      "\x03"
      "gamma"};
  texts.minSize = 200000;
  const build::Archive a =
      build::buildArchive({{1, true, {texts, texts}}, {2, false, {texts}}, {3, true, {texts}}});
  MemorySource source(a.bytes);
  // Cuts the source short when the case's entry is listed.
  testing::ScanRecorder truncator;
  truncator.whenListed = [&](int entryNumber) {
    if (entryNumber == GetParam().atEntry)
      source.truncateTo(size_t(double(a.bytes.size()) * GetParam().keep));
  };
  ScanResults results;
  const ScanReport report =
      WadScanner().scan(std::make_unique<BorrowedSource>(source), results, &truncator);
  EXPECT_EQ(testing::brokenScanInvariant(results, report, &truncator, a.bytes,
                                         testing::FileChange::kCutOrFailed),
            "");
  ASSERT_TRUE(report.outcome == ScanOutcome::kComplete ||
              report.outcome == ScanOutcome::kSearchReadFailed);
  EXPECT_GE(results.listedCount(), GetParam().atEntry);
  if (report.outcome == ScanOutcome::kSearchReadFailed) {
    EXPECT_FALSE(report.message.empty());
  }
  for (int e = 1; e <= results.listedCount(); ++e) {
    for (int n = 1; n <= results.subfileCount(e); ++n) {
      const SharedTextTable t = results.textTable(e, n);
      EXPECT_LE(t->size(), 3u);
      for (size_t i = 0; i < t->size(); ++i) EXPECT_LE(t->text(i).size(), 1024u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ArchiveFile, ShrinkingSourceTest,
                         ::testing::Values(ShrinkCase{1, 0.0}, ShrinkCase{1, 0.3},
                                           ShrinkCase{2, 0.5}, ShrinkCase{3, 0.9},
                                           ShrinkCase{3, 0.999}));

}  // namespace
}  // namespace wad
