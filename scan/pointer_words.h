// The pointer-word test of the word scan: which words of a subfile's region can
// point into the subfile, and the search for the first such word in a block.
//
// The search comes as a plain loop and as vectorised variants; all of them give
// the same answer for every block, and `pointerWordFinders` lists the ones this
// build has and this processor runs, so that a test can hold each to the plain
// loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wad {

// The `limit` for a subfile of `size` bytes: its size, or 0 (no word is a
// pointer) when the size is not positive.
inline uint32_t pointerLimit(int32_t size) { return size > 0 ? uint32_t(size) : 0; }

// A word can point into the subfile when it is positive, a multiple of 4 and at
// most the subfile's size. Written without branches: most words of a region are
// random data.
inline bool isPointer(int32_t word, uint32_t limit) {
  return ((uint32_t(word) - 1u) < limit) & ((word & 3) == 0);
}

// The index of the first of `count` little-endian words at `words` for which
// isPointer(word, limit) holds, or `count` if there is none.
// REQUIRES: 4 * count bytes readable at `words` (any alignment).
using FindPointerWord = size_t (*)(const uint8_t* words, size_t count, uint32_t limit);

struct PointerWordFinder {
  const char* name;  // "plain", "sse2", "avx2"
  FindPointerWord find;
};

// Every variant built in that this processor can run: the plain loop first,
// the one `findPointerWord` uses last.
std::vector<PointerWordFinder> pointerWordFinders();

// The fastest variant this processor runs, chosen once. Inline, so that the
// word scan calls the variant directly.
inline size_t findPointerWord(const uint8_t* words, size_t count, uint32_t limit) {
  static const FindPointerWord find = pointerWordFinders().back().find;
  return find(words, count, limit);
}

}  // namespace wad
