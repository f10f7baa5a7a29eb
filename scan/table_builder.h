// The finished text table of a subfile, made from the records its word scan
// found: the records, and the texts' bytes copied out of the held bytes or
// read from the file.
#pragma once

#include <cstdint>

#include "archive_file.h"
#include "held_bytes.h"
#include "large_memory.h"
#include "record_sink.h"
#include "scan_progress.h"
#include "search_end.h"
#include "text_table.h"

namespace wad {

// A table's texts from this many bytes on are copied on two threads when they
// are all in memory; below, the thread would cost about what it saves.
constexpr size_t kTwoThreadCopyBytes = size_t(1) << 20;

// Makes `table` from the sink's records of the subfile at `offset`, with its
// byte store: the texts back to back, or the span of the subfile they cover,
// whichever is smaller, in room from `arena`; a table of many records takes
// the sink's records over rather than a copy of them. kOverBudget when it
// would take more than the sink's budget. Texts are copied from `held` where
// it has them, else read from the file; zeros stand for bytes the file no
// longer has (another program may have cut it since the word scan).
SearchEnd buildTable(ArchiveFile& file, const HeldBytes& held, int32_t offset, RecordSink& sink,
                     TableArena& arena, ScanProgress& progress, SharedTextTable& table);

}  // namespace wad
