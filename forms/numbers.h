// Decimal numbers appended to an output buffer, without locale or allocation.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace wad::exporting {

inline void appendInt(std::string& out, int64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// Right-aligned in `width` columns.
inline void appendPadded(std::string& out, int64_t value, size_t width) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  const size_t len = size_t(end - digits);
  if (len < width) out.append(width - len, ' ');
  out.append(digits, end);
}

}  // namespace wad::exporting
