// A file that another program cuts or rewrites while it is scanned: the scan
// ends cleanly with one of its outcomes, and what it found is in the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "little_endian.h"
#include "memory_source.h"
#include "scan_invariants.h"
#include "scan_recorder.h"
#include "temp_files.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using testing::brokenScanInvariant;
using testing::FileChange;
using testing::MemorySource;
using testing::ScanRecorder;
using testing::TempDir;

// The file as another program changes it: just before the Nth read it is cut
// to `cutTo` bytes, or (with `replacement`) rewritten with other contents.
std::unique_ptr<MemorySource> changedAtRead(const std::vector<uint8_t>& bytes, size_t atRead,
                                            size_t cutTo,
                                            const std::vector<uint8_t>* replacement = nullptr) {
  auto source = std::make_unique<MemorySource>(bytes);
  // The lambda keeps `replacement` as a pointer, so the vector it points to must outlive the
  // returned source. `cutTo` is copied.
  source->changeBeforeRead(atRead, [cutTo, replacement](std::vector<uint8_t>& b) {
    // A replacement wins over `cutTo`. The min stops `resize` from growing a file already shorter
    // than the cut, which would pad it with zeros instead of cutting it.
    if (replacement)
      b = *replacement;
    else
      b.resize(std::min(b.size(), cutTo));
  });
  return source;
}

build::SubfilePlan textsSubfile(std::vector<std::string> texts) {
  build::SubfilePlan s;
  s.texts = std::move(texts);
  return s;
}

// Rows 1, 2 and 5 are used, so the scan also passes empty rows between entries. "\x01" and "ab"
// are separate literals because a hex escape would take the a and b as further digits.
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

// Tries each cut length before each read of a scan, so every step of the scan meets a file that
// has just become shorter.
TEST(ChangingArchive, CutBeforeAnyReadEndsCleanly) {
  const std::vector<uint8_t> bytes = threeEntryArchive();
  // The reads of a whole scan, counted on a source the test keeps.
  const MemorySource unchanged(bytes);
  ScanResults results;
  WadScanner scanner;
  ASSERT_EQ(scanner.scan(std::make_unique<BorrowedSource>(unchanged), results).outcome,
            ScanOutcome::kComplete);
  const size_t reads = unchanged.readCalls();
  ASSERT_GE(reads, 3u);

  // A directory row is 8 bytes, offset then size, so row 2's offset is the word at byte 8.
  const size_t entry2 = size_t(decodeInt32(bytes.data() + 8));
  // 2047 and 2048 lie on either side of the directory's end. Adding 50 to entry 2's offset cuts
  // inside its 96-byte subfile table. The last length loses a single byte.
  const std::vector<size_t> cuts = {0,
                                    100,
                                    2047,
                                    2048,
                                    entry2 + 50,
                                    entry2 + 530000,
                                    bytes.size() / 2,
                                    bytes.size() - 600,
                                    bytes.size() - 1};
  std::map<ScanOutcome, int> outcomes;
  // One step past the last read: a change set for read `reads` + 1 does not happen in a scan that
  // makes `reads` reads, so that row of the table completes.
  for (size_t atRead = 1; atRead <= reads + 1; ++atRead) {
    for (size_t cut : cuts) {
      SCOPED_TRACE("cut to " + std::to_string(cut) + " before read " + std::to_string(atRead));
      ScanResults r;
      ScanRecorder recorder;
      const ScanReport report = scanner.scan(changedAtRead(bytes, atRead, cut), r, &recorder);
      EXPECT_EQ(brokenScanInvariant(r, report, &recorder, bytes, FileChange::kCutOrFailed), "");
      ++outcomes[report.outcome];
    }
  }
  // Every way out was taken somewhere in the table.
  EXPECT_GT(outcomes[ScanOutcome::kComplete], 0);
  // `operator[]` gives 0 for an outcome that was not seen, so a missing one fails here.
  EXPECT_GT(outcomes[ScanOutcome::kHeaderReadFailed], 0);
  EXPECT_GT(outcomes[ScanOutcome::kValidationReadFailed], 0);
  EXPECT_GT(outcomes[ScanOutcome::kSearchReadFailed], 0);
}

