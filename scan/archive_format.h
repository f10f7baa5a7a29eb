// The numbers of the WAD archive format, each named once, in the order that
// doc/format.md describes the archive: the directory, the subfile table, the
// chunks inside a subfile, the pointers and texts, the two display forms.
// Every number in an archive is a 32-bit little-endian word (little_endian.h).
//
// The scanner, the archive builder, the tests, the fuzz check and the
// benchmarks all take the format from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wad {

// --- Numbers ---------------------------------------------------------------
constexpr int32_t kWordBytes = 4;

// --- The directory -----------------------------------------------------------
// The first 2048 bytes of the file: 256 rows of two words, an entry's offset
// and size. Row r (1..256) is entry number r.
constexpr int kDirectoryRows = 256;
constexpr size_t kDirectoryRowBytes = 2 * kWordBytes;
constexpr size_t kDirectoryBytes = kDirectoryRows * kDirectoryRowBytes;
static_assert(kDirectoryBytes == 2048);

// An entry, and the first span inside it, must be larger than 512 KiB: smaller
// entries cannot hold a subfile table.
constexpr int32_t kSizeFloor = 524288;

// --- The subfile table -------------------------------------------------------
// The first 96 bytes of an entry: 12 spans of two words (an offset from the
// entry's first byte and a size), 24 words w0..w23; span p is (w[2p], w[2p+1]).
constexpr int kTableSpans = 12;
constexpr int kTableWords = 2 * kTableSpans;
constexpr size_t kSubfileTableBytes = size_t(kTableWords) * kWordBytes;
static_assert(kSubfileTableBytes == 96);

// w0: span 0 starts right after the table area.
constexpr int32_t kFirstSpanOffset = 2048;

// The spans that can be subfiles: the odd ones from 3 to 11 (table bytes 24,
// 40, 56, 72, 88). An entry has 0 to 5 subfiles, numbered 1..5 in this order.
constexpr int kFirstSubfileSpan = 3;
constexpr int kLastSubfileSpan = 11;
constexpr int kSubfileSpanStep = 2;
constexpr int kMaxSubfiles = (kLastSubfileSpan - kFirstSubfileSpan) / kSubfileSpanStep + 1;
static_assert(kMaxSubfiles == 5);

// The layout: extended when span 8 starts elsewhere than span 2 (w16 != w4).
constexpr int kLayoutSpan = 8;
constexpr int kLayoutReferenceSpan = 2;

// --- Inside a subfile ----------------------------------------------------------
// A preamble that is never read, then the leading chunks, the record chunk, two
// trailing chunks, and the word region up to the subfile's end.
constexpr int32_t kPreambleExtended = 48;
constexpr int32_t kPreamblePlain = 44;
constexpr int kLeadingChunksExtended = 12;
constexpr int kLeadingChunksPlain = 8;
constexpr int kTrailingChunks = 2;

// An ordinary chunk: a length word that counts its own four bytes, then the
// rest of the chunk. Shorter than its length word alone, it is invalid.
constexpr int32_t kMinChunkLength = kWordBytes;

// The record chunk: a length word counting the whole chunk, a record count,
// then the records.
constexpr int32_t kRecordChunkHeaderBytes = 2 * kWordBytes;
constexpr int32_t kMinRecordChunk = 100;
constexpr int32_t kRecordBytes = 88;

// With the shortest usual chunks (ordinary chunks of 8 bytes, a record chunk
// of 100) the region starts 260 bytes into an extended subfile, 224 into a
// plain one.
constexpr int32_t kShortChunkLength = 8;
constexpr int32_t shortestRegionStart(bool extendedLayout) {
  return (extendedLayout ? kPreambleExtended : kPreamblePlain) +
         (extendedLayout ? kLeadingChunksExtended : kLeadingChunksPlain) * kShortChunkLength +
         kMinRecordChunk + kTrailingChunks * kShortChunkLength;
}
static_assert(shortestRegionStart(true) == 260 && shortestRegionStart(false) == 224);

// --- Pointers and texts ------------------------------------------------------------
// A pointer is a word that is positive, a multiple of kWordBytes and at most
// the subfile's size. A text has at least two non-zero first bytes (the probe)
// and is read for at most 1024 bytes.
constexpr size_t kTextProbeBytes = 2;
constexpr size_t kMaxTextBytes = 1024;

// --- The two display forms of a text ------------------------------------------------
// A text's first byte is its bodyOffset; only a bodyOffset below 48 gives a body.
constexpr size_t kBodyOffsetLimit = 48;

}  // namespace wad
