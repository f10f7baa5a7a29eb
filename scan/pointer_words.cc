#include "pointer_words.h"

#include <climits>

#include "little_endian.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wad {
namespace {

size_t findPointerWordFrom(const uint8_t* words, size_t i, size_t count, uint32_t limit) {
  for (; i < count; ++i) {
    if (isPointer(decodeInt32(words + 4 * i), limit)) return i;
  }
  return count;
}

size_t findPointerWordPlain(const uint8_t* words, size_t count, uint32_t limit) {
  return findPointerWordFrom(words, 0, count, limit);
}

// The bits of words [i, count).
uint64_t pointerWordMaskFrom(const uint8_t* words, size_t i, size_t count, uint32_t limit) {
  uint64_t mask = 0;
  for (; i < count; ++i) mask |= uint64_t(isPointer(decodeInt32(words + 4 * i), limit)) << i;
  return mask;
}

uint64_t pointerWordMaskPlain(const uint8_t* words, size_t count, uint32_t limit) {
  return pointerWordMaskFrom(words, 0, count, limit);
}

// Most words are no candidate, and whether one is varies at random over random
// data: the searches below test a group of words without a branch and leave a
// group that holds a candidate, and the words after the last whole group, to
// the word-by-word loop; the masks take a vector of words at a time and the
// words after the last whole vector from the word-by-word loop. SSE2 and AVX2
// compare only signed numbers; flipping the top bit of both sides makes a
// signed compare answer the unsigned one.
#if defined(__SSE2__)
inline __m128i sse2Candidates(const uint8_t* p, __m128i flip, __m128i flippedLimit) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i inRange =
      _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(w, _mm_set1_epi32(1)), flip), flippedLimit);
  const __m128i aligned = _mm_cmpeq_epi32(_mm_and_si128(w, _mm_set1_epi32(3)), _mm_setzero_si128());
  return _mm_and_si128(inRange, aligned);
}

size_t findPointerWordSse2(const uint8_t* words, size_t count, uint32_t limit) {
  const __m128i flip = _mm_set1_epi32(INT32_MIN);
  const __m128i flippedLimit = _mm_set1_epi32(int32_t(limit ^ 0x80000000u));
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint8_t* p = words + 4 * i;
    const __m128i any = _mm_or_si128(_mm_or_si128(sse2Candidates(p, flip, flippedLimit),
                                                  sse2Candidates(p + 16, flip, flippedLimit)),
                                     _mm_or_si128(sse2Candidates(p + 32, flip, flippedLimit),
                                                  sse2Candidates(p + 48, flip, flippedLimit)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  return findPointerWordFrom(words, i, count, limit);
}

uint64_t pointerWordMaskSse2(const uint8_t* words, size_t count, uint32_t limit) {
  const __m128i flip = _mm_set1_epi32(INT32_MIN);
  const __m128i flippedLimit = _mm_set1_epi32(int32_t(limit ^ 0x80000000u));
  uint64_t mask = 0;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i c = sse2Candidates(words + 4 * i, flip, flippedLimit);
    mask |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(c))) << i;
  }
  return mask | pointerWordMaskFrom(words, i, count, limit);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WADTEXTS_HAVE_AVX2 1
__attribute__((target("avx2"))) inline __m256i avx2Candidates(const uint8_t* p, __m256i flipped,
                                                              __m256i flippedLimit) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i below = _mm256_xor_si256(_mm256_sub_epi32(w, _mm256_set1_epi32(1)), flipped);
  const __m256i inRange = _mm256_cmpgt_epi32(flippedLimit, below);
  const __m256i aligned =
      _mm256_cmpeq_epi32(_mm256_and_si256(w, _mm256_set1_epi32(3)), _mm256_setzero_si256());
  return _mm256_and_si256(inRange, aligned);
}

// One bit per word of a group of 8: where the candidates are.
__attribute__((target("avx2"))) inline uint32_t avx2Mask(__m256i candidates) {
  return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(candidates)));
}

__attribute__((target("avx2"))) size_t findPointerWordAvx2(const uint8_t* words, size_t count,
                                                           uint32_t limit) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i flippedLimit = _mm256_set1_epi32(int32_t(limit ^ 0x80000000u));
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const uint8_t* p = words + 4 * i;
    const __m256i c0 = avx2Candidates(p, flip, flippedLimit);
    const __m256i c1 = avx2Candidates(p + 32, flip, flippedLimit);
    const __m256i c2 = avx2Candidates(p + 64, flip, flippedLimit);
    const __m256i c3 = avx2Candidates(p + 96, flip, flippedLimit);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
    if (_mm256_testz_si256(any, any)) continue;
    // Where candidates are dense (random data in a large subfile), finding the
    // first from the masks beats going over the group word by word.
    const uint32_t found =
        avx2Mask(c0) | avx2Mask(c1) << 8 | avx2Mask(c2) << 16 | avx2Mask(c3) << 24;
    return i + size_t(__builtin_ctz(found));
  }
  return findPointerWordFrom(words, i, count, limit);
}

__attribute__((target("avx2"))) uint64_t pointerWordMaskAvx2(const uint8_t* words, size_t count,
                                                             uint32_t limit) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i flippedLimit = _mm256_set1_epi32(int32_t(limit ^ 0x80000000u));
  uint64_t mask = 0;
  size_t i = 0;
  for (; i + 8 <= count; i += 8)
    mask |= uint64_t(avx2Mask(avx2Candidates(words + 4 * i, flip, flippedLimit))) << i;
  return mask | pointerWordMaskFrom(words, i, count, limit);
}
#endif

}  // namespace

std::vector<PointerWordFinder> pointerWordFinders() {
  std::vector<PointerWordFinder> finders = {{"plain", findPointerWordPlain, pointerWordMaskPlain}};
#if defined(__SSE2__)
  finders.push_back({"sse2", findPointerWordSse2, pointerWordMaskSse2});
#endif
#if defined(WADTEXTS_HAVE_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    finders.push_back({"avx2", findPointerWordAvx2, pointerWordMaskAvx2});
#endif
  return finders;
}

}  // namespace wad
