// Small pieces both translation readers need.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "large_memory.h"

namespace wad::exporting {

// The length of the well-formed UTF-8 sequence of two or more bytes at `i`
// (no overlong form, no surrogate), with its character in `c`; 0 when there
// is none there. REQUIRES: i < s.size().
size_t utf8SequenceAt(std::string_view s, size_t i, char32_t& c);

// True when `s` is well-formed UTF-8.
bool isUtf8(std::string_view s);

// The place of the first of the bytes `Stops` in `s` from `from` on, or
// s.size(): eight bytes at a time, for the runs of plain characters between
// the quotes, escapes and separators of a translator's file.
template <char... Stops>
size_t findFirstOf(std::string_view s, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  // The lowest byte in memory is the word's lowest on a little-endian machine.
  for (; std::endian::native == std::endian::little && from + 8 <= s.size(); from += 8) {
    uint64_t word = 0;
    std::memcpy(&word, s.data() + from, sizeof word);
    // A byte's high bit for each byte equal to a stop; borrows reach only
    // bytes above a match, so the lowest bit set is a match.
    uint64_t found = 0;
    for (const char stop : {Stops...}) {
      const uint64_t x = word ^ (kOnes * static_cast<uint8_t>(stop));
      found |= (x - kOnes) & ~x & kHighs;
    }
    if (found != 0) return from + size_t(std::countr_zero(found) / 8);
  }
  while (from < s.size() && ((s[from] != Stops) && ...)) ++from;
  return from;
}

// The line each context was first given at, to find one given twice: an
// open-addressing table of 8-byte slots (a part of the context's keyed hash
// and its place in a list of the contexts), one allocation per doubling
// rather than one per context. The views must outlive it.
class ContextLines {
 public:
  // 0 the first time `context` is given (at `line`), else its first line.
  int firstLine(std::string_view context, int line);
  // Room for about `contexts` contexts, made at once.
  void reserve(size_t contexts);

 private:
  struct Given {
    std::string_view context;
    int line = 0;
  };
  void grow();
  // 0 empty, else hash << 32 | place in given_ + 1.
  std::vector<uint64_t, LargeAllocator<uint64_t>> slots_;
  std::vector<Given, LargeAllocator<Given>> given_;
};

// A guess at the messages of a translation file of `bytes` bytes, each of
// about `perMessage` bytes, to make room for them at once; more are given
// room as they come.
inline size_t likelyMessages(size_t bytes, size_t perMessage) { return bytes / perMessage + 16; }

// "FILE:LINE: REASON".
std::string placeError(std::string_view fileName, int line, std::string_view reason);

// `bytes` without a leading UTF-8 byte order mark.
std::string_view withoutByteOrderMark(std::string_view bytes);

}  // namespace wad::exporting
