#include "span_scan.h"

#include <algorithm>
#include <cstdint>

#include "archive_format.h"
#include "little_endian.h"
#include "pointer_words.h"
#include "text_probe.h"

namespace wad {
namespace {

// Where the search of a subfile is, as the bytes of its progress part: the
// words scanned, at half weight after the held bytes' reading took the first half.
struct PartMeter {
  int64_t base;
  int64_t origin;
  int shift;
  int64_t at(int64_t pos) const { return base + ((pos - origin) >> shift); }
};

// Calls visit(word, after) for each word from the file's position on, up to
// `end`, that could point into the subfile (`after`: the position just past
// it), through the file's cache; kFinished at the end.
template <class Visit>
SearchEnd forEachCandidateInFile(ArchiveFile& file, int64_t end, uint32_t limit,
                                 const PartMeter& meter, ScanProgress& progress, Visit visit) {
  constexpr unsigned kCandidatesPerCheckpoint = 64;  // each may read elsewhere
  unsigned sinceCheckpoint = 0;
  // Follows the candidate that ends at the file's position; the scan goes on
  // from there.
  auto follow = [&](int32_t word) {
    if (++sinceCheckpoint == kCandidatesPerCheckpoint) {
      sinceCheckpoint = 0;
      if (!progress.checkpoint(meter.at(file.position()))) return SearchEnd::kCancelled;
    }
    const int64_t after = file.position();
    const SearchEnd r = visit(word, after);
    file.seek(after);
    return r;
  };
  while (file.position() < end) {
    if (!progress.checkpoint(meter.at(file.position()))) return SearchEnd::kCancelled;
    // Run over the words the cache holds, up to the first candidate.
    const uint64_t wordsLeft = (uint64_t(end - file.position()) + 3) / kWordBytes;
    const ArchiveFile::View view =
        file.peek(size_t(std::min<uint64_t>(wordsLeft * kWordBytes, ArchiveFile::kBlockSize)));
    const size_t whole = view.size / kWordBytes;
    if (whole == 0) {
      // A word across a block boundary, or at the end of the file.
      uint8_t b[kWordBytes];
      if (!file.readExact(b, kWordBytes)) return SearchEnd::kReadFailed;
      const int32_t word = decodeInt32(b);
      if (!isPointer(word, limit)) continue;
      if (const SearchEnd r = follow(word); r != SearchEnd::kFinished) return r;
      continue;
    }
    const size_t i = findPointerWord(view.data, whole, limit);
    if (i == whole) {
      file.seek(file.position() + int64_t(kWordBytes * whole));
      continue;
    }
    const int32_t word = decodeInt32(view.data + kWordBytes * i);
    file.seek(file.position() + int64_t(kWordBytes * (i + 1)));
    if (const SearchEnd r = follow(word); r != SearchEnd::kFinished) return r;
  }
  return SearchEnd::kFinished;
}

}  // namespace

SearchEnd scanSpan(ArchiveFile& file, const WordRegion& region, const HeldBytes& held,
                   CandidateSweep& sweep, RecordSink& sink, ScanProgress& progress) {
  const int32_t offset = region.offset;
  const int32_t size = region.size;
  const int64_t subfileEnd = region.end;
  const uint32_t limit = region.pointerLimit();
  // Mapped bytes in memory are not read first: the word scan is the whole part.
  const PartMeter meter = held.size && held.readFirst ? PartMeter{int64_t(size) / 2, offset, 1}
                                                      : PartMeter{0, offset, 0};

  // The text that the second pointer `textOffset` leads to, for the pointer
  // word that ends at `after` and whose value is `firstPointer`: kept when
  // there is a text.
  auto keep = [&](int32_t firstPointer, int32_t textOffset, int64_t after) {
    const int32_t length = measureText(held, file, region.at(textOffset));
    if (length == kNoText) return SearchEnd::kFinished;
    return sink.add(truncateToInt32(after - kWordBytes - offset), firstPointer, textOffset,
                    size_t(length))
               ? SearchEnd::kFinished
               : SearchEnd::kOverBudget;
  };
  // The candidate word ending at `after`: follow it, measure its text, keep it.
  auto visit = [&](int32_t firstPointer, int64_t after) {
    int32_t textOffset;
    if (!readWordAt(held, file, region.at(firstPointer), textOffset)) return SearchEnd::kReadFailed;
    if (!isPointer(textOffset, limit)) return SearchEnd::kFinished;
    return keep(firstPointer, textOffset, after);
  };

  // Candidates from the held bytes, a batch at a time: the words their
  // pointers lead to, and then the texts, are fetched from memory together
  // rather than one after another (the places are random in a large subfile).
  struct Candidate {
    int64_t after;  // the position just after the candidate word
    int32_t firstPointer, textOffset;
  };
  // Enough candidates in flight to hide the memory's latency, few enough for
  // their places to stay in the caches.
  constexpr size_t kBatch = 32;
  auto visitBatch = [&](Candidate* batch, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const int64_t target = region.at(batch[i].firstPointer);
      if (held.holds(target, kWordBytes)) __builtin_prefetch(held.at(target));
    }
    size_t texts = 0;  // batch[0, texts) lead to a second pointer, in order
    auto measureTexts = [&] {
      for (size_t i = 0; i < texts; ++i) {
        const int64_t textAt = region.at(batch[i].textOffset);
        if (held.holds(textAt, kTextProbeBytes)) __builtin_prefetch(held.at(textAt));
      }
      for (size_t i = 0; i < texts; ++i) {
        const Candidate& c = batch[i];
        if (const SearchEnd r = keep(c.firstPointer, c.textOffset, c.after);
            r != SearchEnd::kFinished)
          return r;
      }
      texts = 0;
      return SearchEnd::kFinished;
    };
    for (size_t i = 0; i < n; ++i) {
      const int64_t target = region.at(batch[i].firstPointer);
      if (!held.holds(target, kWordBytes)) {
        // Read from the file, in order after the candidates before it.
        SearchEnd r = measureTexts();
        if (r == SearchEnd::kFinished) r = visit(batch[i].firstPointer, batch[i].after);
        if (r != SearchEnd::kFinished) return r;
        continue;
      }
      const int32_t textOffset = decodeInt32(held.at(target));
      if (isPointer(textOffset, limit))
        batch[texts++] = {batch[i].after, batch[i].firstPointer, textOffset};
    }
    return measureTexts();
  };

