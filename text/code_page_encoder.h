// Characters back into a code page's bytes: the way back from what a
// translator typed to the bytes of a text. Encoding::encode (encoding.h) is
// the one way in; this is its cache for code pages.
#pragma once

#include <string>
#include <unordered_map>

#include "code_page.h"

namespace wad::text {

// One encoder encodes on one thread at a time (it remembers the characters
// it has encoded).
class CodePageEncoder {
 public:
  explicit CodePageEncoder(const CodePage& page);

  // Appends the bytes of `c` in `page` (the page this encoder was made for);
  // false, appending nothing, when the code page has no bytes that decode to
  // exactly `c`.
  bool append(const CodePage& page, char32_t c, std::string& out);

 private:
  std::unordered_map<char32_t, std::string> known_;  // "" for no bytes
};

}  // namespace wad::text
