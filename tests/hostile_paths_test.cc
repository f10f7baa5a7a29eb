// Paths a user can hand the tool, through the library and through the dumper:
// only a regular file is an archive, nothing blocks, a file the user may not
// read is refused, odd names work, and nothing is ever written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "memory_source.h"
#include "run_program.h"
#include "scan_recorder.h"
#include "temp_files.h"
#include "timed_scan.h"
#include "wad_scanner.h"

namespace wad {
namespace {

namespace fs = std::filesystem;
using build::Archive;
using testing::othersCanEnter;
using testing::ProgramResult;
using testing::runProgram;
using testing::ScanRecorder;
using testing::scanWithTimeout;
using testing::TempDir;

// Limit handed to each run of the dumper in this file, so a run that hangs on a path such as a
// FIFO ends as a failed check instead of stalling the suite.
constexpr int kTimeoutSeconds = 20;

// Only the texts are set; every other field of the plan keeps its default. The list is taken by
// value and moved on, so callers can pass a braced list without a second copy.
build::SubfilePlan textsSubfile(std::vector<std::string> texts) {
  build::SubfilePlan s;
  s.texts = std::move(texts);
  return s;
}

// Entry 1: two subfiles, the second without a text table; entry 3: plain layout.
Archive smallArchive() {
  build::SubfilePlan noTable;
  noTable.rawContent.assign(512, 0);  // first chunk length 0
  // The third literal is split in two because a, b and c are hex digits: written in one piece, the
  // escape would swallow them. H and Z are not hex digits, so the other texts need no split. Tests
  // below rely on entry 1 and entry 3 being listed, in that order, and on subfile 1 of entry 1
  // holding two texts.
  return build::buildArchive({{1, true, {textsSubfile({"\x03Hi$\n", "\x02Zz"}), noTable}},
                              {3,
                               false,
                               {textsSubfile({"\x01"
                                              "abc"})}}});
}

// The program path goes in as argv[0] and args follow in order, so args holds only options and the
// archive path.
ProgramResult dump(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WADTEXTS_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, kTimeoutSeconds);
}

// ---------------------------------------------------------------------------
// Anything but a regular file: "Can`t open WAD", at once, results untouched.

struct NotAnArchiveCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and use only
  // letters and digits, as GoogleTest demands.
  const char* name;
  // Makes the path inside dir.
  std::function<std::string(const TempDir& dir)> make;
  // The system's reason the dumper gives after "Can`t open WAD".
  const char* reason;
};

class NotAnArchive : public ::testing::TestWithParam<NotAnArchiveCase> {};