TEST(ChangingArchive, RewrittenBeforeAnyReadEndsCleanly) {
  const std::vector<uint8_t> bytes = threeEntryArchive();
  // Other contents: the same entries in other rows, and garbage.
  std::vector<uint8_t> moved = bytes;
  // The 2048-byte directory stays as it is while the contents after it move down by 4: the byte at
  // 2052 lands at 2048, and the first four go to the end.
  std::rotate(moved.begin() + 2048, moved.begin() + 2048 + 4, moved.end());
  std::vector<uint8_t> noise(bytes.size());
  // Noise computed from the index is the same in every run: index 0 gives 0, index 1 gives 187.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
  std::vector<uint8_t> longer = bytes;
  // The old contents stay in front, so this one changes only the file's length and what follows
  // its old end.
  longer.resize(bytes.size() * 2, 0x41);

  WadScanner scanner;
  for (const std::vector<uint8_t>* other : {&moved, &noise, &longer}) {
    for (size_t atRead = 1; atRead <= 24; ++atRead) {
      SCOPED_TRACE("rewritten before read " + std::to_string(atRead));
      ScanResults r;
      ScanRecorder recorder;
      const ScanReport report = scanner.scan(changedAtRead(bytes, atRead, 0, other), r, &recorder);
      EXPECT_EQ(brokenScanInvariant(r, report, &recorder, bytes, FileChange::kRewritten), "");
    }
  }
}

TEST(ChangingArchive, FileCutAndRewrittenByAnotherThreadWhileScanned) {
  TempDir dir;
  const std::string path = dir.file("changing.wad");
  const std::vector<uint8_t> bytes = threeEntryArchive();
  ASSERT_TRUE(testing::writeFile(path, bytes));

  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread writer([&] {
    // Opened without O_TRUNC, so the file is whole until the first change. If opening fails,
    // `changes` stays 0 and the check after the join reports it.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    uint32_t state = 12345;
    while (!stop) {
      // Unsigned arithmetic wraps, so the sizes follow one fixed sequence; only their timing
      // against the scans varies. The first state is 3554416254, and shifted right by 8 it is
      // 13884438, a multiple of three, so the first turn puts back the whole file.
      state = state * 1103515245u + 12345u;
      const off_t size = off_t(state % (bytes.size() + 1));
      // A size beyond the current end fills the gap with zeros until the write below, so a scan
      // can meet changed contents and not just a shorter file. That is why the scans are checked
      // as kRewritten.
      if (ftruncate(fd, size) != 0) break;
      // Put back all of the file, or part of it, or leave it cut.
      const size_t back = (state >> 8) % 3 == 0 ? bytes.size() : size_t(size);
      if (pwrite(fd, bytes.data(), back, 0) < 0) break;
      ++changes;
    }
    ::close(fd);
  });

  WadScanner scanner;
  std::map<ScanOutcome, int> outcomes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int scans = 0;
  // Both limits must be met: a slow machine still makes 20 scans, a fast one goes on for the full
  // time.
  while (std::chrono::steady_clock::now() < until || scans < 20) {
    ScanResults r;
    ScanRecorder recorder;
    const ScanReport report = scanner.scan(path, r, &recorder);
    EXPECT_EQ(brokenScanInvariant(r, report, &recorder, bytes, FileChange::kRewritten), "");
    ++outcomes[report.outcome];
    ++scans;
  }
  // Set before the join, which would otherwise wait on a loop that does not end. Nothing between
  // the thread's start and here may return early, since destroying a joinable thread ends the
  // program.
  stop = true;
  writer.join();
  EXPECT_GT(changes.load(), 0);
  // The writer changes the file in place and does not remove it, so opening must succeed each
  // time.
  EXPECT_EQ(outcomes[ScanOutcome::kOpenFailed], 0);
  RecordProperty("scans", scans);
}

}  // namespace
}  // namespace wad
