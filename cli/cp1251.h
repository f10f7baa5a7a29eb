// Code page 1251 to UTF-8, every byte kept (0x98, unassigned there, becomes U+0098).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace wad::cli {

class Cp1251 {
 public:
  // Builds the table from Qt's windows-1251 decoder.
  Cp1251();
  // The UTF-8 bytes of one code page 1251 byte.
  const std::string& utf8(uint8_t byte) const { return table_[byte]; }

 private:
  std::array<std::string, 256> table_;
};

}  // namespace wad::cli
