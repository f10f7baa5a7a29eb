#include "entry_validation.h"

#include "little_endian.h"

namespace wad {

bool isCandidateRow(int32_t entryOffset, int32_t entrySize) {
  return entryOffset > 0 && entrySize > kSizeFloor;
}

std::optional<ValidatedEntry> validateSubfileTable(int32_t entryOffset, int32_t entrySize,
                                                   const uint8_t (&table)[kSubfileTableBytes]) {
  int32_t w[kTableWords];
  for (int i = 0; i < kTableWords; ++i) w[i] = decodeInt32(table + kWordBytes * i);

  if (w[0] != kFirstSpanOffset) return std::nullopt;
  if (!(w[1] > kSizeFloor)) return std::nullopt;
  // The first four spans lie back to back.
  if (wrappingAdd(w[0], w[1]) != w[2] || wrappingAdd(w[2], w[3]) != w[4] ||
      wrappingAdd(w[4], w[5]) != w[6] || w[6] == 0) {
    return std::nullopt;
  }

  ValidatedEntry entry;
  // Subfiles sit in the odd spans 3..11; the even span before each one only has
  // to be non-empty for the walk to go on.
  for (int p = kFirstSubfileSpan; p <= kLastSubfileSpan; p += kSubfileSpanStep) {
    const int32_t offset = w[2 * p];
    const int32_t size = w[2 * p + 1];
    if (wrappingAdd(offset, size) > entrySize) return std::nullopt;
    if (w[2 * p - 2] == 0 || w[2 * p - 1] == 0 || offset == 0 || size == 0) break;
    entry.subfiles[size_t(entry.subfileCount++)] = {wrappingAdd(entryOffset, offset), size};
  }
  entry.extendedLayout = w[2 * kLayoutSpan] != w[2 * kLayoutReferenceSpan];
  return entry;
}

}  // namespace wad
