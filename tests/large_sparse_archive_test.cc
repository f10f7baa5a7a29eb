// Archives over 2 GiB, kept sparse so that they take almost no disk: offsets
// near the limit of the archive's 32-bit numbers work as they wrap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "little_endian.h"
#include "run_program.h"
#include "scan_recorder.h"
#include "temp_files.h"
#include "timed_scan.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using build::Archive;
using testing::lastLine;
using testing::ProgramResult;
using testing::runProgram;
using testing::ScanRecorder;
using testing::scanWithTimeout;
using testing::TempDir;

constexpr int kTimeoutSeconds = 20;

build::SubfilePlan textsSubfile(std::vector<std::string> texts) {
  build::SubfilePlan s;
  s.texts = std::move(texts);
  return s;
}

ProgramResult dump(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WADTEXTS_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, kTimeoutSeconds);
}

constexpr int64_t k2GiB = int64_t(1) << 31;

// A sparse file of `size` bytes holding only the given pieces.
class SparseFile {
 public:
  SparseFile(const std::string& path, int64_t size) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(ftruncate(fd_, off_t(size)), 0);
  }
  ~SparseFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  void put(int64_t at, const uint8_t* data, size_t n) {
    EXPECT_EQ(pwrite(fd_, data, n, off_t(at)), ssize_t(n));
  }
  void put(int64_t at, const std::string& s) {
    put(at, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  void putWord(int64_t at, int32_t v) {
    uint8_t b[4];
    encodeInt32(b, v);
    put(at, b, 4);
  }
  // Copies entry e of a built archive to `at`: its subfile table and the bytes
  // of each subfile, at the same distances from the entry's start.
  void putEntry(const Archive& a, size_t e, int64_t at) {
    const build::EntryLayout& entry = a.entries[e];
    put(at, a.bytes.data() + entry.offset, 96);
    for (const build::SubfileLayout& s : entry.subfiles)
      put(at + (s.offset - entry.offset), a.bytes.data() + s.offset, size_t(s.size));
  }
  // Disk space taken, in bytes.
  int64_t allocated() const {
    struct stat st {};
    fstat(fd_, &st);
    return int64_t(st.st_blocks) * 512;
  }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// Entry 1 sits 1 MiB below 2 GiB and its second subfile ends 8 bytes below it,
// with a last text that starts at the subfile's end and runs across 2 GiB.
// Entry 2's subfile starts below 2 GiB and ends past it: its 32-bit end wraps
// negative, so no chunk fits and it has no text table.
TEST(LargeSparseArchive, TextsRightBelowTwoGiBAreFoundAndAWrappedEndHasNoTable) {
  TempDir dir;
  const std::string path = dir.file("big.wad");
  const Archive a = build::buildArchive({{1,
                                          true,
                                          {textsSubfile({"\x02"
                                                         "first"}),
                                           textsSubfile({"\x01"
                                                         "near the top"})}},
                                         {2,
                                          false,
                                          {textsSubfile({"\x02"
                                                         "never read"})}}});
  const int32_t offsetA = int32_t(k2GiB - (1 << 20));
  const int32_t offsetC = int32_t(k2GiB - (3 << 20));
  const build::EntryLayout& ea = a.entries[0];
  const build::EntryLayout& ec = a.entries[1];
  const int32_t f2 = offsetA + int32_t(ea.subfiles[1].offset - ea.offset);
  const int32_t z2 = int32_t(k2GiB - 8) - f2;  // the subfile ends at 2 GiB - 8
  const int32_t fc = offsetC + int32_t(ec.subfiles[0].offset - ec.offset);
  const int32_t zc = 3 << 20;  // fc + zc is past 2 GiB
  {
    SparseFile f(path, k2GiB + (1 << 20));
    f.put(0, a.bytes.data(), 2048);
    f.putWord(0, offsetA);
    f.putWord(4, int32_t(INT32_MAX) - offsetA);
    f.putWord(8, offsetC);
    f.putWord(12, int32_t(fc - offsetC) + zc + 8);
    f.putEntry(a, 0, offsetA);
    f.putWord(offsetA + 4 * 11, z2);  // span 5: the second subfile's size
    f.putEntry(a, 1, offsetC);
    f.putWord(offsetC + 4 * 7, zc);  // span 3: the subfile's size
    // The region's last word leads through the word before it to a text that
    // starts at the subfile's end and continues across 2 GiB.
    f.putWord(k2GiB - 16, z2);
    f.putWord(k2GiB - 12, int32_t(k2GiB - 16) - f2);
    f.put(k2GiB - 8, std::string("\x01"
                                 "EdgeOfTheLimit") +
                         '\0');
    EXPECT_LT(f.allocated(), int64_t(16) << 20) << "the file should stay sparse";
  }
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  ScanResults results;
  ScanReport report;
  ScanRecorder recorder;
  ASSERT_TRUE(scanWithTimeout(path, results, report, recorder));
  ASSERT_EQ(report.outcome, ScanOutcome::kComplete) << report.message;
  EXPECT_EQ(recorder.listed, (std::vector<int>{1, 2}));

  ASSERT_EQ(results.subfileCount(1), 2);
  EXPECT_EQ(results.subfile(1, 2).offset, f2);
  EXPECT_EQ(results.subfile(1, 2).size, z2);
  EXPECT_EQ(results.textTable(1, 1)->escaped(0), "$02first");
  const SharedTextTable top = results.textTable(1, 2);
  ASSERT_EQ(top->size(), 2u);
  EXPECT_EQ(top->escaped(0), "$01near the top");
  const subsublist_& edge = top->record(1);
  EXPECT_EQ(edge.pointerOffset, int32_t(k2GiB - 12) - f2);
  EXPECT_EQ(edge.firstPointer, int32_t(k2GiB - 16) - f2);
  EXPECT_EQ(edge.textOffset, z2);
  EXPECT_EQ(top->escaped(1), "$01EdgeOfTheLimit");

  ASSERT_EQ(results.subfileCount(2), 1);
  EXPECT_EQ(results.subfile(2, 1).offset, fc);
  EXPECT_LT(wrappingAdd(fc, results.subfile(2, 1).size), 0);
  EXPECT_FALSE(results.hasTextTable(2, 1));

  const ProgramResult r = dump({"--json", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(R"("textOffset":)" + std::to_string(z2) +
                       R"(,"escaped":"$01EdgeOfTheLimit","body":"EdgeOfTheLimit"})"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(R"("subfile":1,"offset":)" + std::to_string(fc) + R"(,"size":)" +
                       std::to_string(zc) + R"(,"hasTextTable":false,"texts":0})"),
            std::string::npos)
      << r.out;

  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_size, before.st_size);
}

// Entry 2's subfile table lies at INT32_MAX, across 2 GiB; its subfile's offset,
// entry offset + span offset, wraps negative, so reading it fails and the scan
// ends with a read error. Entry 1 stays listed with its texts.
TEST(LargeSparseArchive, SubfileOffsetThatWrapsNegativeEndsTheScanWithAReadError) {
  TempDir dir;
  const std::string path = dir.file("wrap.wad");
  const Archive a = build::buildArchive({{1,
                                          true,
                                          {textsSubfile({"\x02"
                                                         "low"})}},
                                         {2,
                                          true,
                                          {textsSubfile({"\x02"
                                                         "lost"})}}});
  const int32_t offsetB = INT32_MAX;
  const int32_t wrapped = wrappingAdd(offsetB, a.tableWord(1, 6));
  ASSERT_LT(wrapped, 0);
  {
    SparseFile f(path, k2GiB + (1 << 20));
    f.put(0, a.bytes.data(), size_t(a.entries[1].offset));  // directory and entry 1
    f.putWord(8, offsetB);
    f.putEntry(a, 1, offsetB);
    EXPECT_LT(f.allocated(), int64_t(16) << 20) << "the file should stay sparse";
  }
  ScanResults results;
  ScanReport report;
  ScanRecorder recorder;
  ASSERT_TRUE(scanWithTimeout(path, results, report, recorder));
  EXPECT_EQ(report.outcome, ScanOutcome::kSearchReadFailed);
  EXPECT_NE(report.message.find(std::to_string(int64_t(wrapped) + 48)), std::string::npos)
      << report.message;
  EXPECT_EQ(recorder.listed, (std::vector<int>{1, 2}));
  EXPECT_EQ(results.textTable(1, 1)->escaped(0), "$02low");
  EXPECT_EQ(results.subfile(2, 1).offset, wrapped);
  EXPECT_FALSE(results.hasTextTable(2, 1));

  const ProgramResult r = dump({"--json", path});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Stream read error"), std::string::npos) << r.err;
  EXPECT_EQ(lastLine(r.out).rfind(R"({"type":"outcome","outcome":"search-read-failed")", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find(R"({"type":"entry","entry":2,)"), std::string::npos);
}

struct NearLimitCase {
  std::string name;
  int32_t below;  // the subfile starts this many bytes below 2 GiB
  ScanOutcome outcome;
  SubfileCheck why;  // when the scan completes: why the subfile has no table
};
void PrintTo(const NearLimitCase& c, std::ostream* os) { *os << c.name; }

class SubfileNearTwoGiBTest : public ::testing::TestWithParam<NearLimitCase> {};

// Entry 2's subfile starts just below 2 GiB. Its preamble's end, offset + 48,
// is a 32-bit sum: from 48 bytes below 2 GiB on it wraps negative, the first
// chunk's length cannot be read there, and the scan ends with a read error
// that names the wrapped position. Four bytes lower the sum does not wrap: the
// first chunk is read at 2 GiB - 4, and it cannot fit before the subfile's
// end, which wraps negative. Entry 1 keeps its texts either way.
TEST_P(SubfileNearTwoGiBTest, PreamblePositionWrapsAsA32BitSum) {
  const NearLimitCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("near.wad");
  const Archive a = build::buildArchive({{1,
                                          true,
                                          {textsSubfile({"\x02"
                                                         "low"})}},
                                         {2,
                                          true,
                                          {textsSubfile({"\x02"
                                                         "high"})}}});
  const int32_t subfileAt = int32_t(k2GiB - c.below);
  const int32_t entryAt = subfileAt - a.tableWord(1, 6);
  {
    SparseFile f(path, k2GiB + (1 << 20));
    f.put(0, a.bytes.data(), size_t(a.entries[1].offset));  // directory and entry 1
    f.putWord(8, entryAt);
    f.putEntry(a, 1, entryAt);
    EXPECT_LT(f.allocated(), int64_t(16) << 20) << "the file should stay sparse";
  }
  ScanResults results;
  ScanReport report;
  ScanRecorder recorder;
  ASSERT_TRUE(scanWithTimeout(path, results, report, recorder));
  EXPECT_EQ(report.outcome, c.outcome) << report.message;
  EXPECT_EQ(recorder.listed, (std::vector<int>{1, 2}));
  EXPECT_EQ(results.textTable(1, 1)->escaped(0), "$02low");
  ASSERT_EQ(results.subfileCount(2), 1);
  EXPECT_EQ(results.subfile(2, 1).offset, subfileAt);
  EXPECT_FALSE(results.hasTextTable(2, 1));
  const int32_t preambleEnd = wrappingAdd(subfileAt, kPreambleExtended);
  if (c.outcome == ScanOutcome::kSearchReadFailed) {
    EXPECT_LT(preambleEnd, 0);
    EXPECT_NE(report.message.find(std::to_string(preambleEnd)), std::string::npos)
        << report.message;
  } else {
    EXPECT_GT(preambleEnd, 0);
    const SubfileReason why = results.noTableReason(2, 1);
    EXPECT_EQ(why.check, c.why);
    EXPECT_EQ(why.position, preambleEnd);
    EXPECT_LT(why.limit, 0);  // the subfile's end, wrapped
  }
}

INSTANTIATE_TEST_SUITE_P(
    LargeSparseArchive, SubfileNearTwoGiBTest,
    ::testing::Values(NearLimitCase{"PreambleEndsAtTwoGiB", 48, ScanOutcome::kSearchReadFailed,
                                    SubfileCheck::kNotSearched},
                      NearLimitCase{"PreambleEndsFourBytesBelow", 52, ScanOutcome::kComplete,
                                    SubfileCheck::kChunkPastBound}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wad
