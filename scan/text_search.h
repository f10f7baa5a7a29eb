// The search of one subfile for its texts: skip the chunks that open the
// subfile, then test every word of the region after them as a pointer to a
// pointer to a text. See doc/format.md.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "archive_file.h"
#include "archive_format.h"
#include "candidate_sweep.h"
#include "large_memory.h"
#include "scan_progress.h"
#include "scan_reasons.h"
#include "scan_results.h"
#include "text_table.h"

namespace wad {

enum class SearchResult {
  kTextTable,    // the word scan ran to the subfile's end; `table` is set
  kNoTextTable,  // the chunks did not match: not an error
  kReadFailed,   // a read ran past the end of the file; file.error() tells
  kOverBudget,   // the texts would need more memory than the caller allows
  kCancelled,    // the progress said to stop
};

class TextSearch {
 public:
  explicit TextSearch(ArchiveFile& file) : file_(file) {}
  ~TextSearch();
  TextSearch(const TextSearch&) = delete;
  TextSearch& operator=(const TextSearch&) = delete;

  // Searches `subfile`. `budgetBytes` caps the memory the new table may take.
  // Checkpoints `progress` within the subfile's part (bytes into the subfile).
  SearchResult run(const Subfile& subfile, bool extendedLayout, size_t budgetBytes,
                   ScanProgress& progress, SharedTextTable& table);

  // Gives back scratch memory kept from a very large subfile.
  void releaseScratch();

  // A subfile larger than the hold limit, or of at least mapFrom bytes (by
  // default kDefaultMapFrom), is searched in the file's mapping when the source
  // gives one (ArchiveFile::mapping): its words, pointers and texts are in
  // memory, and the texts are copied out into the table. When the file turns
  // out to have been cut under the mapping, the mapping is dropped for the rest
  // of the file and the subfile is searched again without it, as below.
  // Smaller subfiles are held: on the virtual machine measured, a mapping's
  // page tables and TLB misses cost more than reading into the held buffer
  // wherever the page cache held the file in small pages (a 512 MiB archive of
  // small subfiles took 0.3 s mapped against 0.1 s held, a 256 MiB subfile
  // 0.2 s against 0.15 s). From 512 MiB the mapping wins: the held copy's fresh
  // memory costs the kernel 0.3 to 3.5 s per GiB there, run to run, against a
  // steady 1.0 s for a whole scan of a 1 GiB subfile mapped; and it takes no
  // memory beside the page cache. Above the hold limit it gains the most: one
  // pass instead of the windows'.
  static constexpr size_t kDefaultMapFrom = size_t(512) << 20;
  void setMapFrom(size_t bytes) { mapFrom_ = bytes; }
  //
  // Without a mapping, the largest subfile whose bytes the search holds in
  // memory: its words, pointers and texts are then read once, in order, however
  // the pointers jump. A larger subfile is searched in windows of windowBytes(limit) bytes,
  // two held at a time: for each pair (k, j) of windows the region's words are
  // streamed once, and a word that points into window k to a word that points
  // into window j is followed there. The scanner sets the limit to its text
  // memory limit, so that a scan takes at most twice that limit (plus
  // 2 x kHoldMargin): the held bytes of one subfile, or two windows, and the
  // texts.
  void setHoldLimit(size_t bytes) { holdLimit_ = bytes; }
  // The bytes a text or a pointer word can run past the subfile's end.
  static constexpr size_t kHoldMargin = kMaxTextBytes + kWordBytes;
  // Windows are never smaller than this, so that their count stays small.
  static constexpr size_t kMinWindowBytes = size_t(256) << 10;
  static size_t windowBytes(size_t holdLimit) { return std::max(holdLimit / 2, kMinWindowBytes); }

  // The bytes the search of a subfile of `size` bytes takes from the archive's
  // source at most (reads, and views of its mapping when `mapped`), when the
  // file holds `bytesInFile` bytes from the subfile's offset on (counted up to
  // size + m), with b = ArchiveFile::kBlockSize, m = kHoldMargin and
  // W = windowBytes(holdLimit). Without a mapping:
  //   the chunks before the region: 16 words, each in at most 2 blocks    32 b
  //   a held subfile (size <= holdLimit): its bytes once, in order, and a
  //   failed read where they end early                      bytesInFile + 4 b
  //   a subfile in K = max(1, bytesInFile / W rounded up) windows, in parts
  //   of at most bytesInFile + K m + 2 b each: the region streamed once per
  //   pair of windows and once more where the file ends (K^2 + 1 parts, each
  //   with at most one failed read), all K windows held once per first window
  //   of a pair (K parts), the texts copied in file order (1 part)
  //                                (K^2 + K + 3) (bytesInFile + K m + 2 b)
  // So reads follow the subfile's size, never where its pointers lead; K is at
  // most 2^31 / W (4 with the default limit of 1 GiB). This holds while the
  // source fails no read: a run of reads that meets an error is read again
  // block by block up to the error (ArchiveFile::readRun).
  // With a mapping, a subfile takes the chunks' reads, its bytes once viewed in
  // the mapping and at most once read where the system did not have them in
  // memory, and reads where the mapping ends early: 32 b + 2 bytesInFile + 4 b
  // and, only when the file was cut under the mapping, its search again
  // without the mapping, within the bound above.
  static uint64_t readBound(int32_t size, int64_t bytesInFile, size_t holdLimit,
                            bool mapped = false);

