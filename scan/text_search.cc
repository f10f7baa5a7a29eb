#include "text_search.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive_format.h"
#include "little_endian.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wad {
namespace {

// A word can point into the subfile when it is positive, a multiple of 4 and at
// most the subfile's size. `limit` is the size, or 0 when the size is not positive.
inline bool isPointer(int32_t word, uint32_t limit) {
  return ((uint32_t(word) - 1u) < limit) & ((word & 3) == 0);
}

// The absolute position of `relative` bytes into the subfile at `offset`,
// formed like every sum of archive numbers: as a 32-bit value.
inline int64_t at(int32_t offset, int32_t relative) { return wrappingAdd(offset, relative); }

}  // namespace

namespace {

size_t findPointerWordFrom(const uint8_t* words, size_t i, size_t count, uint32_t limit) {
  for (; i < count; ++i) {
    if (isPointer(decodeInt32(words + 4 * i), limit)) return i;
  }
  return count;
}

// Most words are no candidate, and whether one is varies at random over random
// data: the loops below test a group of words without a branch and leave a
// group that holds a candidate to the word-by-word loop. SSE2 and AVX2 compare
// only signed numbers; flipping the top bit of both sides makes a signed
// compare answer the unsigned one.
#if defined(__SSE2__)
size_t findPointerWordSse2(const uint8_t* words, size_t count, uint32_t limit) {
  const __m128i one = _mm_set1_epi32(1);
  const __m128i three = _mm_set1_epi32(3);
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi32(INT32_MIN);
  const __m128i flippedLimit = _mm_set1_epi32(int32_t(limit ^ 0x80000000u));
  auto candidates = [&](const uint8_t* p) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i inRange =
        _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(w, one), flip), flippedLimit);
    const __m128i aligned = _mm_cmpeq_epi32(_mm_and_si128(w, three), zero);
    return _mm_and_si128(inRange, aligned);
  };
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint8_t* p = words + 4 * i;
    const __m128i any = _mm_or_si128(_mm_or_si128(candidates(p), candidates(p + 16)),
                                     _mm_or_si128(candidates(p + 32), candidates(p + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  return findPointerWordFrom(words, i, count, limit);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WADTEXTS_HAVE_AVX2 1
__attribute__((target("avx2"))) inline __m256i avx2Candidates(const uint8_t* p, __m256i flipped,
                                                              __m256i flippedLimit) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i below = _mm256_xor_si256(_mm256_sub_epi32(w, _mm256_set1_epi32(1)), flipped);
  const __m256i inRange = _mm256_cmpgt_epi32(flippedLimit, below);
  const __m256i aligned =
      _mm256_cmpeq_epi32(_mm256_and_si256(w, _mm256_set1_epi32(3)), _mm256_setzero_si256());
  return _mm256_and_si256(inRange, aligned);
}

__attribute__((target("avx2"))) size_t findPointerWordAvx2(const uint8_t* words, size_t count,
                                                           uint32_t limit) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i flippedLimit = _mm256_set1_epi32(int32_t(limit ^ 0x80000000u));
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const uint8_t* p = words + 4 * i;
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(avx2Candidates(p, flip, flippedLimit),
                                        avx2Candidates(p + 32, flip, flippedLimit)),
                        _mm256_or_si256(avx2Candidates(p + 64, flip, flippedLimit),
                                        avx2Candidates(p + 96, flip, flippedLimit)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  return findPointerWordFrom(words, i, count, limit);
}
#endif

using FindPointerWord = size_t (*)(const uint8_t*, size_t, uint32_t);

FindPointerWord chooseFindPointerWord() {
#if defined(WADTEXTS_HAVE_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return findPointerWordAvx2;
#endif
#if defined(__SSE2__)
  return findPointerWordSse2;
#else
  return [](const uint8_t* words, size_t count, uint32_t limit) {
    return findPointerWordFrom(words, 0, count, limit);
  };
#endif
}

}  // namespace

size_t findPointerWord(const uint8_t* words, size_t count, uint32_t limit) {
  static const FindPointerWord find = chooseFindPointerWord();
  return find(words, count, limit);
}

bool TextSearch::readInt32(int32_t& value) {
  uint8_t b[4];
  if (!file_.readExact(b, 4)) return false;
  value = decodeInt32(b);
  return true;
}

bool TextSearch::skipChunk(int64_t subfileEnd, bool& valid) {
  int32_t length;
  if (!readInt32(length)) return false;
  // The bound counts from just after the length word, so a chunk that ends flush
  // with the subfile does not fit.
  const int64_t after = file_.position();
  valid = length >= kMinChunkLength && after + length <= subfileEnd;
  if (valid) file_.skip(int64_t(length) - kWordBytes);
  return true;
}

SearchResult TextSearch::run(const Subfile& subfile, bool extendedLayout, size_t budgetBytes,
                             SharedTextTable& table) {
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
  if (!readInt32(length) || !readInt32(count)) return SearchResult::kReadFailed;
  if (length < kMinRecordChunk || count < 1 || int64_t(count) * kRecordBytes > length)
    return SearchResult::kNoTextTable;
  file_.skip(int64_t(length) - kRecordChunkHeaderBytes);

  for (int i = 0; i < kTrailingChunks; ++i) {
    if (!skipChunk(subfileEnd, valid)) return SearchResult::kReadFailed;
    if (!valid) return SearchResult::kNoTextTable;
  }
  if (uint64_t(file_.position()) % kWordBytes != 0) return SearchResult::kNoTextTable;

  const size_t maxRecords = budgetBytes / sizeof(subsublist_);
  SearchResult result = scanWords(offset, subfile.size, subfileEnd, maxRecords);
  if (result != SearchResult::kTextTable) return result;
  if (!buildTable(offset, budgetBytes, table)) return SearchResult::kOverBudget;
  return SearchResult::kTextTable;
}

SearchResult TextSearch::scanWords(int32_t offset, int32_t size, int64_t subfileEnd,
                                   size_t maxRecords) {
  records_.clear();
  const uint32_t limit = size > 0 ? uint32_t(size) : 0;
  int64_t pos = file_.position();
  // Room for as many records as the region has words, or the budget allows: a
  // reservation only, whose pages are touched as records come, so that the
  // scratch never grows by copying. Without it the scratch grows as needed.
  if (pos < subfileEnd) {
    const uint64_t words = uint64_t(subfileEnd - pos) / 4 + 1;
    try {
      records_.reserve(size_t(std::min<uint64_t>(words, maxRecords)));
    } catch (const std::bad_alloc&) {
    }
  }
  uint8_t text[kMaxTextBytes];

  while (pos < subfileEnd) {
    // Fast path: run over the words the cache holds, up to the first pointer.
    const uint64_t wordsLeft = (uint64_t(subfileEnd - pos) + 3) / 4;
    const size_t want = size_t(std::min<uint64_t>(wordsLeft * 4, ArchiveFile::kBlockSize));
    ArchiveFile::View view = file_.peek(want);
    const size_t whole = view.size / 4;
    const size_t i = findPointerWord(view.data, whole, limit);
    int32_t word = i < whole ? decodeInt32(view.data + 4 * i) : 0;
    pos += int64_t(4 * i);
    if (i == whole) {
      if (whole > 0) {
        file_.seek(pos);
        continue;
      }
      // A word across a block boundary, or at the end of the file.
      file_.seek(pos);
      if (!readInt32(word)) return SearchResult::kReadFailed;
      if (!isPointer(word, limit)) {
        pos += 4;
        continue;
      }
    }
    const int64_t next = pos + 4;
    const int32_t firstPointer = word;
    pos = next;

    int32_t textOffset;
    file_.seek(at(offset, firstPointer));
    if (!readInt32(textOffset)) return SearchResult::kReadFailed;
    if (!isPointer(textOffset, limit)) {
      file_.seek(pos);
      continue;
    }
    // The text is measured where the cache holds it; it is copied out only
    // when it runs across a block boundary or to the end of the file.
    file_.seek(at(offset, textOffset));
    const ArchiveFile::View held = file_.peek(kMaxTextBytes);
    constexpr size_t kUnmeasured = kMaxTextBytes + 1;
    size_t length = kUnmeasured;
    if (held.size >= 2) {
      if (held.data[0] == 0 || held.data[1] == 0) {
        file_.seek(pos);
        continue;
      }
      const void* zero = std::memchr(held.data, 0, held.size);
      if (zero)
        length = size_t(static_cast<const uint8_t*>(zero) - held.data);
      else if (held.size == kMaxTextBytes)
        length = kMaxTextBytes;
    } else {
      uint8_t probe[2];
      if (file_.readUpTo(probe, 2) != 2 || probe[0] == 0 || probe[1] == 0) {
        file_.seek(pos);
        continue;
      }
    }
    if (length == kUnmeasured) {
      file_.seek(at(offset, textOffset));
      const size_t got = file_.readUpTo(text, kMaxTextBytes);
      length = textOf(Bytes(text, got)).size();
    }
    if (records_.size() >= maxRecords) return SearchResult::kOverBudget;
    records_.push_back(
        {truncateToInt32(next - 4 - offset), firstPointer, textOffset, 0, uint16_t(length)});
    file_.seek(pos);
  }
  return SearchResult::kTextTable;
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
