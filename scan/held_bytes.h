// Bytes of a subfile held in memory (read into a buffer, or in the file's
// mapping), and the reads of a word or a text from them or, where they lack
// it, from the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "archive_file.h"
#include "archive_format.h"
#include "little_endian.h"
#include "scan_progress.h"
#include "text_probe.h"

namespace wad {

// Runs of reads short enough that a cancel or a progress report waits for one only.
constexpr size_t kRunBytes = size_t(1) << 20;

// The bytes a text or a pointer word can run past the subfile's end.
constexpr size_t kHoldMargin = kMaxTextBytes + kWordBytes;

// Bytes [start, start + size) of the file; none by default.
struct HeldBytes {
  int64_t start = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool cutShort = false;  // a read error or the end of the file ended them early
  bool readFirst = true;  // read before the word scan (false: mapped bytes already in memory)
  bool holds(int64_t pos, size_t n) const {
    return pos >= start && uint64_t(pos - start) <= size && size - size_t(pos - start) >= n;
  }
  const uint8_t* at(int64_t pos) const { return data + (pos - start); }
};

// Reads up to n bytes at pos into `buffer` and describes them in `held`, in
// runs of kRunBytes so that a cancel waits for one run only; `meter(done)` is
// the part's progress after `done` bytes. Nothing can be read before the
// file's start (a subfile may start up to its preamble before it): the held
// bytes start at 0 then. False when cancelled.
template <class Meter>
bool readHeld(ArchiveFile& file, int64_t pos, size_t n, uint8_t* buffer, ScanProgress& progress,
              Meter meter, HeldBytes& held) {
  if (pos < 0) {
    n -= std::min(n, size_t(-(pos + 1)) + 1);
    pos = 0;
  }
  size_t got = 0;
  bool failed = false;
  while (got < n) {
    if (!progress.checkpoint(meter(got))) return false;
    const size_t want = std::min(kRunBytes, n - got);
    const size_t placed = file.readRun(pos + int64_t(got), want, buffer + got, failed);
    got += placed;
    if (placed < want) break;
  }
  held = {pos, buffer, got, got < n};
  return true;
}

// The word at `pos` read through the file's cache (which is left past it).
// False when the read fails.
bool readWordInFile(ArchiveFile& file, int64_t pos, int32_t& word);
// The length of the text at `pos` (probeText), or kNoText, measured where the
// file's cache holds it, and copied out only when it runs across a cache block
// or to the end of the file.
int32_t measureTextInFile(ArchiveFile& file, int64_t pos);

// The word at `pos`, from the held bytes when they have it, else from the file.
inline bool readWordAt(const HeldBytes& held, ArchiveFile& file, int64_t pos, int32_t& word) {
  if (!held.holds(pos, kWordBytes)) return readWordInFile(file, pos, word);
  word = decodeInt32(held.at(pos));
  return true;
}

// The length of the text at `pos`, from the held bytes when they settle it,
// else from the file. Past held bytes that a read error or the end of the file
// cut, the file is not asked again: it would fail or end there too.
inline int32_t measureText(const HeldBytes& held, ArchiveFile& file, int64_t pos) {
  if (held.holds(pos, 0)) {
    const int32_t length =
        probeText(held.at(pos), held.size - size_t(pos - held.start), held.cutShort);
    if (length != kUnsettled) return length;
  } else if (held.cutShort && pos >= held.start) {
    return kNoText;
  }
  return measureTextInFile(file, pos);
}

}  // namespace wad