  // Bytes of one subfile held in memory: [start, start + size) of the file.
  struct Held {
    int64_t start = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool cutShort = false;  // a read error or the end of the file ended them early
    bool readFirst = true;  // read before the word scan (false: mapped bytes already in memory)
    bool holds(int64_t pos, size_t n) const {
      return pos >= start && uint64_t(pos - start) <= size && size - size_t(pos - start) >= n;
    }
  };

  // After run() gave kNoTextTable: the chunk that failed and its numbers.
  const SubfileReason& noTableReason() const { return noTable_; }

 private:
  // Reads one chunk length at the current position and skips the chunk.
  // False in `valid` when the chunk does not fit before subfileEnd.
  // noTable_ then holds the check that failed and its numbers.
  bool skipChunk(int64_t subfileEnd, bool& valid);
  // The word scan, from the current position up to subfileEnd: next
  // candidate, follow the pointers, measure the text, record it.
  SearchResult scanWords(int32_t offset, int32_t size, int64_t subfileEnd, size_t maxRecords,
                         ScanProgress& progress);
  // The search of the subfile in the file's mapping, the table built. No
  // result when there is no mapping, or it was cut under the search: the
  // subfile is then to be searched without it, from the region's start.
  std::optional<SearchResult> searchMapped(int32_t offset, int32_t size, int64_t subfileEnd,
                                           size_t budgetBytes, ScanProgress& progress,
                                           SharedTextTable& table);
  // Reads through the source the runs of `held` (mapped bytes) that the system
  // does not have in memory, so that they come in by the file's readahead, in
  // large pages, rather than page by page through faults, which is slower and
  // leaves small pages that make every later mapping of the file slower too.
  // Then it makes each run's page-table entries in one call, rather than one
  // fault at a time in the word scan. Progress counts it as the first half of
  // the part. Sets held.readFirst when it read any run. False when cancelled.
  bool readMissingPages(Held& held, ScanProgress& progress);
  // Reads the subfile's bytes [offset, offset + size + kHoldMargin) into
  // held_ when they fit the hold limit; held_ is empty otherwise. Progress counts
  // the reading as the first half of the subfile's part. False when cancelled.
  bool hold(int32_t offset, int32_t size, ScanProgress& progress);
  // Reads up to n bytes at pos into buffer, in runs short enough for a cancel
  // to wait for one only. `at(done)` is the part's progress after `done` bytes.
  // False when cancelled.
  template <class Meter>
  bool readHeld(int64_t pos, size_t n, uint8_t* buffer, ScanProgress& progress, Meter at,
                Held& held);
  // The word scan of a subfile larger than the hold limit, window pair by
  // window pair; gives the records in the order of their pointer words.
  SearchResult scanWindows(int32_t offset, int32_t size, int64_t subfileEnd, size_t maxRecords,
                           ScanProgress& progress);
  // Room for two windows; false when the memory cannot be had.
  bool reserveWindows(size_t bytes);
  // Room for as many records as the region has words, or the budget allows: a
  // reservation only, whose pages are touched as records come, so that the
  // scratch never grows by copying. Without it the scratch grows as needed.
  void reserveRecords(int64_t subfileEnd, size_t maxRecords);
  // Makes the table from the records found, with its byte store: the texts
  // back to back, or the span of the subfile they cover, whichever is smaller.
  // kOverBudget when it would take more than budgetBytes.
  SearchResult buildTable(int32_t offset, size_t budgetBytes, ScanProgress& progress,
                          SharedTextTable& table);

  using RecordVector = std::vector<subsublist_, LargeAllocator<subsublist_>>;

  ArchiveFile& file_;
  // Scratch, reused across subfiles; a very large table takes it over.
  RecordVector records_;
  TableArena arena_;
  CandidateSweep sweep_;
  Held held_;
  size_t holdLimit_ = size_t(1) << 30;
  size_t mapFrom_ = kDefaultMapFrom;
  uint8_t* holdBuffer_ = nullptr;
  size_t holdCapacity_ = 0;
  uint8_t* windowBuffer_ = nullptr;        // the second window; the first is holdBuffer_
  std::unique_ptr<uint8_t[]> missingRun_;  // where readMissingPages reads to
  size_t windowCapacity_ = 0;

  SubfileReason noTable_;
};

}  // namespace wad
