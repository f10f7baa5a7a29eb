// Paths and files a user can hand the tool, through the library and through the
// dumper: only a regular file is an archive, nothing blocks, nothing is ever
// written, a file that changes while it is scanned ends the scan cleanly, and
// offsets near the 2 GiB limit of the archive's 32-bit numbers work as they wrap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "archive_source.h"
#include "little_endian.h"
#include "run_program.h"
#include "wad_scanner.h"

namespace wad {
namespace {

namespace fs = std::filesystem;
using build::Archive;
using testing::ProgramResult;
using testing::runProgram;

constexpr int kTimeoutSeconds = 20;

// A fresh directory under the temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "wadtexts-hostile-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

build::SubfileSpec textsSubfile(std::vector<std::string> texts) {
  build::SubfileSpec s;
  s.texts = std::move(texts);
  return s;
}

// Entry 1: two subfiles, the second without a text table; entry 3: plain layout.
Archive smallArchive() {
  build::SubfileSpec noTable;
  noTable.rawContent.assign(512, 0);  // first chunk length 0
  return build::buildArchive({{1, true, {textsSubfile({"\x03Hi$\n", "\x02Zz"}), noTable}},
                              {3,
                               false,
                               {textsSubfile({"\x01"
                                              "abc"})}}});
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(out) << path;
}

ProgramResult dump(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WADTEXTS_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, kTimeoutSeconds);
}

std::string lastLine(std::string out) {
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') + 1);  // npos + 1 == 0
}

struct Recorder : ScanObserver {
  int opened = 0;
  std::vector<int> listed;
  void fileOpened() override { ++opened; }
  void entryListed(int entryNumber) override { listed.push_back(entryNumber); }
};

// Runs a scan of path on another thread and gives up on it after the timeout:
// a scan that blocks fails the test instead of hanging the suite. A FIFO that
// blocked the scan is then opened for writing, which releases it.
bool scanWithTimeout(const std::string& path, ScanResults& results, ScanReport& report,
                     Recorder& recorder) {
  WadScanner scanner;
  auto done =
      std::async(std::launch::async, [&] { return scanner.scan(path, results, &recorder); });
  if (done.wait_for(std::chrono::seconds(kTimeoutSeconds)) != std::future_status::ready) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.wait();
    return false;
  }
  report = done.get();
  return true;
}

// ---------------------------------------------------------------------------
// Anything but a regular file: "Can`t open WAD", at once, results untouched.

struct NotAnArchiveCase {
  const char* name;
  // Makes the path inside dir.
  std::function<std::string(const TempDir& dir)> make;
};

class NotAnArchive : public ::testing::TestWithParam<NotAnArchiveCase> {};

