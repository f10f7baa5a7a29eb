// Every number in an archive is a 32-bit little-endian two's-complement integer.
// Sums of such numbers wrap around as 32-bit values; file positions are 64-bit.
// These helpers do both without any signed overflow. They do no bounds checks:
// callers guarantee that the bytes they pass are there.
#pragma once

#include <cstdint>
#include <cstring>

namespace wad {

// REQUIRES: p points at 4 readable bytes.
inline int32_t decodeInt32(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}

// REQUIRES: p points at 4 writable bytes.
inline void encodeInt32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// a + b as a 32-bit two's-complement sum: 0x7FFFFFFF + 1 gives INT32_MIN.
inline int32_t wrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The low 32 bits of a 64-bit value, read as signed.
inline int32_t truncateToInt32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace wad
