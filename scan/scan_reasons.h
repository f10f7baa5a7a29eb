// Why a directory row is not listed, and why a subfile has no text table: the
// first check that failed and the numbers that failed it. The scan records one
// reason per row and per subfile (a few words each, so recording them costs
// nothing noticeable); the dumper's --explain and the window read them from
// ScanResults. The sentences live here, in one place, for every program.
#pragma once

#include <cstdint>
#include <string>

namespace wad {

enum class RowCheck : uint8_t {
  kListed,              // passed every check and listed
  kNotReached,          // the scan stopped before it listed this row
  kEmptyRow,            // offset and size both 0
  kOffsetNotPositive,   // value: the offset
  kTooSmall,            // value: the size; limit: the floor it must exceed
  kTableReadFailed,     // position: the table; value: bytes read there
  kFirstWordNot2048,    // position: the word; value: w0
  kFirstSpanTooSmall,   // position: the word; value: w1; limit: the floor
  kSpansNotBackToBack,  // span: the one that does not start where the last ends;
                        // value: its start; limit: where it should start
  kThirdSpanAtZero,     // span 3 starts at offset 0
  kSpanPastEntryEnd,    // span: the subfile span; value: its end; limit: the entry size
};

struct RowReason {
  RowCheck check = RowCheck::kNotReached;
  int8_t span = 0;       // a span number 0..11 where the check names one
  int64_t position = 0;  // an absolute file position where the check names one
  int64_t value = 0;     // the number that failed the check
  int64_t limit = 0;     // what it was held against
};

// Which chunk of a subfile's walk a check is about.
enum class ChunkKind : uint8_t { kLeading, kRecord, kTrailing, kRegion };

enum class SubfileCheck : uint8_t {
  kTextTable,            // the word scan ran: the subfile has a text table
  kNotSearched,          // the scan stopped before this subfile's search ended
  kChunkTooShort,        // value: the length; limit: 4
  kChunkPastBound,       // value: just after the length word + length; limit: the subfile end
  kRecordChunkTooShort,  // value: the length; limit: 100
  kNoRecords,            // value: the record count
  kRecordsPastLength,    // value: count x 88; limit: the chunk length
  kRegionMisaligned,     // position: where the region starts
};

struct SubfileReason {
  SubfileCheck check = SubfileCheck::kNotSearched;
  ChunkKind chunk = ChunkKind::kLeading;
  int8_t chunkNumber = 0;  // 1-based among the chunks of its kind
  int8_t chunkCount = 0;   // how many of its kind the layout has
  int64_t position = 0;    // the absolute file position of the failing word
  int64_t value = 0;
  int64_t limit = 0;
};

// Short keywords for programs ("too-small", "chunk-past-bound").
const char* checkName(RowCheck check);
const char* checkName(SubfileCheck check);

// One sentence, in plain ASCII, without a final period:
//   "size 4096 is too small for a subfile table (it must exceed 524288)"
//   "leading chunk 3 of 12, length word at 6144: length 2 is below 4"
std::string describe(const RowReason& reason);
std::string describe(const SubfileReason& reason);

}  // namespace wad