TEST_P(NotAnArchive, CannotBeOpenedAndLeavesTheResultsAlone) {
  TempDir dir;
  const std::string path = GetParam().make(dir);

  // Results of an earlier scan, which a failed open must leave as they are.
  ScanResults results;
  WadScanner first;
  ASSERT_EQ(first.scan(std::make_unique<MemorySource>(smallArchive().bytes), results).outcome,
            ScanOutcome::kComplete);
  ASSERT_EQ(results.listedCount(), 2);

  ScanReport report;
  Recorder recorder;
  ASSERT_TRUE(scanWithTimeout(path, results, report, recorder)) << "the scan blocked on " << path;
  EXPECT_EQ(report.outcome, ScanOutcome::kOpenFailed);
  EXPECT_EQ(report.message, "Can`t open WAD");
  EXPECT_EQ(recorder.opened, 0);
  EXPECT_EQ(results.listedCount(), 2);
  EXPECT_EQ(results.textTable(1, 1)->size(), 2u);

  const ProgramResult r = dump({"--json", path});
  EXPECT_EQ(r.exitCode, 1) << "-1 means it was killed after " << kTimeoutSeconds << " s";
  EXPECT_EQ(r.err, "Can`t open WAD\n");
  EXPECT_EQ(r.out, R"({"type":"outcome","outcome":"open-failed","message":"Can`t open WAD"})"
                   "\n");
}

std::string makeFifo(const TempDir& dir) {
  const std::string path = dir.file("fifo.wad");
  if (mkfifo(path.c_str(), 0600) != 0) std::abort();
  return path;
}

std::string makeArchiveFile(const TempDir& dir) {
  const std::string path = dir.file("real.wad");
  smallArchive().writeTo(path);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    HostilePaths, NotAnArchive,
    ::testing::Values(
        NotAnArchiveCase{"MissingFile", [](const TempDir& d) { return d.file("missing.wad"); }},
        NotAnArchiveCase{"MissingDirectory",
                         [](const TempDir& d) { return d.file("no/such/dir/a.wad"); }},
        NotAnArchiveCase{"EmptyPath", [](const TempDir&) { return std::string(); }},
        NotAnArchiveCase{"Directory", [](const TempDir& d) { return d.path().string(); }},
        NotAnArchiveCase{"Fifo", makeFifo},
        // Reads from it would never end.
        NotAnArchiveCase{"DevZero", [](const TempDir&) { return std::string("/dev/zero"); }},
        NotAnArchiveCase{"DevNull", [](const TempDir&) { return std::string("/dev/null"); }},
        NotAnArchiveCase{"LinkToDirectory",
                         [](const TempDir& d) {
                           const std::string link = d.file("dir-link.wad");
                           fs::create_directory_symlink(d.path(), link);
                           return link;
                         }},
        NotAnArchiveCase{"LinkToFifo",
                         [](const TempDir& d) {
                           const std::string link = d.file("fifo-link.wad");
                           fs::create_symlink(makeFifo(d), link);
                           return link;
                         }},
        NotAnArchiveCase{"DanglingLink",
                         [](const TempDir& d) {
                           const std::string link = d.file("dangling.wad");
                           fs::create_symlink(d.file("gone.wad"), link);
                           return link;
                         }},
        // A regular file named as if it were a directory.
        NotAnArchiveCase{"FileWithTrailingSlash",
                         [](const TempDir& d) { return makeArchiveFile(d) + "/"; }}),
    [](const ::testing::TestParamInfo<NotAnArchiveCase>& info) { return info.param.name; });

// 0 when the library and the dumper both refuse path with "Can`t open WAD";
// otherwise the number of the check that failed.
int unreadableFileIsRefused(const std::string& path) {
  ScanResults results;
  ScanReport report;
  Recorder recorder;
  if (!scanWithTimeout(path, results, report, recorder)) return 1;
  if (report.outcome != ScanOutcome::kOpenFailed) return 2;
  if (report.message != "Can`t open WAD") return 3;
  const ProgramResult r = dump({path});
  if (r.exitCode != 1) return 4;
  if (r.err != "Can`t open WAD\n") return 5;
  return 0;
}

TEST(HostilePaths, FileWithoutReadPermissionCannotBeOpened) {
  TempDir dir;
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string path = makeArchiveFile(dir);
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  constexpr int kCannotDrop = 100, kStillReadable = 101;
  if (geteuid() != 0) {
    const int probe = ::open(path.c_str(), O_RDONLY);
    if (probe >= 0) {
      ::close(probe);
      GTEST_SKIP() << "this user can read a file with mode 000";
    }
    EXPECT_EQ(unreadableFileIsRefused(path), 0);
    return;
  }
  // Root reads any file: try as the unprivileged user "nobody" instead.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotDrop);
    const int probe = ::open(path.c_str(), O_RDONLY);
    if (probe >= 0) _exit(kStillReadable);
    _exit(unreadableFileIsRefused(path));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotDrop || WEXITSTATUS(status) == kStillReadable)
    GTEST_SKIP() << "running as root and cannot test as an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed, as user nobody";
}

TEST(HostilePaths, LinkToARegularFileIsScanned) {
  TempDir dir;
  const std::string link = dir.file("link.wad");
  fs::create_symlink(makeArchiveFile(dir), link);
  ScanResults results;
  ScanReport report;
  Recorder recorder;
  ASSERT_TRUE(scanWithTimeout(link, results, report, recorder));
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(recorder.listed, (std::vector<int>{1, 3}));
}

TEST(HostilePaths, NonAsciiPathWithSpacesScansLikeAnyOther) {
  TempDir dir;
  const std::string plain = makeArchiveFile(dir);
  fs::create_directory(dir.path() / "каталог с пробелами");
  const std::string odd = dir.file("каталог с пробелами/Архив №1 – ü é.wad");
  fs::copy_file(plain, odd);

  ScanResults results;
  ScanReport report;
  Recorder recorder;
  ASSERT_TRUE(scanWithTimeout(odd, results, report, recorder));
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(recorder.listed, (std::vector<int>{1, 3}));
  EXPECT_EQ(results.textTable(1, 1)->escaped(0), "$03Hi$24$0A");

  const ProgramResult expected = dump({"--json", plain});
  const ProgramResult r = dump({"--json", odd});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected.out);
}

