// Every variant of the pointer-word search that this processor runs, held to a
// reference written from the format note, on crafted and random blocks. A
// vectorised variant that went wrong on one processor would otherwise only
// show as texts missing from a scan there.
#include "pointer_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "little_endian.h"

namespace wad {
namespace {

// From the format note: P is a candidate only if P >= 1, P is a multiple of 4
// and P <= Z, for a subfile of Z bytes.
bool referenceIsPointer(int32_t word, int32_t size) {
  return word >= 1 && word % 4 == 0 && word <= size;
}

size_t referenceFind(const std::vector<int32_t>& words, int32_t size) {
  for (size_t i = 0; i < words.size(); ++i)
    if (referenceIsPointer(words[i], size)) return i;
  return words.size();
}

// The mask of words [from, from + count).
uint64_t referenceMask(const std::vector<int32_t>& words, size_t from, size_t count, int32_t size) {
  uint64_t mask = 0;
  for (size_t i = 0; i < count; ++i)
    if (referenceIsPointer(words[from + i], size)) mask |= uint64_t(1) << i;
  return mask;
}

// Subfile sizes at the edges: not positive (no word is a pointer), tiny, not a
// multiple of 4, the largest.
const int32_t kSizes[] = {INT32_MIN,     -4,       -1, 0, 1, 3, 4, 5, 8, 1000, 1 << 20,
                          INT32_MAX - 3, INT32_MAX};

int32_t wrapped(int64_t v) { return truncateToInt32(v); }

// Words at the edges of the test for a subfile of `size` bytes.
std::vector<int32_t> edgeWords(int32_t size) {
  std::vector<int32_t> out = {
      0, 1, 2, 3, 4, 5, 8, -1, -4, INT32_MIN, INT32_MIN + 4, INT32_MAX, INT32_MAX - 3, 0x7FFFFFFC};
  for (int64_t d : {-4, -1, 0, 1, 2, 3, 4}) out.push_back(wrapped(int64_t(size) + d));
  out.push_back(wrapped(int64_t(size) / 4 * 4));
  return out;
}

// The words as they lie in a file, starting `misalign` bytes into a buffer.
class Block {
 public:
  Block(const std::vector<int32_t>& words, size_t misalign)
      : bytes_(misalign + 4 * words.size() + 1), start_(misalign) {
    for (size_t i = 0; i < words.size(); ++i) encodeInt32(bytes_.data() + start_ + 4 * i, words[i]);
  }
  const uint8_t* data() const { return bytes_.data() + start_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t start_;
};

// Holds a variant's search of the whole block, and its masks of the block in
// groups of kMaskWords and of one shorter group with words after it (whose
// bits must stay clear), to the reference.
class PointerWordVariant : public ::testing::TestWithParam<PointerWordFinder> {
 protected:
  void expectSameAsReference(const std::vector<int32_t>& words, int32_t size, size_t misalign,
                             const std::string& what) {
    const Block block(words, misalign);
    const size_t n = words.size();
    const uint32_t limit = pointerLimit(size);
    const size_t want = referenceFind(words, size);
    const size_t got = GetParam().find(block.data(), n, limit);
    ASSERT_EQ(got, want) << what << ", size " << size << ", " << n << " words";
    auto expectMask = [&](size_t from, size_t count) {
      const uint64_t wantMask = referenceMask(words, from, count, size);
      const uint64_t gotMask = GetParam().mask(block.data() + 4 * from, count, limit);
      ASSERT_EQ(gotMask, wantMask) << what << ", size " << size << ", mask of " << count
                                   << " words from " << from << " of " << n;
    };
    for (size_t from = 0; from < n; from += kMaskWords)
      expectMask(from, std::min(kMaskWords, n - from));
    const size_t tail = std::min(n, 7 * n % kMaskWords + 1);  // 1 to 64 words, or 0
    if (tail > 0) expectMask(n - tail, tail - 1);
  }
};

// One candidate in every position of blocks of every length up to a few groups
// (SSE2 searches 16 words at a time, AVX2 32; masks take 4 or 8 words and answer
// for up to 64), behind words that are no candidate;
// each edge word is tried as the candidate, and the others fill the block.
TEST_P(PointerWordVariant, FindsTheOnlyCandidateInEveryPosition) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (size_t n : {63, 64, 65, 95, 96, 97, 127, 128, 129, 160}) lengths.push_back(n);
  for (int32_t size : kSizes) {
    const std::vector<int32_t> edges = edgeWords(size);
    std::vector<int32_t> fillers;
    for (int32_t w : edges)
      if (!referenceIsPointer(w, size)) fillers.push_back(w);
    ASSERT_FALSE(fillers.empty());
    for (int32_t candidate : edges) {
      for (size_t n : lengths) {
        std::vector<int32_t> words(n);
        for (size_t i = 0; i < n; ++i) words[i] = fillers[i % fillers.size()];
        expectSameAsReference(words, size, 0, "no candidate");
        for (size_t at = 0; at < n; ++at) {
          std::vector<int32_t> placed = words;
          placed[at] = candidate;
          expectSameAsReference(placed, size, at % 4,
                                "word " + std::to_string(candidate) + " at " + std::to_string(at));
        }
      }
    }
  }
}

// Random blocks: random lengths (most not a multiple of a group), words drawn
// from random bits, edge words and small multiples of 4, and candidates from
// none at all to one word in four, so several can share a group.
TEST_P(PointerWordVariant, AgreesWithThePlainTestOnRandomBlocks) {
  std::mt19937_64 rng(20261215);
  for (int round = 0; round < 4000; ++round) {
    const int32_t size = round % 3 == 0 ? int32_t(rng()) : kSizes[rng() % std::size(kSizes)];
    const std::vector<int32_t> edges = edgeWords(size);
    const uint64_t candidateOneIn = std::vector<uint64_t>{0, 2, 4, 50, 1000}[rng() % 5];
    std::vector<int32_t> words(rng() % 300);
    for (int32_t& w : words) {
      switch (rng() % 3) {
        case 0:
          w = int32_t(rng());
          break;
        case 1:
          w = edges[rng() % edges.size()];
          break;
        default:
          w = int32_t(4 * (rng() % 4096));
      }
      if (candidateOneIn == 0 && referenceIsPointer(w, size)) w |= 1;
      if (candidateOneIn != 0 && rng() % candidateOneIn == 0 && size >= 4)
        w = int32_t(4 * (1 + rng() % (uint64_t(size) / 4)));
    }
    expectSameAsReference(words, size, rng() % 4, "round " + std::to_string(round));
  }
}

INSTANTIATE_TEST_SUITE_P(Available, PointerWordVariant, ::testing::ValuesIn(pointerWordFinders()),
                         [](const ::testing::TestParamInfo<PointerWordFinder>& info) {
                           return std::string(info.param.name);
                         });

TEST(PointerWords, PlainLoopComesFirstAndTheScanUsesTheLastVariant) {
  const std::vector<PointerWordFinder> finders = pointerWordFinders();
  ASSERT_FALSE(finders.empty());
  EXPECT_STREQ(finders.front().name, "plain");
#if defined(__SSE2__)
  bool haveSse2 = false;
  for (const PointerWordFinder& f : finders) haveSse2 |= std::strcmp(f.name, "sse2") == 0;
  EXPECT_TRUE(haveSse2);
#endif
  std::string names;
  for (const PointerWordFinder& f : finders)
    names += std::string(names.empty() ? "" : " ") + f.name;
  RecordProperty("variants", names);

  // The scan's own entry point: the first of two candidates, after two whole
  // AVX2 groups.
  std::vector<int32_t> words(100, 3);
  words[70] = 8;
  words[90] = 4;
  const Block block(words, 0);
  EXPECT_EQ(findPointerWord(block.data(), words.size(), 1000), 70u);
  EXPECT_EQ(finders.back().find(block.data(), words.size(), 1000), 70u);
  EXPECT_EQ(pointerWordMask(block.data() + 4 * 64, words.size() - 64, 1000),
            uint64_t(1) << 6 | uint64_t(1) << 26);
  EXPECT_EQ(finders.back().mask(block.data() + 4 * 64, 26, 1000), uint64_t(1) << 6);
}

}  // namespace
}  // namespace wad
