/*
 * Decides from a directory row, and then from the table at the start of its entry, whether the
 * entry holds subfiles and where they lie. The table's checks run in order and the first failure
 * rejects the entry. Sums wrap at 32 bits, and accepted offsets come out as file positions.
 */
#include "entry_validation.h"

#include "little_endian.h"

namespace wad {

bool isCandidateRow(int32_t entryOffset, int32_t entrySize) {
  return entryOffset > 0 && entrySize > kSizeFloor;
}

RowReason whyNotCandidate(int32_t entryOffset, int32_t entrySize) {
  // Tested first, since a zero offset would also fail the next check.
  if (entryOffset == 0 && entrySize == 0) return {RowCheck::kEmptyRow};
  if (entryOffset <= 0) return {RowCheck::kOffsetNotPositive, 0, 0, entryOffset};
  return {RowCheck::kTooSmall, 0, 0, entrySize, kSizeFloor};
}

std::optional<ValidatedEntry> validateSubfileTable(int32_t entryOffset, int32_t entrySize,
                                                   const uint8_t (&table)[kSubfileTableBytes],
                                                   RowReason* why) {
  int32_t w[kTableWords];
  for (int i = 0; i < kTableWords; ++i) w[i] = decodeInt32(table + kWordBytes * i);
  // The file position of word i, for the reasons.
  auto wordAt = [&](int i) { return int64_t(entryOffset) + int64_t(kWordBytes) * i; };
  auto reject = [&](RowReason reason) -> std::optional<ValidatedEntry> {
    if (why) *why = reason;
    return std::nullopt;
  };

  if (w[0] != kFirstSpanOffset) return reject({RowCheck::kFirstWordNot2048, 0, wordAt(0), w[0]});
  if (!(w[1] > kSizeFloor))
    return reject({RowCheck::kFirstSpanTooSmall, 0, wordAt(1), w[1], kSizeFloor});
  // The first four spans lie back to back.
  for (int p = 1; p <= 3; ++p) {
    // Words come in pairs, a span's offset and then its size: with 2048 and 600000 in the first
    // pair, the next offset must be 602048.
    const int32_t end = wrappingAdd(w[2 * p - 2], w[2 * p - 1]);
    if (end != w[2 * p])
      return reject({RowCheck::kSpansNotBackToBack, int8_t(p), wordAt(2 * p), w[2 * p], end});
  }
  if (w[6] == 0) return reject({RowCheck::kThirdSpanAtZero, 3, wordAt(6)});

  ValidatedEntry entry;
  // Subfiles sit in the odd spans 3..11; the even span before each one only has
  // to be non-empty for the walk to go on.
  for (int p = kFirstSubfileSpan; p <= kLastSubfileSpan; p += kSubfileSpanStep) {
    const int32_t offset = w[2 * p];
    const int32_t size = w[2 * p + 1];
    // Tested before the stop at an empty span below, so a span past the entry's end rejects the
    // whole entry even when its size is 0.
    if (wrappingAdd(offset, size) > entrySize) {
      return reject({RowCheck::kSpanPastEntryEnd, int8_t(p), wordAt(2 * p),
                     wrappingAdd(offset, size), entrySize});
    }
    // The first gap ends the list but keeps the subfiles already found, so an entry can pass with
    // none.
    if (w[2 * p - 2] == 0 || w[2 * p - 1] == 0 || offset == 0 || size == 0) break;
    entry.subfiles[size_t(entry.subfileCount++)] = {wrappingAdd(entryOffset, offset), size};
  }
  entry.extendedLayout = w[2 * kLayoutSpan] != w[2 * kLayoutReferenceSpan];
  return entry;
}

}  // namespace wad
