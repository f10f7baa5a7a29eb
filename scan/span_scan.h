// The word scan of a subfile's region whose bytes are in memory: held in a
// buffer or in the file's mapping. Every word is tested as a pointer to a
// pointer to a text; the words, pointers and texts that the held bytes lack
// (none held, held bytes cut short, places before the subfile) are read
// through the file's cache.
#pragma once

#include "archive_file.h"
#include "candidate_sweep.h"
#include "chunk_walk.h"
#include "held_bytes.h"
#include "record_sink.h"
#include "scan_progress.h"
#include "search_end.h"

namespace wad {

// Scans `region` from the file's position (its start) to its end, giving the
// records in the order of their pointer words. A large subfile held whole
// is scanned through `sweep`. Progress counts bytes into the subfile: the
// whole part, or its second half when the held bytes were read first.
SearchEnd scanSpan(ArchiveFile& file, const WordRegion& region, const HeldBytes& held,
                   CandidateSweep& sweep, RecordSink& sink, ScanProgress& progress);

}  // namespace wad
