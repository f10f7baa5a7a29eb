// Texts in the archive are byte strings meant for code page 1251 (Cyrillic).
// The window and the dumper decode them here, one way, through Qt's decoder.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "text_escape.h"

namespace wad {

// Decodes bytes as code page 1251. Every byte gives one character: the bytes
// that the code page leaves unassigned (0x98) come out as the same code point
// (U+0098), and control bytes stay control characters.
QString fromCp1251(Bytes bytes);

namespace cli {

// Code page 1251 to UTF-8, one table entry per byte, for output written byte by byte.
class Cp1251 {
 public:
  Cp1251();
  // The UTF-8 bytes of one code page 1251 byte.
  const std::string& utf8(uint8_t byte) const { return table_[byte]; }

 private:
  std::array<std::string, 256> table_;
};

}  // namespace cli
}  // namespace wad