// Fills the results from a good archive first, then tries the bad path twice: in the library,
// where the old results can be checked, and in the dumper, where exit code and both output streams
// can.
TEST_P(NotAnArchive, CannotBeOpenedAndLeavesTheResultsAlone) {
  TempDir dir;
  const std::string path = GetParam().make(dir);

  // Results of an earlier scan, which a failed open must leave as they are.
  ScanResults results;
  // The earlier scan reads from memory, so it needs no file in dir and cannot disturb the path
  // under test.
  WadScanner first;
  ASSERT_EQ(
      first.scan(std::make_unique<testing::MemorySource>(smallArchive().bytes), results).outcome,
      ScanOutcome::kComplete);
  ASSERT_EQ(results.listedCount(), 2);

  ScanReport report;
  ScanRecorder recorder;
  // This has to be an assertion: after a timeout the checks on the report below would mean
  // nothing.
  ASSERT_TRUE(scanWithTimeout(path, results, report, recorder)) << "the scan blocked on " << path;
  EXPECT_EQ(report.outcome, ScanOutcome::kOpenFailed);
  EXPECT_EQ(report.message, "Can`t open WAD");
  // The recorder must hear of no opening at all. A short regular file differs here: it counts one
  // opening and fails later, at the header.
  EXPECT_EQ(recorder.opened, 0);
  EXPECT_EQ(results.listedCount(), 2);
  // The count of listed entries could survive while their texts were lost, so a table from the
  // first scan is looked at too.
  EXPECT_EQ(results.textTable(1, 1)->size(), 2u);

  const ProgramResult r = dump({"--json", path});
  EXPECT_EQ(r.exitCode, 1) << "-1 means it was killed after " << kTimeoutSeconds << " s";
  // The system's reason goes to standard error only; the JSON outcome on standard output carries
  // the bare message.
  EXPECT_EQ(r.err, "wadtexts: " + path + ": Can`t open WAD (" + GetParam().reason + ")\n");
  EXPECT_EQ(r.out, R"({"type":"outcome","outcome":"open-failed","message":"Can`t open WAD"})"
                   "\n");
}

// Nothing ever opens the FIFO for writing, so a plain blocking open for reading would wait
// forever. It aborts on failure because GoogleTest's fatal assertions cannot be used in a function
// that returns a value.
std::string makeFifo(const TempDir& dir) {
  const std::string path = dir.file("fifo.wad");
  if (mkfifo(path.c_str(), 0600) != 0) std::abort();
  return path;
}

// The file name is fixed, so one directory holds one such archive.
std::string makeArchiveFile(const TempDir& dir) {
  const std::string path = dir.file("real.wad");
  smallArchive().writeTo(path);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    HostilePaths, NotAnArchive,
    ::testing::Values(
        NotAnArchiveCase{"MissingFile", [](const TempDir& d) { return d.file("missing.wad"); },
                         "No such file or directory"},
        NotAnArchiveCase{"MissingDirectory",
                         [](const TempDir& d) { return d.file("no/such/dir/a.wad"); },
                         "No such file or directory"},
        NotAnArchiveCase{"EmptyPath", [](const TempDir&) { return std::string(); },
                         "No such file or directory"},
        NotAnArchiveCase{"Directory", [](const TempDir& d) { return d.path().string(); },
                         "Is a directory"},
        NotAnArchiveCase{"Fifo", makeFifo, "not a regular file"},
        // Reads from it would never end.
        NotAnArchiveCase{"DevZero", [](const TempDir&) { return std::string("/dev/zero"); },
                         "not a regular file"},
        NotAnArchiveCase{"DevNull", [](const TempDir&) { return std::string("/dev/null"); },
                         "not a regular file"},
        NotAnArchiveCase{"LinkToDirectory",
                         [](const TempDir& d) {
                           const std::string link = d.file("dir-link.wad");
                           // The link sits inside the directory it points to. That loop does no
                           // harm, since the path is only opened and never walked.
                           fs::create_directory_symlink(d.path(), link);
                           return link;
                         },
                         "Is a directory"},
        NotAnArchiveCase{"LinkToFifo",
                         [](const TempDir& d) {
                           const std::string link = d.file("fifo-link.wad");
                           // The FIFO is made while the arguments are evaluated, so it exists
                           // before the link. The expected reason is that of the target: a check
                           // that looked at the link itself would not see a FIFO.
                           fs::create_symlink(makeFifo(d), link);
                           return link;
                         },
                         "not a regular file"},
        NotAnArchiveCase{"DanglingLink",
                         [](const TempDir& d) {
                           const std::string link = d.file("dangling.wad");
                           // Creating a symbolic link does not require its target, so this
                           // succeeds; following it fails just as for a missing file.
                           fs::create_symlink(d.file("gone.wad"), link);
                           return link;
                         },
                         "No such file or directory"},
        // A regular file named as if it were a directory.
        NotAnArchiveCase{"FileWithTrailingSlash",
                         [](const TempDir& d) { return makeArchiveFile(d) + "/"; },
                         "Not a directory"}),
    [](const ::testing::TestParamInfo<NotAnArchiveCase>& info) { return info.param.name; });

// 0 when the library and the dumper (the program at `dumper`) both refuse path
// with "Can`t open WAD"; otherwise the number of the check that failed.
int unreadableFileIsRefused(const std::string& path, const std::string& dumper) {
  // Results come back as numbers because this also runs in a forked child, where a failed
  // GoogleTest expectation would not reach the parent. The numbers must fit an exit status and
  // stay clear of the child's own codes, which start at 100.
  ScanResults results;
  ScanReport report;
  ScanRecorder recorder;
  if (!scanWithTimeout(path, results, report, recorder)) return 1;
  if (report.outcome != ScanOutcome::kOpenFailed) return 2;
  if (report.message != "Can`t open WAD") return 3;
  const ProgramResult r = runProgram({dumper, path}, kTimeoutSeconds);
  if (r.exitCode != 1) return 4;
  if (r.err != "wadtexts: " + path + ": Can`t open WAD (Permission denied)\n") return 5;
  return 0;
}

// An ordinary user can run the check in this process. Root has to give up its rights first, which
// cannot be undone, so that branch forks and reads the answer from the child's exit status.
TEST(HostilePaths, FileWithoutReadPermissionCannotBeOpened) {
  if (geteuid() != 0) {
    TempDir dir;
    const std::string path = makeArchiveFile(dir);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Mode 000 does not stop a process with the right capability, so a trial open decides whether
    // the check can mean anything here.
    const int probe = ::open(path.c_str(), O_RDONLY);
    if (probe >= 0) {
      ::close(probe);
      GTEST_SKIP() << "this user can read a file with mode 000 (it holds CAP_DAC_OVERRIDE)";
    }
    EXPECT_EQ(unreadableFileIsRefused(path, WADTEXTS_BIN), 0);
    return;
  }
  // Root reads any file, so the check runs as the unprivileged user "nobody".
  // The build may sit in a folder nobody cannot enter (a private home or a
  // mode-700 temporary directory), and so may $TMPDIR: the archive and a copy
  // of the dumper go into a fresh directory that nobody can reach.
  fs::path parent = fs::temp_directory_path();
  if (!othersCanEnter(parent)) parent = "/tmp";
  if (!othersCanEnter(parent))
    GTEST_SKIP() << "no temporary directory that user nobody can enter ($TMPDIR and /tmp)";
  TempDir dir(parent);
  // Mode 0755 lets the other user enter the directory and reach both files, but not change them.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string path = makeArchiveFile(dir);
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const std::string dumper = dir.file("wadtexts");
  fs::copy_file(WADTEXTS_BIN, dumper);
  // Set explicitly so that the copy can be run by others whatever mode the built program has.
  fs::permissions(dumper, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

  constexpr int kCannotDrop = 100, kStillReadable = 101, kCannotRunDumper = 102;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: changing groups needs root's rights, and setuid gives them up, so it
    // comes last.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotDrop);
    const int probe = ::open(path.c_str(), O_RDONLY);
    if (probe >= 0) _exit(kStillReadable);
    if (access(dumper.c_str(), X_OK) != 0) _exit(kCannotRunDumper);
    // Leaving through _exit skips the destructors and exit handlers inherited from the parent; the
    // child must not remove the temporary directory or carry on with the test run.
    _exit(unreadableFileIsRefused(path, dumper));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so the codes below are read only after a normal
  // exit.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotDrop)
    GTEST_SKIP() << "running as root without the right to become user nobody (setuid failed)";
  if (WEXITSTATUS(status) == kStillReadable)
    GTEST_SKIP() << "user nobody can still read a file with mode 000 on this machine";
  // Code 102 fails both this check and the next; this one says why in words. A 5 from the next
  // would mean the dumper's error text differed.
  EXPECT_NE(WEXITSTATUS(status), kCannotRunDumper) << "user nobody cannot run " << dumper;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed, as user nobody";
}

TEST(HostilePaths, LinkToARegularFileIsScanned) {
  TempDir dir;
  const std::string link = dir.file("link.wad");
  fs::create_symlink(makeArchiveFile(dir), link);
  ScanResults results;
  ScanReport report;
  ScanRecorder recorder;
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
  ScanRecorder recorder;
  ASSERT_TRUE(scanWithTimeout(odd, results, report, recorder));
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete);
  EXPECT_EQ(recorder.listed, (std::vector<int>{1, 3}));
  // The text is the bytes 03, H, i, $, 0A. Bytes that are not printable appear as $ and two hex
  // digits, and so does the dollar sign itself, as $24, so it cannot be mistaken for the start of
  // an escape.
  EXPECT_EQ(results.textTable(1, 1)->escaped(0), "$03Hi$24$0A");

  const ProgramResult expected = dump({"--json", plain});
  const ProgramResult r = dump({"--json", odd});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Comparing the whole output works because the plain and the odd file hold the same bytes, and
  // it also shows that the path does not appear in the JSON.
  EXPECT_EQ(r.out, expected.out);
}

TEST(HostilePaths, FilesShorterThanTheDirectoryGiveHeaderReadError) {
  TempDir dir;
  // An empty file, a single byte, and one byte less than a full directory; the 2048-byte file
  // after the loop is the other side of that boundary.
  for (size_t size : {size_t(0), size_t(1), size_t(2047)}) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("short-" + std::to_string(size) + ".wad");
    ASSERT_TRUE(testing::writeFile(path, std::vector<uint8_t>(size, 0xFF)));
    ScanResults results;
    ScanReport report;
    ScanRecorder recorder;
    ASSERT_TRUE(scanWithTimeout(path, results, report, recorder));
    EXPECT_EQ(report.outcome, ScanOutcome::kHeaderReadFailed);
    EXPECT_EQ(report.message, "Header read error!");
    EXPECT_EQ(recorder.opened, 1);
    EXPECT_EQ(results.acceptedCount(), 0);

    const ProgramResult r = dump({"--json", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "wadtexts: " + path + ": Header read error! (does not look like a WAD " +
                         "archive: it holds " + std::to_string(size) +
                         " bytes, fewer than the 2048 of a directory)\n");
  }
  // A directory of 2048 zero bytes and nothing else is a complete, empty archive.
  const std::string path = dir.file("directory-only.wad");
  ASSERT_TRUE(testing::writeFile(path, std::vector<uint8_t>(2048, 0)));
  const ProgramResult r = dump({"--json", path});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "{\"type\":\"outcome\",\"outcome\":\"complete\"}\n");
}

TEST(HostilePaths, ScanningNeverWritesTheArchiveOrLeavesFilesBehind) {
  TempDir dir;
  const std::string path = makeArchiveFile(dir);
  // Done before the first stat, because chmod itself moves the change time. Read-only mode alone
  // proves little when the tests run as root, hence the comparison afterwards.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::vector<uint8_t> bytes = testing::readFile(path);

  ScanResults results;
  ScanReport report;
  ScanRecorder recorder;
  ASSERT_TRUE(scanWithTimeout(path, results, report, recorder));
  EXPECT_EQ(report.outcome, ScanOutcome::kComplete);
  // One run for each way of printing, with the path always last.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {path}, {"--json", path}, {"--body", path}, {"--summary", path}}) {
    EXPECT_EQ(dump(args).exitCode, 0) << args.front();
  }

  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // Programs cannot set the change time directly, so it can betray a write whose modification time
  // was put back. Access time is not compared, since mere reading may move it.
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // Compared inside EXPECT_TRUE so that a failure does not print the contents of both vectors.
  EXPECT_TRUE(testing::readFile(path) == bytes);
  // The iterator leaves out the dot entries, so a count of one means the archive alone is there,
  // with no temporary or side file next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace wad
