/*
 * Turns recorded reasons into text in two forms: fixed keywords and sentences with the recorded
 * numbers filled in. Each form is a switch over the check, and the check also decides what value,
 * limit, position and span mean, so a case here must read those fields the way the scan filled
 * them for that check. The switches have no default case, which lets a compiler warn about an
 * enumerator left out; a value outside the enumeration gets the fallback after the switch.
 */
#include "scan_reasons.h"

#include "archive_format.h"

namespace wad {
namespace {

std::string n(int64_t v) { return std::to_string(v); }

// Only leading and trailing chunks are numbered, as in "leading chunk 3 of 12"; chunkNumber and
// chunkCount are ignored for the other two kinds.
std::string chunkName(const SubfileReason& r) {
  switch (r.chunk) {
    case ChunkKind::kLeading:
      return "leading chunk " + n(r.chunkNumber) + " of " + n(r.chunkCount);
    case ChunkKind::kTrailing:
      return "trailing chunk " + n(r.chunkNumber) + " of " + n(r.chunkCount);
    case ChunkKind::kRecord:
      return "record chunk";
    case ChunkKind::kRegion:
      return "text region";
  }
  return "chunk";
}

}  // namespace

// Returns string literals, so the pointer stays valid and needs no freeing. A keyword need not
// mirror its enumerator: kTableReadFailed gives "table-past-end" and kThirdSpanAtZero gives
// "span-3-at-zero".
const char* checkName(RowCheck check) {
  switch (check) {
    case RowCheck::kListed:
      return "listed";
    case RowCheck::kNotReached:
      return "not-reached";
    case RowCheck::kEmptyRow:
      return "empty-row";
    case RowCheck::kOffsetNotPositive:
      return "offset-not-positive";
    case RowCheck::kTooSmall:
      return "too-small";
    case RowCheck::kTableReadFailed:
      return "table-past-end";
    case RowCheck::kFirstWordNot2048:
      return "first-word-not-2048";
    case RowCheck::kFirstSpanTooSmall:
      return "first-span-too-small";
    case RowCheck::kSpansNotBackToBack:
      return "spans-not-back-to-back";
    case RowCheck::kThirdSpanAtZero:
      return "span-3-at-zero";
    case RowCheck::kSpanPastEntryEnd:
      return "span-past-entry-end";
  }
  return "unknown";
}

// Both too-short checks keep separate keywords here, although describe() words them alike.
const char* checkName(SubfileCheck check) {
  switch (check) {
    case SubfileCheck::kTextTable:
      return "text-table";
    case SubfileCheck::kNotSearched:
      return "not-searched";
    case SubfileCheck::kChunkTooShort:
      return "chunk-too-short";
    case SubfileCheck::kChunkPastBound:
      return "chunk-past-bound";
    case SubfileCheck::kRecordChunkTooShort:
      return "record-chunk-too-short";
    case SubfileCheck::kNoRecords:
      return "no-records";
    case SubfileCheck::kRecordsPastLength:
      return "records-past-length";
    case SubfileCheck::kRegionMisaligned:
      return "region-misaligned";
  }
  return "unknown";
}

std::string describe(const RowReason& r) {
  switch (r.check) {
    case RowCheck::kListed:
      return "listed";
    case RowCheck::kNotReached:
      return "not reached: the scan stopped before listing it";
    case RowCheck::kEmptyRow:
      return "empty row (offset 0, size 0)";
    case RowCheck::kOffsetNotPositive:
      return "offset " + n(r.value) + " is not positive";
    // The limit is exclusive, hence "must exceed": a size equal to it fails as well.
    case RowCheck::kTooSmall:
      return "size " + n(r.value) + " is too small for a subfile table (it must exceed " +
             n(r.limit) + ")";
    case RowCheck::kTableReadFailed:
      return "its subfile table at " + n(r.position) + " runs past the end of the file (" +
             n(r.value) + " of its " + n(kSubfileTableBytes) + " bytes there)";
    case RowCheck::kFirstWordNot2048:
      return "the table's first word, at " + n(r.position) + ", is " + n(r.value) + ", not " +
             n(kFirstSpanOffset);
    case RowCheck::kFirstSpanTooSmall:
      return "span 0's size, at " + n(r.position) + ", is " + n(r.value) +
             ": too small (it must exceed " + n(r.limit) + ")";
    // Names the span before it too, so span must be at least 1. With span 3, value 6144 and limit
    // 4096 the text says that span 3 starts at 6144, not at 4096 where span 2 ends.
    case RowCheck::kSpansNotBackToBack:
      return "span " + n(r.span) + ", at " + n(r.position) + ", starts at " + n(r.value) +
             ", not at " + n(r.limit) + " where span " + n(r.span - 1) + " ends";
    case RowCheck::kThirdSpanAtZero:
      return "span 3, at " + n(r.position) + ", starts at offset 0";
    case RowCheck::kSpanPastEntryEnd:
      return "span " + n(r.span) + ", at " + n(r.position) + ", ends at " + n(r.value) +
             ", past the entry's size " + n(r.limit);
  }
  return "unknown";
}

std::string describe(const SubfileReason& r) {
  // Built ahead of the switch for the checks whose position is that of a chunk's length word. The
  // misaligned region does not use it, because its position is the start of the region.
  const std::string where = chunkName(r) + ", length word at " + n(r.position) + ": ";
  switch (r.check) {
    case SubfileCheck::kTextTable:
      return "has a text table";
    case SubfileCheck::kNotSearched:
      return "not searched: the scan stopped before its search ended";
    // One sentence serves both, since the chunk name and the limit tell them apart: a record chunk
    // of length 96 reads "length 96 is below 100".
    case SubfileCheck::kChunkTooShort:
    case SubfileCheck::kRecordChunkTooShort:
      return where + "length " + n(r.value) + " is below " + n(r.limit);
    case SubfileCheck::kChunkPastBound:
      return where + "length reaches " + n(r.value) + " counted from after the length word, past " +
             n(r.limit) + " where the subfile ends";
    case SubfileCheck::kNoRecords:
      return where + "record count " + n(r.value) + " is below 1";
    // The value is already the product of count and record size: 3 records of 88 bytes give 264,
    // too many for a length of 200.
    case SubfileCheck::kRecordsPastLength:
      return where + "its records take " + n(r.value) + " bytes, more than its length " +
             n(r.limit);
    case SubfileCheck::kRegionMisaligned:
      return "text region at " + n(r.position) + " does not start on a 4-byte boundary";
  }
  return "unknown";
}

}  // namespace wad
