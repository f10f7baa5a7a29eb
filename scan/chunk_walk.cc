#include "chunk_walk.h"

#include "archive_format.h"
#include "little_endian.h"

namespace wad {
namespace {

bool readInt32(ArchiveFile& file, int32_t& value) {
  uint8_t b[kWordBytes];
  if (!file.readExact(b, kWordBytes)) return false;
  value = decodeInt32(b);
  return true;
}

// Reads one chunk length at the file's position and skips the chunk. False in
// `valid`, with `why` holding the check that failed and its numbers, when the
// chunk does not fit before subfileEnd. False when the read fails.
bool skipChunk(ArchiveFile& file, int64_t subfileEnd, bool& valid, SubfileReason& why) {
  int32_t length;
  if (!readInt32(file, length)) return false;
  // The bound counts from just after the length word, so a chunk that ends flush
  // with the subfile does not fit.
  const int64_t after = file.position();
  valid = length >= kMinChunkLength && after + length <= subfileEnd;
  if (valid) {
    file.skip(int64_t(length) - kWordBytes);
  } else if (length < kMinChunkLength) {
    why.check = SubfileCheck::kChunkTooShort;
    why.value = length;
    why.limit = kMinChunkLength;
  } else {
    why.check = SubfileCheck::kChunkPastBound;
    why.value = after + length;
    why.limit = subfileEnd;
  }
  why.position = after - kWordBytes;
  return true;
}

// Skips `count` ordinary chunks of one kind; kFinished when all fit.
SearchEnd skipChunks(ArchiveFile& file, int64_t subfileEnd, ChunkKind kind, int count,
                     SubfileReason& why) {
  why = {SubfileCheck::kNotSearched, kind, 0, int8_t(count)};
  bool valid = false;
  for (int i = 0; i < count; ++i) {
    why.chunkNumber = int8_t(i + 1);
    if (!skipChunk(file, subfileEnd, valid, why)) return SearchEnd::kReadFailed;
    if (!valid) return SearchEnd::kNoTextTable;
  }
  return SearchEnd::kFinished;
}

}  // namespace

ChunkWalk walkChunks(ArchiveFile& file, const Subfile& subfile, bool extendedLayout) {
  ChunkWalk walk;
  WordRegion& region = walk.region;
  region.offset = subfile.offset;
  region.size = subfile.size;
  region.end = wrappingAdd(subfile.offset, subfile.size);

  file.seek(region.at(extendedLayout ? kPreambleExtended : kPreamblePlain));
  walk.end = skipChunks(file, region.end, ChunkKind::kLeading,
                        extendedLayout ? kLeadingChunksExtended : kLeadingChunksPlain, walk.why);
  if (walk.end != SearchEnd::kFinished) return walk;

  // The record chunk: its length counts its two header words, and its end is
  // not held to the subfile.
  int32_t length, count;
  if (!readInt32(file, length) || !readInt32(file, count)) {
    walk.end = SearchEnd::kReadFailed;
    return walk;
  }
  if (length < kMinRecordChunk || count < 1 || int64_t(count) * kRecordBytes > length) {
    const int64_t at = file.position() - kRecordChunkHeaderBytes;
    if (length < kMinRecordChunk)
      walk.why = {SubfileCheck::kRecordChunkTooShort,
                  ChunkKind::kRecord,
                  1,
                  1,
                  at,
                  length,
                  kMinRecordChunk};
    else if (count < 1)
      walk.why = {SubfileCheck::kNoRecords, ChunkKind::kRecord, 1, 1, at, count};
    else
      walk.why = {SubfileCheck::kRecordsPastLength,
                  ChunkKind::kRecord,
                  1,
                  1,
                  at,
                  int64_t(count) * kRecordBytes,
                  length};
    walk.end = SearchEnd::kNoTextTable;
    return walk;
  }
  file.skip(int64_t(length) - kRecordChunkHeaderBytes);

  walk.end = skipChunks(file, region.end, ChunkKind::kTrailing, kTrailingChunks, walk.why);
  if (walk.end != SearchEnd::kFinished) return walk;
  region.start = file.position();
  if (uint64_t(region.start) % kWordBytes != 0) {
    walk.why = {SubfileCheck::kRegionMisaligned, ChunkKind::kRegion, 0, 0, region.start};
    walk.end = SearchEnd::kNoTextTable;
  }
  return walk;
}

}  // namespace wad
