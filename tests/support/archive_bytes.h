// Plain reads of an archive's bytes, straight from the format's rules with no
// cache and no shortcuts, for checks that compare a scan with the bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive_format.h"
#include "little_endian.h"

namespace wad::testing {

// The word at pos; nothing when fewer than four bytes are there.
inline std::optional<int32_t> wordAt(const std::vector<uint8_t>& b, int64_t pos) {
  if (pos < 0 || pos > int64_t(b.size()) - 4) return std::nullopt;
  return decodeInt32(b.data() + pos);
}

// The text at pos: up to kMaxTextBytes, up to the first 0 byte or the end of the file.
inline std::vector<uint8_t> textAt(const std::vector<uint8_t>& b, int64_t pos) {
  if (pos < 0 || pos >= int64_t(b.size())) return {};
  const size_t n = std::min(kMaxTextBytes, b.size() - size_t(pos));
  const uint8_t* start = b.data() + pos;
  const uint8_t* end = std::find(start, start + n, uint8_t(0));
  return std::vector<uint8_t>(start, end);
}

// A word that can point into a subfile of `size` bytes.
inline bool isPointer(int32_t v, int32_t size) { return v >= 1 && v % 4 == 0 && v <= size; }

inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

}  // namespace wad::testing
