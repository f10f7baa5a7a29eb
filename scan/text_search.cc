#include "text_search.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "archive_format.h"
#include "little_endian.h"
#include "pointer_words.h"
#include "run_beside.h"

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

// Where the search of a subfile is, as the bytes of its progress part: the
// words scanned, at half weight after the held bytes' reading took the first half.
struct PartMeter {
  int64_t base;
  int64_t origin;
  int shift;
  int64_t at(int64_t pos) const { return base + ((pos - origin) >> shift); }
};

// The next word, from the file's position on, that could point into the
// subfile; leaves the file just after it. kNo at the subfile's end.
inline Found nextCandidate(ArchiveFile& file, int64_t subfileEnd, uint32_t limit,
                           const PartMeter& meter, ScanProgress& progress, int32_t& word) {
  while (file.position() < subfileEnd) {
    if (!progress.checkpoint(meter.at(file.position()))) return Found::kCancelled;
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

using Held = TextSearch::Held;

// followPointer from the held bytes when they have the word.
inline Found followPointer(const Held& held, ArchiveFile& file, int32_t offset,
                           int32_t firstPointer, uint32_t limit, int32_t& textOffset) {
  const int64_t target = at(offset, firstPointer);
  if (!held.holds(target, kWordBytes))
    return followPointer(file, offset, firstPointer, limit, textOffset);
  textOffset = decodeInt32(held.data + (target - held.start));
  return isPointer(textOffset, limit) ? Found::kYes : Found::kNo;
}

// measureText from the held bytes when they decide it. Past held bytes that a
// read error or the end of the file cut, the file is not asked again: it would
// fail or end there too.
inline bool measureText(const Held& held, ArchiveFile& file, int64_t textAt, size_t& length) {
  if (held.holds(textAt, kTextProbeBytes)) {
    const uint8_t* text = held.data + (textAt - held.start);
    const size_t there = std::min(kMaxTextBytes, held.size - size_t(textAt - held.start));
    if (text[0] == 0 || text[1] == 0) return false;
    if (const void* zero = std::memchr(text, 0, there)) {
      length = size_t(static_cast<const uint8_t*>(zero) - text);
      return true;
    }
    if (there == kMaxTextBytes || held.cutShort) {
      length = there;
      return true;
    }
  } else if (held.cutShort && textAt >= held.start) {
    return false;
  }
  return measureText(file, textAt, length);
}

// Runs of reads short enough that a cancel or a progress report waits for one only.
constexpr size_t kRunBytes = size_t(1) << 20;
// A table's texts from this many bytes on are copied on two threads when they
// are all in memory; below, the thread would cost about what it saves.
constexpr size_t kTwoThreadCopyBytes = size_t(1) << 20;

// Makes `buffer` hold at least `want` bytes; false when the memory cannot be had.
bool reserveLarge(uint8_t*& buffer, size_t& capacity, size_t want) {
  if (capacity >= want) return true;
  if (buffer) freeLarge(buffer, capacity);
  buffer = nullptr;
  capacity = 0;
  try {
    buffer = static_cast<uint8_t*>(allocateLarge(want));
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity = want;
  return true;
}

}  // namespace

TextSearch::~TextSearch() {
  if (holdBuffer_) freeLarge(holdBuffer_, holdCapacity_);
  if (windowBuffer_) freeLarge(windowBuffer_, windowCapacity_);
}

uint64_t TextSearch::readBound(int32_t size, int64_t bytesInFile, size_t holdLimit, bool mapped) {
  constexpr uint64_t b = ArchiveFile::kBlockSize;
  const uint64_t inFile = uint64_t(std::clamp<int64_t>(
      bytesInFile, 0, int64_t(std::max<int32_t>(size, 0)) + int64_t(kHoldMargin)));
  const uint64_t chunks = 32 * b;
  if (mapped) return chunks + 2 * inFile + 4 * b + readBound(size, bytesInFile, holdLimit);
  if (size <= 0 || size_t(size) <= holdLimit) return chunks + inFile + 4 * b;
  const uint64_t w = windowBytes(holdLimit);
  const uint64_t k = std::max<uint64_t>(1, (inFile + w - 1) / w);
  return chunks + (k * k + k + 3) * (inFile + k * kHoldMargin + 2 * b);
}

template <class Meter>
bool TextSearch::readHeld(int64_t pos, size_t n, uint8_t* buffer, ScanProgress& progress, Meter at,
                          Held& held) {
  // Nothing can be read before the file's start (a subfile may start up to its
  // preamble before it): the held bytes start at 0 then.
  if (pos < 0) {
    n -= std::min(n, size_t(-(pos + 1)) + 1);
    pos = 0;
  }
  size_t got = 0;
  bool failed = false;
  while (got < n) {
    if (!progress.checkpoint(at(got))) return false;
    const size_t want = std::min(kRunBytes, n - got);
    const size_t placed = file_.readRun(pos + int64_t(got), want, buffer + got, failed);
    got += placed;
    if (placed < want) break;
  }
  held = {pos, buffer, got, got < n};
  return true;
}

bool TextSearch::hold(int32_t offset, int32_t size, ScanProgress& progress) {
  held_ = Held();
  if (size <= 0 || size_t(size) > holdLimit_) return true;
  const size_t want = size_t(size) + kHoldMargin;
  // Without the memory, the subfile is searched through the cache instead.
  if (!reserveLarge(holdBuffer_, holdCapacity_, want)) return true;
  return readHeld(
      offset, want, holdBuffer_, progress, [](size_t done) { return int64_t(done / 2); }, held_);
}

bool TextSearch::reserveWindows(size_t bytes) {
  return reserveLarge(holdBuffer_, holdCapacity_, bytes) &&
         reserveLarge(windowBuffer_, windowCapacity_, bytes);
}

bool TextSearch::skipChunk(int64_t subfileEnd, bool& valid) {
  int32_t length;
  if (!readInt32(file_, length)) return false;
  // The bound counts from just after the length word, so a chunk that ends flush
  // with the subfile does not fit.
  const int64_t after = file_.position();
  valid = length >= kMinChunkLength && after + length <= subfileEnd;
  if (valid) {
    file_.skip(int64_t(length) - kWordBytes);
  } else if (length < kMinChunkLength) {
    noTable_.check = SubfileCheck::kChunkTooShort;
    noTable_.value = length;
    noTable_.limit = kMinChunkLength;
  } else {
    noTable_.check = SubfileCheck::kChunkPastBound;
    noTable_.value = after + length;
    noTable_.limit = subfileEnd;
  }
  noTable_.position = after - kWordBytes;
  return true;
}

SearchResult TextSearch::run(const Subfile& subfile, bool extendedLayout, size_t budgetBytes,
                             ScanProgress& progress, SharedTextTable& table) {
  const int32_t offset = subfile.offset;
  const int64_t subfileEnd = wrappingAdd(offset, subfile.size);
  bool valid = false;

  file_.seek(at(offset, extendedLayout ? kPreambleExtended : kPreamblePlain));
  const int leading = extendedLayout ? kLeadingChunksExtended : kLeadingChunksPlain;
  noTable_ = {SubfileCheck::kNotSearched, ChunkKind::kLeading, 0, int8_t(leading)};
  for (int i = 0; i < leading; ++i) {
    noTable_.chunkNumber = int8_t(i + 1);
    if (!skipChunk(subfileEnd, valid)) return SearchResult::kReadFailed;
    if (!valid) return SearchResult::kNoTextTable;
  }

  // The record chunk: its length counts its two header words, and its end is
  // not held to the subfile.
  int32_t length, count;
  if (!readInt32(file_, length) || !readInt32(file_, count)) return SearchResult::kReadFailed;
  if (length < kMinRecordChunk || count < 1 || int64_t(count) * kRecordBytes > length) {
    const int64_t at = file_.position() - kRecordChunkHeaderBytes;
    if (length < kMinRecordChunk)
      noTable_ = {SubfileCheck::kRecordChunkTooShort,
                  ChunkKind::kRecord,
                  1,
                  1,
                  at,
                  length,
                  kMinRecordChunk};
    else if (count < 1)
      noTable_ = {SubfileCheck::kNoRecords, ChunkKind::kRecord, 1, 1, at, count};
    else
      noTable_ = {SubfileCheck::kRecordsPastLength,
                  ChunkKind::kRecord,
                  1,
                  1,
                  at,
                  int64_t(count) * kRecordBytes,
                  length};
    return SearchResult::kNoTextTable;
  }
  file_.skip(int64_t(length) - kRecordChunkHeaderBytes);

  noTable_ = {SubfileCheck::kNotSearched, ChunkKind::kTrailing, 0, int8_t(kTrailingChunks)};
  for (int i = 0; i < kTrailingChunks; ++i) {
    noTable_.chunkNumber = int8_t(i + 1);
    if (!skipChunk(subfileEnd, valid)) return SearchResult::kReadFailed;
    if (!valid) return SearchResult::kNoTextTable;
  }
  if (uint64_t(file_.position()) % kWordBytes != 0) {
    noTable_ = {SubfileCheck::kRegionMisaligned, ChunkKind::kRegion, 0, 0, file_.position()};
    return SearchResult::kNoTextTable;
  }

  if (file_.position() < subfileEnd && subfile.size > 0 &&
      (size_t(subfile.size) >= mapFrom_ || size_t(subfile.size) > holdLimit_)) {
    if (const std::optional<SearchResult> result =
            searchMapped(offset, subfile.size, subfileEnd, budgetBytes, progress, table))
      return *result;
  }

  const size_t maxRecords = budgetBytes / sizeof(subsublist_);
  held_ = Held();
  SearchResult result;
  if (file_.position() < subfileEnd && subfile.size > 0 && size_t(subfile.size) > holdLimit_ &&
      reserveWindows(windowBytes(holdLimit_) + kHoldMargin)) {
    result = scanWindows(offset, subfile.size, subfileEnd, maxRecords, progress);
  } else {
    if (file_.position() < subfileEnd && !hold(offset, subfile.size, progress))
      return SearchResult::kCancelled;
    result = scanWords(offset, subfile.size, subfileEnd, maxRecords, progress);
  }
  if (result == SearchResult::kTextTable) result = buildTable(offset, budgetBytes, progress, table);
  held_ = Held();
  return result;
}

std::optional<SearchResult> TextSearch::searchMapped(int32_t offset, int32_t size,
                                                     int64_t subfileEnd, size_t budgetBytes,
                                                     ScanProgress& progress,
                                                     SharedTextTable& table) {
  const SourceMapping* mapping = file_.mapping();
  if (!mapping) return std::nullopt;
  const int64_t regionStart = file_.position();
  // The bytes a held copy would have: [offset, offset + size + kHoldMargin),
  // from the file's start on, up to where the file ended when it was mapped.
  int64_t start = offset;
  uint64_t want = uint64_t(size) + kHoldMargin;
  if (start < 0) {
    want -= std::min<uint64_t>(want, uint64_t(-start));
    start = 0;
  }
  const MappedView view = mapping->view(start, size_t(want));
  held_ = {start, view.data, view.size, view.size < want, false};
  if (!readMissingPages(held_, progress)) {
    held_ = Held();
    return SearchResult::kCancelled;
  }
  SearchResult result =
      scanWords(offset, size, subfileEnd, budgetBytes / sizeof(subsublist_), progress);
  if (result == SearchResult::kTextTable) result = buildTable(offset, budgetBytes, progress, table);
  held_ = Held();
  // Checked after the texts were copied out of the mapping: a cut found here
  // may have put zeros in them, or in the words that led to them.
  if (result == SearchResult::kCancelled || !mapping->cut()) return result;
  file_.dropMapping();
  table.reset();
  file_.seek(regionStart);
  return std::nullopt;
}

bool TextSearch::readMissingPages(Held& held, ScanProgress& progress) {
  static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(kRunBytes / page + 2);
  for (size_t done = 0; done < held.size; done += kRunBytes) {
    if (!progress.checkpoint(int64_t(done / 2))) return false;
    const size_t n = std::min(kRunBytes, held.size - done);
    const uintptr_t from = reinterpret_cast<uintptr_t>(held.data + done) & ~uintptr_t(page - 1);
    const size_t length = reinterpret_cast<uintptr_t>(held.data + done + n) - from;
    // Where the system will not tell (a file the user may not write), it reads.
    const bool inMemory =
        ::mincore(reinterpret_cast<void*>(from), length, resident.data()) == 0 &&
        std::all_of(resident.begin(), resident.begin() + ptrdiff_t((length + page - 1) / page),
                    [](unsigned char r) { return (r & 1) != 0; });
    if (!inMemory) {
      if (!missingRun_) missingRun_.reset(new uint8_t[kRunBytes]);
      // A failed or short read is met again, as a fault, by the word scan.
      bool failed = false;
      file_.readRun(held.start + int64_t(done), n, missingRun_.get(), failed);
      held.readFirst = true;
    }
#ifdef MADV_POPULATE_READ
    // Pages past a cut make it stop with an error, not a signal; the word scan
    // meets them.
    ::madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_READ);
#endif
  }
  return true;
}

SearchResult TextSearch::scanWords(int32_t offset, int32_t size, int64_t subfileEnd,
                                   size_t maxRecords, ScanProgress& progress) {
  records_.clear();
  reserveRecords(subfileEnd, maxRecords);
  const uint32_t limit = pointerLimit(size);
  const Held& held = held_;
  // Mapped bytes in memory are not read first: the word scan is the whole part.
  const PartMeter meter = held.size && held.readFirst ? PartMeter{int64_t(size) / 2, offset, 1}
                                                      : PartMeter{0, offset, 0};

  // The candidate word ending at `after`: follow it, measure its text, keep it.
  auto visit = [&](int32_t firstPointer, int64_t after) -> SearchResult {
    int32_t textOffset;
    const Found second = followPointer(held, file_, offset, firstPointer, limit, textOffset);
    if (second == Found::kReadFailed) return SearchResult::kReadFailed;
    size_t length = 0;
    if (second == Found::kYes && measureText(held, file_, at(offset, textOffset), length)) {
      if (records_.size() >= maxRecords) return SearchResult::kOverBudget;
      records_.push_back({truncateToInt32(after - kWordBytes - offset), firstPointer, textOffset, 0,
                          uint16_t(length)});
    }
    return SearchResult::kTextTable;
  };

  // Candidates from the held bytes, a batch at a time: the words their
  // pointers lead to, and then the texts, are fetched from memory together
  // rather than one after another (the places are random in a large subfile).
  struct Candidate {
    int64_t after;  // the position just after the candidate word
    int32_t firstPointer, textOffset;
  };
  constexpr size_t kBatch = 32;
  auto heldByte = [&](int64_t pos) { return held.data + (pos - held.start); };
  auto visitBatch = [&](Candidate* batch, size_t n) -> SearchResult {
    for (size_t i = 0; i < n; ++i) {
      const int64_t target = at(offset, batch[i].firstPointer);
      if (held.holds(target, kWordBytes)) __builtin_prefetch(heldByte(target));
    }
    size_t texts = 0;  // batch[0, texts) lead to a second pointer, in order
    auto measureTexts = [&]() -> SearchResult {
      for (size_t i = 0; i < texts; ++i) {
        const int64_t textAt = at(offset, batch[i].textOffset);
        if (held.holds(textAt, kTextProbeBytes)) __builtin_prefetch(heldByte(textAt));
      }
      for (size_t i = 0; i < texts; ++i) {
        const Candidate& c = batch[i];
        size_t length = 0;
        if (!measureText(held, file_, at(offset, c.textOffset), length)) continue;
        if (records_.size() >= maxRecords) return SearchResult::kOverBudget;
        records_.push_back({truncateToInt32(c.after - kWordBytes - offset), c.firstPointer,
                            c.textOffset, 0, uint16_t(length)});
      }
      texts = 0;
      return SearchResult::kTextTable;
    };
    for (size_t i = 0; i < n; ++i) {
      const int64_t target = at(offset, batch[i].firstPointer);
      if (!held.holds(target, kWordBytes)) {
        // Read from the file, in order after the candidates before it.
        SearchResult r = measureTexts();
        if (r == SearchResult::kTextTable) r = visit(batch[i].firstPointer, batch[i].after);
        if (r != SearchResult::kTextTable) return r;
        continue;
      }
      const int32_t textOffset = decodeInt32(heldByte(target));
      if (isPointer(textOffset, limit))
        batch[texts++] = {batch[i].after, batch[i].firstPointer, textOffset};
    }
    return measureTexts();
  };

  // The words the held bytes hold whole, a block at a time; all in memory.
  // Each group of words gives its candidates as a mask, taken lowest bit first.
  int64_t pos = file_.position();
  const int64_t heldWordsEnd =
      held.size >= size_t(kWordBytes)
          ? std::min<int64_t>(subfileEnd, held.start + int64_t(held.size) - (kWordBytes - 1))
          : pos;
  if (size_t(size) >= CandidateSweep::kMinSubfileBytes && held.start == offset &&
      (held.size >= size_t(size) + kHoldMargin || held.cutShort) &&
      int64_t(offset) + size <= INT32_MAX && pos >= offset) {
    // The held bytes have every place the pointers can lead to, or all the
    // file has there: the candidates are followed in the order of those places.
    sweep_.begin(held.data, size, held.size, size_t(heldWordsEnd - pos) / kWordBytes + 1);
    auto elsewhere = [&](int32_t firstPointer, int32_t wordOffset) {
      switch (visit(firstPointer, int64_t(offset) + wordOffset + kWordBytes)) {
        case SearchResult::kReadFailed:
          return CandidateSweep::Outcome::kReadFailed;
        case SearchResult::kOverBudget:
          return CandidateSweep::Outcome::kOverBudget;
        default:
          return CandidateSweep::Outcome::kDone;
      }
    };
    while (pos < heldWordsEnd) {
      if (!progress.checkpoint(meter.at(pos))) return SearchResult::kCancelled;
      const int64_t blockEnd =
          std::min<int64_t>(heldWordsEnd, pos + int64_t(ArchiveFile::kBlockSize));
      pos = offset + sweep_.gather(pos - offset, blockEnd - offset);
      if (!sweep_.full() && pos < heldWordsEnd) continue;
      switch (sweep_.follow(maxRecords, progress, elsewhere, records_)) {
        case CandidateSweep::Outcome::kDone:
          break;
        case CandidateSweep::Outcome::kReadFailed:
          return SearchResult::kReadFailed;
        case CandidateSweep::Outcome::kOverBudget:
          return SearchResult::kOverBudget;
        case CandidateSweep::Outcome::kCancelled:
          return SearchResult::kCancelled;
      }
    }
  }
  Candidate batch[kBatch];
  size_t n = 0;
  while (pos < heldWordsEnd) {
    if (!progress.checkpoint(meter.at(pos))) return SearchResult::kCancelled;
    const int64_t blockEnd =
        std::min<int64_t>(heldWordsEnd, pos + int64_t(ArchiveFile::kBlockSize));
    while (pos < blockEnd) {
      const uint8_t* words = held.data + (pos - held.start);
      const size_t count =
          std::min(kMaskWords, size_t(blockEnd - pos + kWordBytes - 1) / kWordBytes);
      for (uint64_t mask = pointerWordMask(words, count, limit); mask != 0; mask &= mask - 1) {
        const size_t i = size_t(__builtin_ctzll(mask));
        batch[n++] = {pos + int64_t(kWordBytes * (i + 1)), decodeInt32(words + kWordBytes * i), 0};
        if (n < kBatch) continue;
        const SearchResult r = visitBatch(batch, n);
        if (r != SearchResult::kTextTable) return r;
        n = 0;
      }
      pos += int64_t(kWordBytes * count);
    }
  }
  if (const SearchResult r = visitBatch(batch, n); r != SearchResult::kTextTable) return r;

  // The rest through the file: subfiles too large to hold, or held bytes that
  // the end of the file or a read error cut short.
  file_.seek(pos);
  constexpr unsigned kCandidatesPerCheckpoint = 64;  // each may read elsewhere
  unsigned sinceCheckpoint = 0;
  int32_t firstPointer;
  for (;;) {
    const Found candidate = nextCandidate(file_, subfileEnd, limit, meter, progress, firstPointer);
    if (candidate == Found::kNo) return SearchResult::kTextTable;
    if (candidate == Found::kReadFailed) return SearchResult::kReadFailed;
    if (candidate == Found::kCancelled) return SearchResult::kCancelled;
    if (++sinceCheckpoint == kCandidatesPerCheckpoint) {
      sinceCheckpoint = 0;
      if (!progress.checkpoint(meter.at(file_.position()))) return SearchResult::kCancelled;
    }
    const int64_t after = file_.position();  // the scan goes on from here
    const SearchResult r = visit(firstPointer, after);
    if (r != SearchResult::kTextTable) return r;
    file_.seek(after);
  }
}

SearchResult TextSearch::scanWindows(int32_t offset, int32_t size, int64_t subfileEnd,
                                     size_t maxRecords, ScanProgress& progress) {
  records_.clear();
  reserveRecords(subfileEnd, maxRecords);
  const uint32_t limit = pointerLimit(size);
  const int64_t regionStart = file_.position();
  const int64_t window = int64_t(windowBytes(holdLimit_));
  const size_t want = size_t(window) + kHoldMargin;
  const int64_t windows = (int64_t(size) + window - 1) / window;
  // The window a pointer leads into; a pointer equal to the size lies in the
  // last window, whose margin holds the word and text there.
  auto windowOf = [&](int32_t pointer) { return std::min<int64_t>(pointer / window, windows - 1); };

  // Progress: the passes over the region, each an equal share of the part.
  const double passes = double(windows * windows + 1);
  const double regionBytes = double(std::max<int64_t>(subfileEnd - regionStart, 1));
  int64_t pass = 0;
  auto meter = [&](int64_t pos) {
    return int64_t(double(size) * (double(pass) + double(pos - regionStart) / regionBytes) /
                   passes);
  };

  std::unique_ptr<uint8_t[]> run(new uint8_t[kRunBytes]);
  int64_t failAt = subfileEnd;  // the first word, in region order, whose reads fail
  bool overBudget = false;

  // One pass: the region's words whose pointer leads into window `k` (or, on
  // the pass for the end of the file, any window from k on), followed through
  // `a` (window k) and, to the text, through `b`.
  auto streamRegion = [&](int64_t k, int64_t j, const Held& a, const Held& b, bool beyond) -> bool {
    // Follows the word at `wordAt` whose value is the candidate P; false when
    // a read fails there (the scan ends at that word).
    auto visit = [&](int32_t firstPointer, int64_t wordAt) {
      const int64_t into = windowOf(firstPointer);
      if (beyond ? into < k : into != k) return true;
      int32_t textOffset;
      const Found second = followPointer(a, file_, offset, firstPointer, limit, textOffset);
      if (second == Found::kReadFailed) {
        failAt = wordAt;
        return false;
      }
      if (second == Found::kNo || (!beyond && windowOf(textOffset) != j)) return true;
      size_t length = 0;
      if (!measureText(b, file_, at(offset, textOffset), length) || overBudget) return true;
      if (records_.size() >= maxRecords) {
        overBudget = true;
        return true;
      }
      records_.push_back(
          {truncateToInt32(wordAt - offset), firstPointer, textOffset, 0, uint16_t(length)});
      return true;
    };
    int64_t pos = regionStart;
    while (pos < failAt) {
      if (!progress.checkpoint(meter(pos))) return false;
      const uint64_t wordsLeft = (uint64_t(failAt - pos) + 3) / kWordBytes;
      const size_t n = size_t(std::min<uint64_t>(wordsLeft * kWordBytes, kRunBytes));
      bool failed = false;
      const size_t whole = file_.readRun(pos, n, run.get(), failed) / kWordBytes;
      for (size_t i = 0; i < whole;) {
        i += findPointerWord(run.get() + kWordBytes * i, whole - i, limit);
        if (i == whole) break;
        if (!visit(decodeInt32(run.get() + kWordBytes * i), pos + int64_t(kWordBytes * i)))
          return true;
        ++i;
      }
      pos += int64_t(kWordBytes * whole);
      if (kWordBytes * whole < n) {
        // The run ended early: the scan's read of the next word ends or fails there.
        file_.seek(pos);
        int32_t word;
        if (!readInt32(file_, word)) {
          failAt = pos;
          return true;
        }
        if (isPointer(word, limit) && !visit(word, pos)) return true;
        pos += kWordBytes;
      }
    }
    return true;
  };

  auto load = [&](int64_t k, uint8_t* buffer, Held& held) {
    return readHeld(
        int64_t(offset) + k * window, want, buffer, progress,
        [&](size_t) { return meter(regionStart); }, held);
  };
  for (int64_t k = 0; k < windows; ++k) {
    Held a;
    if (!load(k, holdBuffer_, a)) return SearchResult::kCancelled;
    // The file ends before window k: every word that leads into it or past it
    // fails to be read; one pass finds the first.
    const bool beyond = a.size == 0;
    for (int64_t j = 0; j < windows; ++j, ++pass) {
      Held b = a;
      if (beyond) {
        b = Held();  // a text there, if the file grew, is read from the file
      } else if (j != k) {
        if (!load(j, windowBuffer_, b)) return SearchResult::kCancelled;
        if (b.size == 0) break;  // no text can start past the end of the file
      }
      if (!streamRegion(k, j, a, b, beyond)) return SearchResult::kCancelled;
      if (beyond) break;
    }
    if (beyond) break;
  }
  if (failAt < subfileEnd) return SearchResult::kReadFailed;
  if (overBudget) return SearchResult::kOverBudget;
  // Each pass found its records in order; put the passes' records in order.
  std::sort(records_.begin(), records_.end(), [](const subsublist_& x, const subsublist_& y) {
    return x.pointerOffset < y.pointerOffset;
  });
  return SearchResult::kTextTable;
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

SearchResult TextSearch::buildTable(int32_t offset, size_t budgetBytes, ScanProgress& progress,
                                    SharedTextTable& table) {
  using Record = subsublist_;
  const Held& held = held_;
  uint64_t total = 0;
  int64_t first = INT64_MAX, end = INT64_MIN;
  bool allHeld = held.size > 0;
  for (const Record& r : records_) {
    total += r.textLength;
    first = std::min<int64_t>(first, r.textOffset);
    end = std::max<int64_t>(end, int64_t(r.textOffset) + r.textLength);
    allHeld = allHeld && held.holds(at(offset, r.textOffset), r.textLength);
  }
  if (records_.empty()) {
    table = std::make_shared<const TextTable>();
    return SearchResult::kTextTable;
  }
  // The texts overlap when they would need more bytes than the span they cover.
  const bool overlapping = total > uint64_t(end - first);
  const size_t stored = size_t(overlapping ? uint64_t(end - first) : total);
  const size_t recordBytes = records_.size() * sizeof(Record);
  if (recordBytes > budgetBytes || stored > budgetBytes - recordBytes)
    return SearchResult::kOverBudget;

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
  // Texts all in memory are copied in two halves at once, when there are
  // enough of them to be worth a second thread (the copy then reads nothing).
  const bool twoThreads = allHeld && stored >= kTwoThreadCopyBytes;
  auto copyInHalves = [&](size_t n, auto&& copyPart, size_t half) {
    return runBoth(twoThreads && half > 0 && half < n, [&] { return copyPart(0, half); },
                   [&] { return copyPart(half, n); });
  };
  // Copies n bytes at pos from the held bytes, or reads them; zeros for bytes
  // the file no longer has (another program may have cut it since the word scan).
  auto copy = [&](int64_t pos, size_t n, uint8_t* dst) {
    size_t got;
    if (held.holds(pos, n)) {
      std::memcpy(dst, held.data + (pos - held.start), n);
      got = n;
    } else {
      file_.seek(pos);
      got = file_.readUpTo(dst, n);
    }
    std::memset(dst + got, 0, n - got);
  };
  if (!overlapping) {
    // About a MiB of text bytes copied, at most 4 MiB, between two looks at the flag.
    constexpr size_t kRecordsPerCheckpoint = size_t(1) << 12;
    uint32_t start = 0;
    for (size_t i = 0; i < count; ++i) {
      records[i].textStart = start;
      start += records[i].textLength;
    }
    // Texts that were not held are read in file order, so that the cache
    // reads each block once however the texts lie.
    std::vector<uint32_t> order;
    if (held.size == 0) {
      order.resize(count);
      for (size_t i = 0; i < count; ++i) order[i] = uint32_t(i);
      std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return records[x].textOffset < records[y].textOffset;
      });
    }
    auto copyRecords = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        if ((i - from) % kRecordsPerCheckpoint == 0 && progress.cancelled()) return false;
        const Record& r = records[order.empty() ? i : order[i]];
        copy(at(offset, r.textOffset), r.textLength, bytes + r.textStart);
      }
      return true;
    };
    if (!copyInHalves(count, copyRecords, count / 2)) return SearchResult::kCancelled;
  } else {
    // Keep the bytes the texts span once. Every text was read at
    // offset + textOffset without wrapping, so the span is one run of the file,
    // copied a run at a time so that a cancel waits for one run only.
    auto copyRuns = [&](size_t from, size_t to) {
      for (size_t done = from; done < to; done += kRunBytes) {
        if (progress.cancelled()) return false;
        copy(int64_t(offset) + first + int64_t(done), std::min(kRunBytes, to - done),
             bytes + done);
      }
      return true;
    };
    if (!copyInHalves(stored, copyRuns, stored / 2 / kRunBytes * kRunBytes))
      return SearchResult::kCancelled;
    for (size_t i = 0; i < count; ++i)
      records[i].textStart = uint32_t(records[i].textOffset - first);
  }
  table = std::make_shared<const TextTable>(std::span<const Record>(records, count),
                                            Bytes(bytes, stored), std::move(storage));
  return SearchResult::kTextTable;
}

void TextSearch::releaseScratch() {
  constexpr size_t kKeepRecords = size_t(1) << 20;
  if (records_.capacity() > kKeepRecords) decltype(records_)().swap(records_);
  arena_.reset();
  sweep_.release();
  held_ = Held();
  constexpr size_t kKeepHeldBytes = size_t(16) << 20;
  if (holdCapacity_ > kKeepHeldBytes) {
    freeLarge(holdBuffer_, holdCapacity_);
    holdBuffer_ = nullptr;
    holdCapacity_ = 0;
  }
  if (windowCapacity_ > kKeepHeldBytes) {
    freeLarge(windowBuffer_, windowCapacity_);
    windowBuffer_ = nullptr;
    windowCapacity_ = 0;
  }
}

}  // namespace wad
