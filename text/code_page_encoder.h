// Characters back into a code page's bytes: the way back from what a
// translator typed to the bytes of a text.
#pragma once

#include <string>
#include <unordered_map>

#include "code_page.h"

namespace wad::text {

// One encoder encodes on one thread at a time (it remembers the characters
// it has encoded).
class CodePageEncoder {
 public:
  // REQUIRES: `page` outlives this encoder.
  explicit CodePageEncoder(const CodePage& page);

  // Appends the bytes of `c` in the code page; false, appending nothing, when
  // the code page has no bytes that decode to exactly `c`.
  bool append(char32_t c, std::string& out);

 private:
  const CodePage& page_;
  std::unordered_map<char32_t, std::string> known_;  // "" for no bytes
};

// The characters of well-formed UTF-8 `s`, one call per character with its
// place (0-based, in characters).
template <typename OnCharacter>
void forEachUtf8Character(std::string_view s, OnCharacter onCharacter) {
  size_t i = 0, place = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < length && i + k < s.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    onCharacter(c, place++, s.substr(i, length));
    i += length;
  }
}

}  // namespace wad::text
