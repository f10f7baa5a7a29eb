// The word scan of a subfile too large to hold, in windows of the subfile two
// held at a time: for each pair (k, j) of windows the region's words are
// streamed once, and a word that points into window k to a word that points
// into window j is followed there. Reads follow the subfile's size, never
// where its pointers lead.
#pragma once

#include <algorithm>
#include <cstddef>

#include "archive_file.h"
#include "chunk_walk.h"
#include "large_memory.h"
#include "record_sink.h"
#include "scan_progress.h"
#include "search_end.h"

namespace wad {

// Windows are never smaller than this, so that their count stays small.
constexpr size_t kMinWindowBytes = size_t(256) << 10;
// The windows of a search that may hold `holdLimit` bytes: two of them, each
// with the margin a text or a pointer word can run past it, take about that.
constexpr size_t windowBytes(size_t holdLimit) { return std::max(holdLimit / 2, kMinWindowBytes); }

// Scans `region` from its start in windows of `window` bytes, held in
// `first` and `second` (each of at least window + kHoldMargin bytes), giving
// the records in the order of their pointer words. Progress counts bytes into
// the subfile.
SearchEnd scanWindows(ArchiveFile& file, const WordRegion& region, size_t window,
                      const LargeBuffer& first, const LargeBuffer& second, RecordSink& sink,
                      ScanProgress& progress);

}  // namespace wad
