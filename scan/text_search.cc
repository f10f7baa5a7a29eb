/*
 * Searches one subfile for texts: the chunk walk finds the region of words, a scan of it collects
 * records, and buildTable makes the table from them. A large subfile is tried through the file's
 * mapping first; the unmapped search, also the fallback, holds the bytes whole, takes them in
 * windows or reads through the file's cache. Records, arena, sweep and buffers are members that
 * later searches use again, so searches on one object must not overlap.
 */
#include "text_search.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "span_scan.h"
#include "table_builder.h"

namespace wad {

uint64_t TextSearch::readBound(int32_t size, int64_t bytesInFile, size_t holdLimit, bool mapped) {
  constexpr uint64_t b = ArchiveFile::kBlockSize;
  const uint64_t inFile = uint64_t(std::clamp<int64_t>(
      bytesInFile, 0, int64_t(std::max<int32_t>(size, 0)) + int64_t(kHoldMargin)));
  const uint64_t chunks = 32 * b;
  // A mapped search that meets a cut file starts again unmapped, so its bound contains the whole
  // unmapped bound too.
  if (mapped) return chunks + 2 * inFile + 4 * b + readBound(size, bytesInFile, holdLimit);
  if (size <= 0 || size_t(size) <= holdLimit) return chunks + inFile + 4 * b;
  const uint64_t w = windowBytes(holdLimit);
  // The number of windows, rounded up and at least 1: 160 MiB in windows of 64 MiB gives 3, and so
  // a factor of 9 + 3 + 3 = 15 below.
  const uint64_t k = std::max<uint64_t>(1, (inFile + w - 1) / w);
  return chunks + (k * k + k + 3) * (inFile + k * kHoldMargin + 2 * b);
}

SearchEnd TextSearch::run(const Subfile& subfile, bool extendedLayout, size_t budgetBytes,
                          ScanProgress& progress, SharedTextTable& table) {
  const ChunkWalk walk = walkChunks(file_, subfile, extendedLayout);
  noTable_ = walk.why;
  if (walk.end != SearchEnd::kFinished) return walk.end;
  const WordRegion& region = walk.region;
  const bool words = region.start < region.end && region.size > 0;
  if (words && (size_t(region.size) >= mapFrom_ || size_t(region.size) > holdLimit_)) {
    if (const std::optional<SearchEnd> end = searchMapped(region, budgetBytes, progress, table))
      return *end;
  }
  return searchUnmapped(region, budgetBytes, progress, table);
}

RecordSink TextSearch::sinkFor(const WordRegion& region, size_t budgetBytes) {
  RecordSink sink(records_, budgetBytes);
  // Room for one record per word that starts in the region: with 4-byte words, 10 bytes have 3
  // starts, and 10 / 4 + 1 = 3.
  if (region.start < region.end) sink.reserve(uint64_t(region.end - region.start) / kWordBytes + 1);
  return sink;
}

SearchEnd TextSearch::searchUnmapped(const WordRegion& region, size_t budgetBytes,
                                     ScanProgress& progress, SharedTextTable& table) {
  const bool words = region.start < region.end && region.size > 0;
  const size_t window = windowBytes(holdLimit_);
  HeldBytes held;
  SearchEnd end;
  // If either buffer cannot be had, the search goes on below: hold() leaves a subfile over the
  // limit unheld, and scanSpan reads it through the cache.
  if (words && holdLimit_ != kHoldNothing && size_t(region.size) > holdLimit_ &&
      holdBuffer_.reserve(window + kHoldMargin) && windowBuffer_.reserve(window + kHoldMargin)) {
    RecordSink sink = sinkFor(region, budgetBytes);
    end = scanWindows(file_, region, window, holdBuffer_, windowBuffer_, sink, progress);
    // held is still empty here, so buildTable reads the texts from the file.
    if (end == SearchEnd::kFinished)
      end = buildTable(file_, held, region.offset, sink, arena_, progress, table);
    return end;
  }
  if (region.start < region.end && !hold(region, progress, held)) return SearchEnd::kCancelled;
  RecordSink sink = sinkFor(region, budgetBytes);
  end = scanSpan(file_, region, held, sweep_, sink, progress);
  if (end == SearchEnd::kFinished)
    end = buildTable(file_, held, region.offset, sink, arena_, progress, table);
  return end;
}

bool TextSearch::hold(const WordRegion& region, ScanProgress& progress, HeldBytes& held) {
  held = HeldBytes();
  if (region.size <= 0 || size_t(region.size) > holdLimit_) return true;
  const size_t want = size_t(region.size) + kHoldMargin;
  // Without the memory, the subfile is searched through the cache instead.
  if (!holdBuffer_.reserve(want)) return true;
  // Reading counts at half weight: 1000 bytes bring the progress to 500, where scanSpan's meter
  // starts for bytes that were read first.
  const bool done = readHeld(
      file_, region.offset, want, holdBuffer_.data(), progress,
      [](size_t done) { return int64_t(done / 2); }, held);
  file_.seek(region.start);
  return done;
}

// No value means that the caller must search unmapped: there is no mapping, or the file was cut
// during the search.
std::optional<SearchEnd> TextSearch::searchMapped(const WordRegion& region, size_t budgetBytes,
                                                  ScanProgress& progress, SharedTextTable& table) {
  const SourceMapping* mapping = file_.mapping();
  if (!mapping) return std::nullopt;
  // The bytes a held copy would have: [offset, offset + size + kHoldMargin),
  // from the file's start on, up to where the file ended when it was mapped.
  int64_t start = region.offset;
  uint64_t want = uint64_t(region.size) + kHoldMargin;
  if (start < 0) {
    // An offset of -10 takes 10 bytes off want; the min keeps the unsigned value from wrapping
    // below 0.
    want -= std::min<uint64_t>(want, uint64_t(-start));
    start = 0;
  }
  const MappedView view = mapping->view(start, size_t(want));
  HeldBytes held{start, view.data, view.size, view.size < want, false};
  if (!readMissingPages(held, progress)) return SearchEnd::kCancelled;
  file_.seek(region.start);
  RecordSink sink = sinkFor(region, budgetBytes);
  SearchEnd end = scanSpan(file_, region, held, sweep_, sink, progress);
  if (end == SearchEnd::kFinished)
    end = buildTable(file_, held, region.offset, sink, arena_, progress, table);
  // Checked after the texts were copied out of the mapping: a cut found here
  // may have put zeros in them, or in the words that led to them.
  if (end == SearchEnd::kCancelled || !mapping->cut()) return end;
  // Even a failure may come from those zeros, so any result is dropped and the search restarts at
  // the region's first word.
  file_.dropMapping();
  table.reset();
  file_.seek(region.start);
  return std::nullopt;
}

// Loads the mapping's absent pages with plain reads whose bytes are thrown away: what counts is
// that the system then has them in its page cache. False means cancelled.
bool TextSearch::readMissingPages(HeldBytes& held, ScanProgress& progress) {
  static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  // One byte per page; the 2 extra cover a run that starts inside a page: 8192 bytes from 100 into
  // a 4096-byte page touch 3 pages, not 2.
  std::vector<unsigned char> resident(kRunBytes / page + 2);
  for (size_t done = 0; done < held.size; done += kRunBytes) {
    if (!progress.checkpoint(int64_t(done / 2))) return false;
    const size_t n = std::min(kRunBytes, held.size - done);
    const uintptr_t from = reinterpret_cast<uintptr_t>(held.data + done) & ~uintptr_t(page - 1);
    const size_t length = reinterpret_cast<uintptr_t>(held.data + done + n) - from;
    // Where the system will not tell (a file the user may not write), it reads.
    const bool inMemory =
        ::mincore(reinterpret_cast<void*>(from), length, resident.data()) == 0 &&
        std::all_of(resident.begin(), resident.begin() + ptrdiff_t((length + page - 1) / page),
                    [](unsigned char r) { return (r & 1) != 0; });
    if (!inMemory) {
      if (!missingRun_) missingRun_.reset(new uint8_t[kRunBytes]);
      // A failed or short read is met again, as a fault, by the word scan.
      bool failed = false;
      file_.readRun(held.start + int64_t(done), n, missingRun_.get(), failed);
      // One run read is enough for scanSpan to count its word scan as the second half of the
      // progress.
      held.readFirst = true;
    }
#ifdef MADV_POPULATE_READ
    // Pages past a cut make it stop with an error, not a signal; the word scan
    // meets them.
    ::madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_READ);
#endif
  }
  return true;
}

void TextSearch::releaseScratch() {
  constexpr size_t kKeepRecords = size_t(1) << 20;
  // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
  if (records_.capacity() > kKeepRecords) RecordVector().swap(records_);
  arena_.reset();
  sweep_.release();
  constexpr size_t kKeepHeldBytes = size_t(16) << 20;
  holdBuffer_.shrinkTo(kKeepHeldBytes);
  windowBuffer_.shrinkTo(kKeepHeldBytes);
}

}  // namespace wad
