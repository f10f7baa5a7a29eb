/*
 * Works out the expected scan result from the raw bytes in two passes. The first keeps each
 * directory row whose span table holds together, with its subfiles; the second searches those
 * subfiles in order for texts reached through two pointers. A failed read ends the work at once
 * and leaves what was gathered before it, while a subfile that merely breaks a rule gets no table
 * and the search goes on.
 */
#include "reference_scan.h"

#include <optional>

#include "archive_bytes.h"
#include "archive_format.h"

namespace wad::fuzz {
namespace {

using testing::add32;
using testing::isPointer;
using testing::textAt;
using testing::wordAt;

enum class RefSearch { kTable, kNoTable, kReadFailed };

RefSearch referenceSearch(const std::vector<uint8_t>& b, const Subfile& s, bool extended,
                          RefSubfile& out) {
  const int32_t F = s.offset, Z = s.size;
  const int64_t end = add32(F, Z);
  int64_t pos = add32(F, extended ? kPreambleExtended : kPreamblePlain);
  // Steps over one chunk: returns false when its length word can't be read, and puts the verdict
  // on the length in `valid`. The step counts the length word but the bound doesn't: at pos 100
  // with length 20 the next chunk is at 120, yet `end` must be at least 124.
  auto chunk = [&](bool& valid) {
    const std::optional<int32_t> L = wordAt(b, pos);
    if (!L) return false;
    const int64_t A = pos + 4;
    valid = *L >= kMinChunkLength && A + *L <= end;
    pos = A + (int64_t(*L) - 4);
    return true;
  };
  bool valid = false;
  for (int i = 0; i < (extended ? kLeadingChunksExtended : kLeadingChunksPlain); ++i) {
    if (!chunk(valid)) return RefSearch::kReadFailed;
    if (!valid) return RefSearch::kNoTable;
  }
  const std::optional<int32_t> L = wordAt(b, pos), N = wordAt(b, pos + 4);
  if (!L || !N) return RefSearch::kReadFailed;
  if (!(*L >= kMinRecordChunk && *N >= 1 && int64_t(*N) * kRecordBytes <= *L))
    return RefSearch::kNoTable;
  pos += kRecordChunkHeaderBytes + (int64_t(*L) - kRecordChunkHeaderBytes);
  for (int i = 0; i < kTrailingChunks; ++i) {
    if (!chunk(valid)) return RefSearch::kReadFailed;
    if (!valid) return RefSearch::kNoTable;
  }
  if (pos % 4 != 0) return RefSearch::kNoTable;
  out.regionStart = pos;
  while (pos < end) {
    const std::optional<int32_t> P = wordAt(b, pos);
    if (!P) return RefSearch::kReadFailed;
    pos += 4;
    if (!isPointer(*P, Z)) continue;
    const std::optional<int32_t> Q = wordAt(b, add32(F, *P));
    if (!Q) return RefSearch::kReadFailed;
    if (!isPointer(*Q, Z)) continue;
    const int64_t t = add32(F, *Q);
    // A text too close to the end of the file is skipped, not a failed read, and so is one with a
    // 0 in its first two bytes.
    if (t < 0 || t + int64_t(kTextProbeBytes) > int64_t(b.size()) || b[size_t(t)] == 0 ||
        b[size_t(t) + 1] == 0)
      continue;
    out.texts.push_back({int32_t(uint32_t(uint64_t(pos - 4 - F))), *P, *Q, textAt(b, t)});
  }
  out.hasTable = true;
  return RefSearch::kTable;
}

}  // namespace

Reference referenceScan(const std::vector<uint8_t>& b) {
  Reference r;
  if (b.size() < kDirectoryBytes) {
    r.outcome = ScanOutcome::kHeaderReadFailed;
    return r;
  }
  for (int row = 1; row <= kDirectoryRows; ++row) {
    const int64_t rowAt = int64_t(kDirectoryRowBytes) * (row - 1);
    const int32_t O = *wordAt(b, rowAt), S = *wordAt(b, rowAt + kWordBytes);
    if (!(O > 0 && S > kSizeFloor)) continue;
    // The sum is taken in 64 bits so that a large offset can't wrap. Rows accepted earlier stay in
    // the result, with `listed` still 0.
    if (int64_t(O) + int64_t(kSubfileTableBytes) > int64_t(b.size())) {
      r.outcome = ScanOutcome::kValidationReadFailed;
      return r;
    }
    int32_t w[kTableWords];
    for (int i = 0; i < kTableWords; ++i) w[i] = *wordAt(b, int64_t(O) + kWordBytes * i);
    if (w[0] != kFirstSpanOffset || !(w[1] > kSizeFloor)) continue;
    if (add32(w[0], w[1]) != w[2] || add32(w[2], w[3]) != w[4] || add32(w[4], w[5]) != w[6] ||
        w[6] == 0)
      continue;
    RefEntry e;
    e.row = row;
    e.extended = w[2 * kLayoutSpan] != w[2 * kLayoutReferenceSpan];
    bool rejected = false;
    for (int p = kFirstSubfileSpan; p <= kLastSubfileSpan; p += kSubfileSpanStep) {
      if (add32(w[2 * p], w[2 * p + 1]) > S) {
        rejected = true;
        break;
      }
      // A zero in this span or the one before ends the list but keeps the entry and its earlier
      // subfiles. The size test comes first, so an oversized span rejects the entry even then.
      if (w[2 * p - 2] == 0 || w[2 * p - 1] == 0 || w[2 * p] == 0 || w[2 * p + 1] == 0) break;
      e.subfiles.push_back({add32(O, w[2 * p]), w[2 * p + 1]});
    }
    if (!rejected) r.accepted.push_back(std::move(e));
  }
  for (RefEntry& e : r.accepted) {
    ++r.listed;
    for (const Subfile& s : e.subfiles) {
      // The slot is added before the search, so a subfile whose read fails still counts as
      // reached.
      if (referenceSearch(b, s, e.extended, e.searched.emplace_back()) == RefSearch::kReadFailed) {
        e.searched.back().hasTable = false;
        r.outcome = ScanOutcome::kSearchReadFailed;
        return r;
      }
    }
  }
  return r;
}

}  // namespace wad::fuzz