TEST(HostilePaths, FilesShorterThanTheDirectoryGiveHeaderReadError) {
  TempDir dir;
  for (size_t size : {size_t(0), size_t(1), size_t(2047)}) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("short-" + std::to_string(size) + ".wad");
    writeFile(path, std::vector<uint8_t>(size, 0xFF));
    ScanResults results;
    ScanReport report;
    Recorder recorder;
    ASSERT_TRUE(scanWithTimeout(path, results, report, recorder));
    EXPECT_EQ(report.outcome, ScanOutcome::kHeaderReadFailed);
    EXPECT_EQ(report.message, "Header read error!");
    EXPECT_EQ(recorder.opened, 1);
    EXPECT_EQ(results.acceptedCount(), 0);

    const ProgramResult r = dump({"--json", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Header read error!\n");
  }
  // A directory of 2048 zero bytes and nothing else is a complete, empty archive.
  const std::string path = dir.file("directory-only.wad");
  writeFile(path, std::vector<uint8_t>(2048, 0));
  const ProgramResult r = dump({"--json", path});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "{\"type\":\"outcome\",\"outcome\":\"complete\"}\n");
}

TEST(HostilePaths, ScanningNeverWritesTheArchiveOrLeavesFilesBehind) {
  TempDir dir;
  const std::string path = makeArchiveFile(dir);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::vector<uint8_t> bytes = readAll(path);

  ScanResults results;
  ScanReport report;
  Recorder recorder;
  ASSERT_TRUE(scanWithTimeout(path, results, report, recorder));
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {path}, {"--json", path}, {"--body", path}, {"--summary", path}}) {
    EXPECT_EQ(dump(args).exitCode, 0) << args.front();
  }

  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_TRUE(readAll(path) == bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------------------
// A file that another program changes while it is scanned.

// Checks what any scan must leave, whatever happened to the file meanwhile.
void expectWellFormed(const ScanResults& results, const ScanReport& report) {
  EXPECT_NE(report.outcome, ScanOutcome::kOpenFailed);
  if (report.outcome == ScanOutcome::kComplete) {
    EXPECT_EQ(results.listedCount(), results.acceptedCount());
  }
  if (report.outcome == ScanOutcome::kValidationReadFailed) {
    EXPECT_EQ(results.listedCount(), 0);
  }
  if (report.outcome == ScanOutcome::kSearchReadFailed) {
    EXPECT_NE(report.message.find("read error"), std::string::npos) << report.message;
  }
  for (int row = 0; row < results.listedCount(); ++row) {
    const int e = results.listedEntryAt(row);
    EXPECT_EQ(e, results.acceptedEntryAt(row));
    ASSERT_LE(results.subfileCount(e), 5);
    for (int n = 1; n <= results.subfileCount(e); ++n) {
      const SharedTextTable table = results.textTable(e, n);
      for (size_t i = 0; i < table->size(); ++i) {
        ASSERT_LE(table->text(i).size(), kMaxTextBytes);
        for (char c : table->escaped(i)) ASSERT_TRUE(c >= 0x20 && c <= 0x7E);
      }
    }
  }
}

// The texts found are in the original bytes: a shorter file gives fewer bytes,
// never other ones.
void expectTextsFrom(const ScanResults& results, const std::vector<uint8_t>& original) {
  for (int row = 0; row < results.listedCount(); ++row) {
    const int e = results.listedEntryAt(row);
    for (int n = 1; n <= results.subfileCount(e); ++n) {
      const Subfile s = results.subfile(e, n);
      const SharedTextTable table = results.textTable(e, n);
      for (size_t i = 0; i < table->size(); ++i) {
        const int64_t at = int64_t(s.offset) + table->record(i).textOffset;
        const Bytes text = table->text(i);
        ASSERT_LE(at + int64_t(text.size()), int64_t(original.size()));
        for (size_t j = 0; j < text.size(); ++j)
          ASSERT_TRUE(text[j] == original[size_t(at) + j] || text[j] == 0);
      }
    }
  }
}

// The file as another program changes it: before the Nth read it is cut to
// `cutTo` bytes, or (with `replacement`) rewritten with other contents.
class ChangedAtRead final : public ArchiveSource {
 public:
  // `reads`, when given, counts the reads; it must outlive the source.
  ChangedAtRead(const std::vector<uint8_t>& bytes, size_t atRead, size_t cutTo,
                const std::vector<uint8_t>* replacement = nullptr, size_t* reads = nullptr)
      : before_(bytes),
        after_(replacement ? *replacement : bytes),
        atRead_(atRead),
        reads_(reads ? reads : &ownReads_) {
    if (!replacement) after_.truncateTo(cutTo);
  }
  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override {
    return (++*reads_ >= atRead_ ? after_ : before_).readAt(pos, n, dst);
  }

 private:
  MemorySource before_, after_;
  size_t atRead_;
  size_t ownReads_ = 0;
  size_t* reads_;
};

std::vector<uint8_t> threeEntryArchive() {
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("\x02#" + std::to_string(i) + " text");
  return build::buildArchive({{1,
                               true,
                               {textsSubfile(many), textsSubfile({"\x01"
                                                                  "ab"})}},
                              {2, false, {textsSubfile(many)}},
                              {5, true, {textsSubfile({"\x03xyz"}), textsSubfile(many)}}})
      .bytes;
}

TEST(ChangingArchive, CutBeforeAnyReadEndsCleanly) {
  const std::vector<uint8_t> bytes = threeEntryArchive();
  // The reads of a whole scan, counted by a source that outlives nothing.
  size_t reads = 0;
  ScanResults results;
  WadScanner scanner;
  ASSERT_EQ(
      scanner.scan(std::make_unique<ChangedAtRead>(bytes, SIZE_MAX, 0, nullptr, &reads), results)
          .outcome,
      ScanOutcome::kComplete);
  ASSERT_GE(reads, 3u);

  const size_t entry2 = size_t(decodeInt32(bytes.data() + 8));
  const std::vector<size_t> cuts = {0,
                                    100,
                                    2047,
                                    2048,
                                    entry2 + 50,
                                    entry2 + 530000,
                                    bytes.size() / 2,
                                    bytes.size() - 600,
                                    bytes.size() - 1};
  std::vector<int> outcomes(6, 0);
  for (size_t atRead = 1; atRead <= reads + 1; ++atRead) {
    for (size_t cut : cuts) {
      SCOPED_TRACE("cut to " + std::to_string(cut) + " before read " + std::to_string(atRead));
      ScanResults r;
      const ScanReport report =
          scanner.scan(std::make_unique<ChangedAtRead>(bytes, atRead, cut), r);
      expectWellFormed(r, report);
      expectTextsFrom(r, bytes);
      ++outcomes[size_t(report.outcome)];
    }
  }
  // Every way out was taken somewhere in the table.
  EXPECT_GT(outcomes[size_t(ScanOutcome::kComplete)], 0);
  EXPECT_GT(outcomes[size_t(ScanOutcome::kHeaderReadFailed)], 0);
  EXPECT_GT(outcomes[size_t(ScanOutcome::kValidationReadFailed)], 0);
  EXPECT_GT(outcomes[size_t(ScanOutcome::kSearchReadFailed)], 0);
}

TEST(ChangingArchive, RewrittenBeforeAnyReadEndsCleanly) {
  const std::vector<uint8_t> bytes = threeEntryArchive();
  // Other contents: the same entries in other rows, and garbage.
  std::vector<uint8_t> moved = bytes;
  std::rotate(moved.begin() + 2048, moved.begin() + 2048 + 4, moved.end());
  std::vector<uint8_t> noise(bytes.size());
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
  std::vector<uint8_t> longer = bytes;
  longer.resize(bytes.size() * 2, 0x41);

  WadScanner scanner;
  for (const std::vector<uint8_t>* other : {&moved, &noise, &longer}) {
    for (size_t atRead = 1; atRead <= 24; ++atRead) {
      SCOPED_TRACE("rewritten before read " + std::to_string(atRead));
      ScanResults r;
      const ScanReport report =
          scanner.scan(std::make_unique<ChangedAtRead>(bytes, atRead, 0, other), r);
      expectWellFormed(r, report);
    }
  }
}

TEST(ChangingArchive, FileCutAndRewrittenByAnotherThreadWhileScanned) {
  TempDir dir;
  const std::string path = dir.file("changing.wad");
  const std::vector<uint8_t> bytes = threeEntryArchive();
  writeFile(path, bytes);

  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    uint32_t state = 12345;
    while (!stop) {
      state = state * 1103515245u + 12345u;
      const off_t size = off_t(state % (bytes.size() + 1));
      if (ftruncate(fd, size) != 0) break;
      // Put back all of the file, or part of it, or leave it cut.
      const size_t back = (state >> 8) % 3 == 0 ? bytes.size() : size_t(size);
      if (pwrite(fd, bytes.data(), back, 0) < 0) break;
      ++changes;
    }
    ::close(fd);
  });

  WadScanner scanner;
  std::vector<int> outcomes(6, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int scans = 0;
  while (std::chrono::steady_clock::now() < until || scans < 20) {
    ScanResults r;
    const ScanReport report = scanner.scan(path, r);
    expectWellFormed(r, report);
    ++outcomes[size_t(report.outcome)];
    ++scans;
  }
  stop = true;
  writer.join();
  EXPECT_GT(changes.load(), 0);
  EXPECT_EQ(outcomes[size_t(ScanOutcome::kOpenFailed)], 0);
  RecordProperty("scans", scans);
}

// ---------------------------------------------------------------------------
// Archives over 2 GiB, kept sparse so that they take almost no disk.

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
  Recorder recorder;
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
  Recorder recorder;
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

}  // namespace
}  // namespace wad
