// Decimal numbers appended to an output buffer, without locale or allocation.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace wad::exporting {

inline void appendInt(std::string& out, int64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  // By length, not by iterators: the iterator form goes through replace(),
  // several times the work of a short append.
  out.append(digits, size_t(end - digits));
}

// Numbers each followed by `separator`, put together on the stack and appended
// in one piece: appending a line's separators one character at a time costs
// more than writing its numbers.
template <size_t N>
inline void appendEachFollowedBy(std::string& out, const int64_t (&values)[N], char separator) {
  char buffer[N * 21];  // 20 characters hold any int64_t, sign included
  char* p = buffer;
  for (const int64_t value : values) {
    p = std::to_chars(p, p + 20, value).ptr;
    *p++ = separator;
  }
  out.append(buffer, size_t(p - buffer));
}

// Right-aligned in `width` columns.
inline void appendPadded(std::string& out, int64_t value, size_t width) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  const size_t len = size_t(end - digits);
  if (len < width) out.append(width - len, ' ');
  out.append(digits, len);
}

}  // namespace wad::exporting
