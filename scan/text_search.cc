#include "text_search.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive_format.h"
#include "little_endian.h"
#include "pointer_words.h"

namespace wad {
namespace {

// The absolute position of `relative` bytes into the subfile at `offset`,
// formed like every sum of archive numbers: as a 32-bit value.
inline int64_t at(int32_t offset, int32_t relative) { return wrappingAdd(offset, relative); }

bool readInt32(ArchiveFile& file, int32_t& value) {
  uint8_t b[kWordBytes];
  if (!file.readExact(b, kWordBytes)) return false;
  value = decodeInt32(b);
  return true;
}

// The steps of the word scan.
enum class Found { kYes, kNo, kReadFailed, kCancelled };

// The next word, from the file's position on, that could point into the
// subfile; leaves the file just after it. kNo at the subfile's end.
inline Found nextCandidate(ArchiveFile& file, int64_t subfileEnd, uint32_t limit, int32_t offset,
                           ScanProgress& progress, int32_t& word) {
  while (file.position() < subfileEnd) {
    if (!progress.checkpoint(file.position() - offset)) return Found::kCancelled;
    // Run over the words the cache holds, up to the first candidate.
    const uint64_t wordsLeft = (uint64_t(subfileEnd - file.position()) + 3) / kWordBytes;
    const ArchiveFile::View view =
        file.peek(size_t(std::min<uint64_t>(wordsLeft * kWordBytes, ArchiveFile::kBlockSize)));
    const size_t whole = view.size / kWordBytes;
    if (whole == 0) {
      // A word across a block boundary, or at the end of the file.
      if (!readInt32(file, word)) return Found::kReadFailed;
      if (isPointer(word, limit)) return Found::kYes;
      continue;
    }
    const size_t i = findPointerWord(view.data, whole, limit);
    if (i < whole) {
      word = decodeInt32(view.data + kWordBytes * i);
      file.seek(file.position() + int64_t(kWordBytes * (i + 1)));
      return Found::kYes;
    }
    file.seek(file.position() + int64_t(kWordBytes * whole));
  }
  return Found::kNo;
}

// Reads the word that the first pointer leads to; kYes when it is a pointer too.
inline Found followPointer(ArchiveFile& file, int32_t offset, int32_t firstPointer, uint32_t limit,
                           int32_t& textOffset) {
  file.seek(at(offset, firstPointer));
  if (!readInt32(file, textOffset)) return Found::kReadFailed;
  return isPointer(textOffset, limit) ? Found::kYes : Found::kNo;
}

// The length of the text at textAt; false when its first two bytes are not both
// there and non-zero (no text). The text is measured where the cache holds it,
// and copied out only when it runs across a block boundary or to the end of
// the file.
inline bool measureText(ArchiveFile& file, int64_t textAt, size_t& length) {
  file.seek(textAt);
  const ArchiveFile::View held = file.peek(kMaxTextBytes);
  if (held.size >= kTextProbeBytes) {
    if (held.data[0] == 0 || held.data[1] == 0) return false;
    if (const void* zero = std::memchr(held.data, 0, held.size)) {
      length = size_t(static_cast<const uint8_t*>(zero) - held.data);
      return true;
    }
    if (held.size == kMaxTextBytes) {
      length = kMaxTextBytes;
      return true;
    }
  } else {
    uint8_t probe[kTextProbeBytes];
    if (file.readUpTo(probe, kTextProbeBytes) != kTextProbeBytes || probe[0] == 0 || probe[1] == 0)
      return false;
    file.seek(textAt);
  }
  // The text runs across a block boundary or to the end of the file.
  uint8_t text[kMaxTextBytes];
  const size_t got = file.readUpTo(text, kMaxTextBytes);
  length = textOf(Bytes(text, got)).size();
  return true;
}

}  // namespace

bool TextSearch::skipChunk(int64_t subfileEnd, bool& valid) {
  int32_t length;
  if (!readInt32(file_, length)) return false;
  // The bound counts from just after the length word, so a chunk that ends flush
  // with the subfile does not fit.
  const int64_t after = file_.position();
  valid = length >= kMinChunkLength && after + length <= subfileEnd;
  if (valid) file_.skip(int64_t(length) - kWordBytes);
  return true;
}

SearchResult TextSearch::run(const Subfile& subfile, bool extendedLayout, size_t budgetBytes,
                             ScanProgress& progress, SharedTextTable& table) {
  const int32_t offset = subfile.offset;
  const int64_t subfileEnd = wrappingAdd(offset, subfile.size);
  bool valid = false;

  file_.seek(at(offset, extendedLayout ? kPreambleExtended : kPreamblePlain));
  const int leading = extendedLayout ? kLeadingChunksExtended : kLeadingChunksPlain;
  for (int i = 0; i < leading; ++i) {
    if (!skipChunk(subfileEnd, valid)) return SearchResult::kReadFailed;
    if (!valid) return SearchResult::kNoTextTable;
  }

  // The record chunk: its length counts its two header words, and its end is
  // not held to the subfile.
  int32_t length, count;
  if (!readInt32(file_, length) || !readInt32(file_, count)) return SearchResult::kReadFailed;
  if (length < kMinRecordChunk || count < 1 || int64_t(count) * kRecordBytes > length)
    return SearchResult::kNoTextTable;
  file_.skip(int64_t(length) - kRecordChunkHeaderBytes);

  for (int i = 0; i < kTrailingChunks; ++i) {
    if (!skipChunk(subfileEnd, valid)) return SearchResult::kReadFailed;
    if (!valid) return SearchResult::kNoTextTable;
  }
  if (uint64_t(file_.position()) % kWordBytes != 0) return SearchResult::kNoTextTable;

  const size_t maxRecords = budgetBytes / sizeof(subsublist_);
  SearchResult result = scanWords(offset, subfile.size, subfileEnd, maxRecords, progress);
  if (result != SearchResult::kTextTable) return result;
  if (!buildTable(offset, budgetBytes, table)) return SearchResult::kOverBudget;
  return SearchResult::kTextTable;
}

SearchResult TextSearch::scanWords(int32_t offset, int32_t size, int64_t subfileEnd,
                                   size_t maxRecords, ScanProgress& progress) {
  records_.clear();
  reserveRecords(subfileEnd, maxRecords);
  const uint32_t limit = pointerLimit(size);
  int32_t firstPointer, textOffset;
  // Candidates lead to reads elsewhere in the file: a checkpoint every few of them.
  constexpr unsigned kCandidatesPerCheckpoint = 64;
  unsigned sinceCheckpoint = 0;
  for (;;) {
    const Found candidate = nextCandidate(file_, subfileEnd, limit, offset, progress, firstPointer);
    if (candidate == Found::kNo) return SearchResult::kTextTable;
    if (candidate == Found::kReadFailed) return SearchResult::kReadFailed;
    if (candidate == Found::kCancelled) return SearchResult::kCancelled;
    if (++sinceCheckpoint == kCandidatesPerCheckpoint) {
      sinceCheckpoint = 0;
      if (!progress.checkpoint(file_.position() - offset)) return SearchResult::kCancelled;
    }
    const int64_t after = file_.position();  // the scan goes on from here

    const Found second = followPointer(file_, offset, firstPointer, limit, textOffset);
    if (second == Found::kReadFailed) return SearchResult::kReadFailed;
    size_t length = 0;
    if (second == Found::kYes && measureText(file_, at(offset, textOffset), length)) {
      if (records_.size() >= maxRecords) return SearchResult::kOverBudget;
      records_.push_back({truncateToInt32(after - kWordBytes - offset), firstPointer, textOffset, 0,
                          uint16_t(length)});
    }
    file_.seek(after);
  }
}

void TextSearch::reserveRecords(int64_t subfileEnd, size_t maxRecords) {
  const int64_t start = file_.position();
  if (start >= subfileEnd) return;
  const uint64_t words = uint64_t(subfileEnd - start) / kWordBytes + 1;
  try {
    records_.reserve(size_t(std::min<uint64_t>(words, maxRecords)));
  } catch (const std::bad_alloc&) {
  }
}

bool TextSearch::buildTable(int32_t offset, size_t budgetBytes, SharedTextTable& table) {
  using Record = subsublist_;
  uint64_t total = 0;
  int64_t first = INT64_MAX, end = INT64_MIN;
  for (const Record& r : records_) {
    total += r.textLength;
    first = std::min<int64_t>(first, r.textOffset);
    end = std::max<int64_t>(end, int64_t(r.textOffset) + r.textLength);
  }
  if (records_.empty()) {
    table = std::make_shared<const TextTable>();
    return true;
  }
  // The texts overlap when they would need more bytes than the span they cover.
  const bool overlapping = total > uint64_t(end - first);
  const size_t stored = size_t(overlapping ? uint64_t(end - first) : total);
  const size_t recordBytes = records_.size() * sizeof(Record);
  if (recordBytes > budgetBytes || stored > budgetBytes - recordBytes) return false;

  // A table of many records takes the scratch over rather than a copy of it:
  // fresh memory is costly to touch.
  const bool takeScratch = recordBytes >= TableArena::kBlockBytes;
  TableArena::Room room = arena_.allocate(takeScratch ? stored : recordBytes + stored);
  Record* records;
  uint8_t* bytes;
  std::shared_ptr<const void> storage;
  if (takeScratch) {
    struct Storage {
      RecordVector records;
      std::shared_ptr<const void> bytes;
    };
    auto owner = std::make_shared<Storage>(Storage{std::move(records_), std::move(room.block)});
    records_ = RecordVector();
    records = owner->records.data();
    bytes = static_cast<uint8_t*>(room.data);
    storage = std::move(owner);
  } else {
    records = static_cast<Record*>(room.data);
    std::memcpy(records, records_.data(), recordBytes);
    bytes = static_cast<uint8_t*>(room.data) + recordBytes;
    storage = std::move(room.block);
  }
  const size_t count = recordBytes / sizeof(Record);
  if (!overlapping) {
    uint32_t start = 0;
    for (size_t i = 0; i < count; ++i) {
      Record& r = records[i];
      file_.seek(at(offset, r.textOffset));
      const size_t got = file_.readUpTo(bytes + start, r.textLength);
      // Another program may have changed the file since the word scan.
      std::memset(bytes + start + got, 0, r.textLength - got);
      r.textStart = start;
      start += r.textLength;
    }
  } else {
    // Keep the bytes the texts span once. Every text was read at
    // offset + textOffset without wrapping, so the span is one run of the file.
    file_.seek(int64_t(offset) + first);
    const size_t got = file_.readUpTo(bytes, stored);
    std::memset(bytes + got, 0, stored - got);
    for (size_t i = 0; i < count; ++i)
      records[i].textStart = uint32_t(records[i].textOffset - first);
  }
  table = std::make_shared<const TextTable>(std::span<const Record>(records, count),
                                            Bytes(bytes, stored), std::move(storage));
  return true;
}

void TextSearch::releaseScratch() {
  constexpr size_t kKeepRecords = size_t(1) << 20;
  if (records_.capacity() > kKeepRecords) decltype(records_)().swap(records_);
  arena_.reset();
}

}  // namespace wad
