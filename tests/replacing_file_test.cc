// The file written whole or not at all: a new file's mode follows the umask,
// every byte is synced before the rename, and a failure on the way is
// reported with the file's name while nothing is left behind.
//
// fsync and rename are this program's own (they win over the C library's for
// the code linked in), so that a test can see their order and make them fail.
#include "replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "temp_files.h"

namespace {

struct Calls {
  std::set<ino_t> synced;        // inodes of the files synced so far
  std::vector<std::string> log;  // "sync", "rename unsynced", "rename synced"
  int failSync = 0;              // errno to fail fsync with
  int failRename = 0;
};
Calls calls;

}  // namespace

extern "C" int fsync(int fd) {
  calls.log.push_back("sync");
  if (calls.failSync) {
    errno = calls.failSync;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) calls.synced.insert(st.st_ino);
  return int(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept {
  struct stat st {};
  const bool synced = ::stat(from, &st) == 0 && calls.synced.count(st.st_ino) > 0;
  calls.log.push_back(synced ? "rename synced" : "rename unsynced");
  if (calls.failRename) {
    errno = calls.failRename;
    return -1;
  }
  return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace wad {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { calls = {}; }
  void TearDown() override { calls = {}; }

  // Writes `text` through a ReplacingFile and commits it.
  bool write(const std::string& path, const char* text, std::string* error = nullptr) {
    exporting::ReplacingFile file(path);
    if (!file.isOpen()) {
      if (error) *error = file.error();
      return false;
    }
    std::fputs(text, file.file());
    const bool committed = file.commit();
    if (error) *error = file.error();
    return committed;
  }

  testing::TempDir dir_;
};

TEST_F(ReplacingFileTest, NewFileModeFollowsTheUmask) {
  for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(027), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const std::string path = dir_.file("new-" + std::to_string(mask));
    const mode_t old = ::umask(mask);
    const bool written = write(path, "texts");
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(path), 0666 & ~mask);
  }
}

TEST_F(ReplacingFileTest, ReplacedFileKeepsItsModeWhateverTheUmask) {
  const std::string path = dir_.file("out.po");
  ASSERT_TRUE(testing::writeFile(path, {'o', 'l', 'd'}));
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  const mode_t old = ::umask(077);
  const bool written = write(path, "new");
  ::umask(old);
  ASSERT_TRUE(written);
  EXPECT_EQ(modeOf(path), 0604u);
  EXPECT_EQ(testing::readFile(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

TEST_F(ReplacingFileTest, EveryByteIsSyncedBeforeTheRename) {
  const std::string path = dir_.file("out.po");
  ASSERT_TRUE(write(path, "texts"));
  EXPECT_EQ(calls.log, (std::vector<std::string>{"sync", "rename synced"}));
}

TEST_F(ReplacingFileTest, WhatCannotBeReplacedIsNeitherSyncedNorRenamedOver) {
  ASSERT_TRUE(write("/dev/null", "texts"));
  EXPECT_EQ(calls.log, std::vector<std::string>{});
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A failure on the way: the caller hears why, the old file is as it was and
// no temporary file remains.
struct FailureCase {
  const char* name;
  int failSync = 0;
  int failRename = 0;
  bool failWrite = false;  // a write to the stream fails before commit()
  const char* reason;
};

class ReplacingFileFailure : public ReplacingFileTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplacingFileFailure, IsReportedAndLeavesNothingBehind) {
  const FailureCase& c = GetParam();
  const std::string path = dir_.file("out.po");
  ASSERT_TRUE(testing::writeFile(path, {'o', 'l', 'd'}));
  calls.failSync = c.failSync;
  calls.failRename = c.failRename;
  {
    exporting::ReplacingFile file(path);
    ASSERT_TRUE(file.isOpen()) << file.error();
    std::fputs("new", file.file());
    if (c.failWrite) {
      // A read from a write-only stream sets its error flag, as a failed
      // write does.
      std::fgetc(file.file());
      ASSERT_TRUE(std::ferror(file.file()));
    }
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), "cannot write " + path + ": " + c.reason);
  }
  EXPECT_EQ(testing::readFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"out.po"});
}

INSTANTIATE_TEST_SUITE_P(
    OnTheWay, ReplacingFileFailure,
    ::testing::Values(FailureCase{"Write", 0, 0, true, "Input/output error"},
                      FailureCase{"Sync", EIO, 0, false, "Input/output error"},
                      FailureCase{"SyncNoSpace", ENOSPC, 0, false, "No space left on device"},
                      FailureCase{"Rename", 0, EXDEV, false, "Invalid cross-device link"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace wad
