#include "window_scan.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "archive_format.h"
#include "held_bytes.h"
#include "little_endian.h"
#include "pointer_words.h"
#include "text_probe.h"

namespace wad {

SearchEnd scanWindows(ArchiveFile& file, const WordRegion& region, size_t windowSize,
                      const LargeBuffer& first, const LargeBuffer& second, RecordSink& sink,
                      ScanProgress& progress) {
  const int32_t offset = region.offset;
  const int32_t size = region.size;
  const uint32_t limit = region.pointerLimit();
  const int64_t regionStart = region.start;
  const int64_t window = int64_t(windowSize);
  const size_t want = windowSize + kHoldMargin;
  const int64_t windows = (int64_t(size) + window - 1) / window;
  // The window a pointer leads into; a pointer equal to the size lies in the
  // last window, whose margin holds the word and text there.
  auto windowOf = [&](int32_t pointer) { return std::min<int64_t>(pointer / window, windows - 1); };

  // Progress: the passes over the region, each an equal share of the part.
  const double passes = double(windows * windows + 1);
  const double regionBytes = double(std::max<int64_t>(region.end - regionStart, 1));
  int64_t pass = 0;
  auto meter = [&](int64_t pos) {
    return int64_t(double(size) * (double(pass) + double(pos - regionStart) / regionBytes) /
                   passes);
  };

  std::unique_ptr<uint8_t[]> run(new uint8_t[kRunBytes]);
  int64_t failAt = region.end;  // the first word, in region order, whose reads fail
  bool overBudget = false;

  // One pass: the region's words whose pointer leads into window `k` (or, on
  // the pass for the end of the file, any window from k on), followed through
  // `a` (window k) and, to the text, through `b`.
  auto streamRegion = [&](int64_t k, int64_t j, const HeldBytes& a, const HeldBytes& b,
                          bool beyond) -> bool {
    // Follows the word at `wordAt` whose value is the candidate P; false when
    // a read fails there (the scan ends at that word).
    auto visit = [&](int32_t firstPointer, int64_t wordAt) {
      const int64_t into = windowOf(firstPointer);
      if (beyond ? into < k : into != k) return true;
      int32_t textOffset;
      if (!readWordAt(a, file, region.at(firstPointer), textOffset)) {
        failAt = wordAt;
        return false;
      }
      if (!isPointer(textOffset, limit) || (!beyond && windowOf(textOffset) != j)) return true;
      const int32_t length = measureText(b, file, region.at(textOffset));
      if (length == kNoText || overBudget) return true;
      if (!sink.add(truncateToInt32(wordAt - offset), firstPointer, textOffset, size_t(length)))
        overBudget = true;
      return true;
    };
    int64_t pos = regionStart;
    while (pos < failAt) {
      if (!progress.checkpoint(meter(pos))) return false;
      const uint64_t wordsLeft = (uint64_t(failAt - pos) + 3) / kWordBytes;
      const size_t n = size_t(std::min<uint64_t>(wordsLeft * kWordBytes, kRunBytes));
      bool failed = false;
      const size_t whole = file.readRun(pos, n, run.get(), failed) / kWordBytes;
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
        file.seek(pos);
        uint8_t b[kWordBytes];
        if (!file.readExact(b, kWordBytes)) {
          failAt = pos;
          return true;
        }
        const int32_t word = decodeInt32(b);
        if (isPointer(word, limit) && !visit(word, pos)) return true;
        pos += kWordBytes;
      }
    }
    return true;
  };

  auto load = [&](int64_t k, const LargeBuffer& buffer, HeldBytes& held) {
    return readHeld(
        file, int64_t(offset) + k * window, want, buffer.data(), progress,
        [&](size_t) { return meter(regionStart); }, held);
  };
  for (int64_t k = 0; k < windows; ++k) {
    HeldBytes a;
    if (!load(k, first, a)) return SearchEnd::kCancelled;
    // The file ends before window k: every word that leads into it or past it
    // fails to be read; one pass finds the first.
    const bool beyond = a.size == 0;
    for (int64_t j = 0; j < windows; ++j, ++pass) {
      HeldBytes b = a;
      if (beyond) {
        b = HeldBytes();  // a text there, if the file grew, is read from the file
      } else if (j != k) {
        if (!load(j, second, b)) return SearchEnd::kCancelled;
        if (b.size == 0) break;  // no text can start past the end of the file
      }
      if (!streamRegion(k, j, a, b, beyond)) return SearchEnd::kCancelled;
      if (beyond) break;
    }
    if (beyond) break;
  }
  if (failAt < region.end) return SearchEnd::kReadFailed;
  if (overBudget) return SearchEnd::kOverBudget;
  // Each pass found its records in order; put the passes' records in order.
  RecordVector& records = sink.records();
  std::sort(records.begin(), records.end(), [](const subsublist_& x, const subsublist_& y) {
    return x.pointerOffset < y.pointerOffset;
  });
  return SearchEnd::kFinished;
}

}  // namespace wad
