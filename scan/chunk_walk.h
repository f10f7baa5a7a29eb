// The walk over the chunks that open a subfile, up to its word region: the
// preamble, the leading chunks, the record chunk and the trailing chunks, each
// of which must fit the subfile. See doc/format.md.
#pragma once

#include <cstdint>

#include "archive_file.h"
#include "little_endian.h"
#include "pointer_words.h"
#include "scan_reasons.h"
#include "scan_results.h"
#include "search_end.h"

namespace wad {

// The words that the search of a subfile tests: from `start`, the first word
// after the chunks, up to `end`, the subfile's end (absolute positions, each
// formed like every sum of archive numbers, as a 32-bit value).
struct WordRegion {
  int32_t offset = 0;  // the subfile's
  int32_t size = 0;    // the subfile's
  int64_t start = 0;
  int64_t end = 0;
  // The largest value a pointer word may have.
  uint32_t pointerLimit() const { return wad::pointerLimit(size); }
  // The absolute position of `relative` bytes into the subfile. Inline: the
  // search asks it two or three times for every text it finds.
  int64_t at(int32_t relative) const { return wrappingAdd(offset, relative); }
};

struct ChunkWalk {
  SearchEnd end = SearchEnd::kFinished;  // or kNoTextTable, or kReadFailed
  WordRegion region;                     // when kFinished; the file is left at its start
  SubfileReason why;                     // when kNoTextTable: the check that failed
};

// Walks the chunks of `subfile` in the layout its entry's table gives.
ChunkWalk walkChunks(ArchiveFile& file, const Subfile& subfile, bool extendedLayout);

}  // namespace wad
