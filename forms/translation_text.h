// Small pieces both translation readers need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wad::exporting {

// The length of the well-formed UTF-8 sequence of two or more bytes at `i`
// (no overlong form, no surrogate), with its character in `c`; 0 when there
// is none there. REQUIRES: i < s.size().
size_t utf8SequenceAt(std::string_view s, size_t i, char32_t& c);

// True when `s` is well-formed UTF-8.
bool isUtf8(std::string_view s);

// The line each context was first given at, to find one given twice: an
// open-addressing table of 8-byte slots (a part of the context's hash and
// its place in a list of the contexts), one allocation per doubling rather
// than one per context. The views must outlive it.
class ContextLines {
 public:
  // 0 the first time `context` is given (at `line`), else its first line.
  int firstLine(std::string_view context, int line);

 private:
  struct Given {
    std::string_view context;
    int line = 0;
  };
  void grow();
  std::vector<uint64_t> slots_;  // 0 empty, else hash << 32 | place in given_ + 1
  std::vector<Given> given_;
};

// "FILE:LINE: REASON".
std::string placeError(std::string_view fileName, int line, std::string_view reason);

// `bytes` without a leading UTF-8 byte order mark.
std::string_view withoutByteOrderMark(std::string_view bytes);

}  // namespace wad::exporting
