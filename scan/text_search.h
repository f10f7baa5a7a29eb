// The search of one subfile for its texts: skip the chunks that open the
// subfile, then test every word of the region after them as a pointer to a
// pointer to a text. See doc/format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive_file.h"
#include "archive_format.h"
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

  // The largest subfile whose bytes the search holds in memory: its words,
  // pointers and texts are then read once, in order, however the pointers
  // jump; larger ones are searched through the file's block cache. The scanner
  // sets it to its text memory limit, so that a scan takes at most twice that
  // limit (plus kHoldMargin): the held bytes of one subfile and the texts.
  void setHoldLimit(size_t bytes) { holdLimit_ = bytes; }
  // The bytes a text or a pointer word can run past the subfile's end.
  static constexpr size_t kHoldMargin = kMaxTextBytes + kWordBytes;

  // Bytes of one subfile held in memory: [start, start + size) of the file.
  struct Held {
    int64_t start = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool cutByError = false;  // a read error ended them early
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
  // Reads the subfile's bytes [offset, offset + size + kHoldMargin) into
  // held_ when they fit the hold limit; held_ is empty otherwise. Progress counts
  // the reading as the first half of the subfile's part. False when cancelled.
  bool hold(int32_t offset, int32_t size, ScanProgress& progress);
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
  Held held_;
  size_t holdLimit_ = size_t(1) << 30;
  uint8_t* holdBuffer_ = nullptr;
  size_t holdCapacity_ = 0;

  SubfileReason noTable_;
};

}  // namespace wad