  // The words the held bytes hold whole, a block at a time; all in memory.
  // Each group of words gives its candidates as a mask, taken lowest bit first.
  int64_t pos = file.position();
  const int64_t heldWordsEnd =
      held.size >= size_t(kWordBytes)
          ? std::min<int64_t>(subfileEnd, held.start + int64_t(held.size) - (kWordBytes - 1))
          : pos;
  if (size_t(size) >= CandidateSweep::kMinSubfileBytes && held.start == offset &&
      (held.size >= size_t(size) + kHoldMargin || held.cutShort) &&
      int64_t(offset) + size <= INT32_MAX && pos >= offset) {
    // The held bytes have every place the pointers can lead to, or all the
    // file has there: the candidates are followed in the order of those places.
    sweep.begin(held.data, size, held.size, size_t(heldWordsEnd - pos) / kWordBytes + 1);
    auto elsewhere = [&](int32_t firstPointer, int32_t wordOffset) {
      return visit(firstPointer, int64_t(offset) + wordOffset + kWordBytes);
    };
    while (pos < heldWordsEnd) {
      if (!progress.checkpoint(meter.at(pos))) return SearchEnd::kCancelled;
      const int64_t blockEnd =
          std::min<int64_t>(heldWordsEnd, pos + int64_t(ArchiveFile::kBlockSize));
      pos = offset + sweep.gather(pos - offset, blockEnd - offset);
      if (!sweep.full() && pos < heldWordsEnd) continue;
      if (const SearchEnd r = sweep.follow(sink, progress, elsewhere); r != SearchEnd::kFinished)
        return r;
    }
  }
  Candidate batch[kBatch];
  size_t n = 0;
  while (pos < heldWordsEnd) {
    if (!progress.checkpoint(meter.at(pos))) return SearchEnd::kCancelled;
    const int64_t blockEnd =
        std::min<int64_t>(heldWordsEnd, pos + int64_t(ArchiveFile::kBlockSize));
    while (pos < blockEnd) {
      const uint8_t* words = held.at(pos);
      const size_t count =
          std::min(kMaskWords, size_t(blockEnd - pos + kWordBytes - 1) / kWordBytes);
      for (uint64_t mask = pointerWordMask(words, count, limit); mask != 0; mask &= mask - 1) {
        const size_t i = size_t(__builtin_ctzll(mask));
        batch[n++] = {pos + int64_t(kWordBytes * (i + 1)), decodeInt32(words + kWordBytes * i), 0};
        if (n < kBatch) continue;
        if (const SearchEnd r = visitBatch(batch, n); r != SearchEnd::kFinished) return r;
        n = 0;
      }
      pos += int64_t(kWordBytes * count);
    }
  }
  if (const SearchEnd r = visitBatch(batch, n); r != SearchEnd::kFinished) return r;

  // The rest through the file: subfiles that were not held, or held bytes that
  // the end of the file or a read error cut short.
  file.seek(pos);
  return forEachCandidateInFile(file, subfileEnd, limit, meter, progress, visit);
}

}  // namespace wad
