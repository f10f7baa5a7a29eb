// Characters back into a code page's bytes: the way back from what a
// translator typed to the bytes of a text. Encoding::encode (encoding.h) is
// the one way in; this is its cache for code pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "code_page.h"

namespace wad::text {

// One encoder encodes on one thread at a time (it remembers the characters
// it has encoded).
class CodePageEncoder {
 public:
  explicit CodePageEncoder(const CodePage& page);

  // The byte of `c` on a single-byte page, 0 for none; -1 when the page is
  // not single-byte or `c` lies past the first plane (append() then tells).
  // One look-up in a table made once: the encoder's fast path.
  int singleByte(char32_t c) const { return byteOf_ && c <= 0xFFFF ? (*byteOf_)[c] : -1; }
  // That table itself; null when the page is not single-byte.
  const std::array<uint8_t, 0x10000>* singleByteTable() const { return byteOf_.get(); }

  // Appends the bytes of `c` in `page` (the page this encoder was made for);
  // false, appending nothing, when the code page has no bytes that decode to
  // exactly `c`.
  bool append(const CodePage& page, char32_t c, std::string& out);

 private:
  // Single-byte pages: the byte of each character of the first plane, 0 for
  // none (the 0 byte is no character's: the caller spells U+0000).
  std::unique_ptr<std::array<uint8_t, 0x10000>> byteOf_;
  // The rest: "" for no bytes.
  std::unordered_map<char32_t, std::string> known_;
};

}  // namespace wad::text
