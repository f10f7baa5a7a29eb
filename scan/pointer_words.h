// The pointer-word test of the word scan: which words of a subfile's region can
// point into the subfile, the search for the first such word in a block, and
// the test of a group of words at once, answered as a bit mask.
//
// Both come as a plain loop and as vectorised variants; all of them give the
// same answer for every block, and `pointerWordFinders` lists the ones this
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

// The most words one mask answers for.
constexpr size_t kMaskWords = 64;

// Bit i set when word i of the `count` little-endian words at `words` passes
// isPointer(word, limit); the bits from `count` on are clear. Where candidates
// are dense (random data in a large subfile passes one word in 16 at 1 GiB), a
// mask gives them all without a search restarting after each.
// REQUIRES: count <= kMaskWords; 4 * count bytes readable at `words` (any
// alignment).
using PointerWordMask = uint64_t (*)(const uint8_t* words, size_t count, uint32_t limit);

struct PointerWordFinder {
  const char* name;  // "plain", "sse2", "avx2"
  FindPointerWord find;
  PointerWordMask mask;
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

// The mask of the same variant as findPointerWord.
inline uint64_t pointerWordMask(const uint8_t* words, size_t count, uint32_t limit) {
  static const PointerWordMask mask = pointerWordFinders().back().mask;
  return mask(words, count, limit);
}

}  // namespace wad
