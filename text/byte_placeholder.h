// "[$XX]": one byte written by its value, where no character stands for it.
//
// A table file's decoding shows a byte that starts no entry so, and the
// translators' forms (PO, CSV) show so every byte of a body that is not a
// printable character. Reading a translation back, both take "[$XX]" (either
// letter case) as that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_forms.h"

namespace wad::text {

inline constexpr size_t kBytePlaceholderLength = 5;

// The byte of the "[$XX]" that starts `s`, or nothing. `Char` is char (UTF-8)
// or char32_t.
template <class Char>
std::optional<uint8_t> bytePlaceholderAt(std::basic_string_view<Char> s) {
  auto digit = [](Char c) -> int {
    if (c >= Char('0') && c <= Char('9')) return int(c - Char('0'));
    if (c >= Char('A') && c <= Char('F')) return int(c - Char('A')) + 10;
    if (c >= Char('a') && c <= Char('f')) return int(c - Char('a')) + 10;
    return -1;
  };
  if (s.size() < kBytePlaceholderLength || s[0] != Char('[') || s[1] != Char('$') ||
      s[4] != Char(']'))
    return std::nullopt;
  const int high = digit(s[2]), low = digit(s[3]);
  if (high < 0 || low < 0) return std::nullopt;
  return uint8_t(high * 16 + low);
}

// True when `s` holds a "[$XX]".
inline bool holdsBytePlaceholder(std::string_view s) {
  for (size_t at = s.find("[$"); at != std::string_view::npos; at = s.find("[$", at + 1))
    if (bytePlaceholderAt(s.substr(at))) return true;
  return false;
}

// Appends "[$XX]" for each byte of `bytes`, in upper-case hex.
inline void appendBytePlaceholders(Bytes bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : bytes) {
    out += "[$";
    out += kHex[b >> 4];
    out += kHex[b & 15];
    out += ']';
  }
}

}  // namespace wad::text
