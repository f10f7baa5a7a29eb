// The search of one subfile for its texts: walk the chunks that open the
// subfile (chunk_walk.h), then test every word of the region after them as a
// pointer to a pointer to a text, in the way the subfile's size and the memory
// allow: in the file's mapping or in a held copy (span_scan.h), or in windows
// (window_scan.h); then make the table (table_builder.h). See doc/format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "archive_file.h"
#include "candidate_sweep.h"
#include "chunk_walk.h"
#include "held_bytes.h"
#include "large_memory.h"
#include "record_sink.h"
#include "scan_progress.h"
#include "scan_reasons.h"
#include "scan_results.h"
#include "search_end.h"
#include "text_table.h"
#include "window_scan.h"

namespace wad {

class TextSearch {
 public:
  explicit TextSearch(ArchiveFile& file) : file_(file) {}
  TextSearch(const TextSearch&) = delete;
  TextSearch& operator=(const TextSearch&) = delete;

  // Searches `subfile`. `budgetBytes` caps the memory the new table may take.
  // Checkpoints `progress` within the subfile's part (bytes into the subfile).
  SearchEnd run(const Subfile& subfile, bool extendedLayout, size_t budgetBytes,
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

  // Without a mapping, the largest subfile whose bytes the search holds in
  // memory: its words, pointers and texts are then read once, in order, however
  // the pointers jump. A larger subfile is searched in windows of
  // windowBytes(limit) bytes, two held at a time. The scanner sets the limit to
  // its text memory limit by default, so that a scan takes at most twice that
  // limit (plus 2 x kHoldMargin): the held bytes of one subfile, or two
  // windows, and the texts. A limit of 0 (kHoldNothing) holds nothing: every
  // word, pointer and text is read through the file's cache, as when the
  // memory for held bytes or windows cannot be had; reads then follow where
  // the pointers lead, and readBound does not hold.
  void setHoldLimit(size_t bytes) { holdLimit_ = bytes; }
  static constexpr size_t kHoldNothing = 0;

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
  // source fails no read (a run of reads that meets an error is read again
  // block by block up to the error: ArchiveFile::readRun) and while the memory
  // for held bytes can be had (holdLimit > 0).
  // With a mapping, a subfile takes the chunks' reads, its bytes once viewed in
  // the mapping and at most once read where the system did not have them in
  // memory, and reads where the mapping ends early: 32 b + 2 bytesInFile + 4 b
  // and, only when the file was cut under the mapping, its search again
  // without the mapping, within the bound above.
  static uint64_t readBound(int32_t size, int64_t bytesInFile, size_t holdLimit,
                            bool mapped = false);

  // After run() gave kNoTextTable: the chunk that failed and its numbers.
  const SubfileReason& noTableReason() const { return noTable_; }

 private:
  // The search of the region in the file's mapping, the table built. No
  // result when there is no mapping, or it was cut under the search: the
  // subfile is then to be searched without it, from the region's start.
  std::optional<SearchEnd> searchMapped(const WordRegion& region, size_t budgetBytes,
                                        ScanProgress& progress, SharedTextTable& table);
  // The search of the region without a mapping: held, in windows, or through
  // the file when the memory for either cannot be had.
  SearchEnd searchUnmapped(const WordRegion& region, size_t budgetBytes, ScanProgress& progress,
                           SharedTextTable& table);
  // Reads through the source the runs of `held` (mapped bytes) that the system
  // does not have in memory, so that they come in by the file's readahead, in
  // large pages, rather than page by page through faults, which is slower and
  // leaves small pages that make every later mapping of the file slower too.
  // Then it makes each run's page-table entries in one call, rather than one
  // fault at a time in the word scan. Progress counts it as the first half of
  // the part. Sets held.readFirst when it read any run. False when cancelled.
  bool readMissingPages(HeldBytes& held, ScanProgress& progress);
  // Reads the subfile's bytes [offset, offset + size + kHoldMargin) into the
  // hold buffer when they fit the hold limit and the memory can be had; `held`
  // is empty otherwise. Progress counts the reading as the first half of the
  // subfile's part. False when cancelled.
  bool hold(const WordRegion& region, ScanProgress& progress, HeldBytes& held);
  // A sink for the region's records, with room reserved for them.
  RecordSink sinkFor(const WordRegion& region, size_t budgetBytes);

  ArchiveFile& file_;
  // Scratch, reused across subfiles; a very large table takes the records over.
  RecordVector records_;
  TableArena arena_;
  CandidateSweep sweep_;
  LargeBuffer holdBuffer_;                 // a held subfile, or the first window of a pair
  LargeBuffer windowBuffer_;               // the second window of a pair
  std::unique_ptr<uint8_t[]> missingRun_;  // where readMissingPages reads to
  size_t holdLimit_ = size_t(1) << 30;
  size_t mapFrom_ = kDefaultMapFrom;

  SubfileReason noTable_;
};

}  // namespace wad
