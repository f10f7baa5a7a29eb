// The sweep follows a large held subfile's pointers in the order of where they
// lead, and must still give what the word scan gives in word order: each case
// holds it to a word-by-word reference on subfiles of random words, with held
// bytes that reach past the subfile or end short of where its pointers lead.
#include "candidate_sweep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive_format.h"
#include "little_endian.h"
#include "scan_progress.h"

namespace wad {
namespace {

using Records = RecordVector;

// A candidate whose second pointer lies past the held bytes, as the sweep's
// caller sees it: a record with no text offset, in its place among the others.
subsublist_ elsewhereMark(int32_t pointer, int32_t wordOffset) {
  return {wordOffset, pointer, -1, 0, 0};
}

// The caller's part for a pointer handed back: its mark, put among `records`.
CandidateSweep::FollowElsewhere markInto(Records& records) {
  return [&records](int32_t pointer, int32_t wordOffset) {
    records.push_back(elsewhereMark(pointer, wordOffset));
    return SearchEnd::kFinished;
  };
}

bool sameRecords(const Records& a, const Records& b, std::string& first) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const subsublist_& x = a[i];
    const subsublist_& y = b[i];
    if (x.pointerOffset != y.pointerOffset || x.firstPointer != y.firstPointer ||
        x.textOffset != y.textOffset || x.textLength != y.textLength) {
      first = "record " + std::to_string(i) + ": word at " + std::to_string(x.pointerOffset) +
              " against " + std::to_string(y.pointerOffset);
      return false;
    }
  }
  first = "counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  return a.size() == b.size();
}

// Word by word, from the format note: a word P with 1 <= P <= size and P a
// multiple of 4 leads to the word at P; if that word Q passes the same test,
// the text at Q is there when its first two bytes are non-zero, and runs to its
// zero, to 1024 bytes, or to the end of the held bytes.
Records reference(const std::vector<uint8_t>& bytes, int32_t size, size_t held, int64_t from) {
  auto pointer = [&](int32_t w) { return w >= 1 && w % 4 == 0 && w <= size; };
  Records out;
  for (int64_t at = from; at < size && size_t(at) + kWordBytes <= held; at += kWordBytes) {
    const int32_t p = decodeInt32(bytes.data() + at);
    if (!pointer(p)) continue;
    if (size_t(p) + kWordBytes > held) {
      out.push_back(elsewhereMark(p, int32_t(at)));
      continue;
    }
    const int32_t q = decodeInt32(bytes.data() + p);
    if (!pointer(q) || size_t(q) + 2 > held || bytes[q] == 0 || bytes[q + 1] == 0) continue;
    size_t length = 0;
    while (length < kMaxTextBytes && size_t(q) + length < held && bytes[q + length] != 0) ++length;
    out.push_back({int32_t(at), p, q, 0, uint16_t(length)});
  }
  return out;
}

struct SweepCase {
  std::string name;
  int32_t size;
  uint32_t pointerEvery;  // one word in this many points into the subfile
  int64_t heldShort;      // the held bytes end this many bytes before size + margin
  int64_t regionStart;
};

std::ostream& operator<<(std::ostream& os, const SweepCase& c) { return os << c.name; }

// Random words, one in `pointerEvery` replaced by a pointer to a random word;
// texts are wherever the bytes make them (a zero byte in about 256). Where the
// held bytes end short, the first two region words lead to texts that run to
// their end, 10 and 2 bytes before it, with more non-zero bytes after it.
std::vector<uint8_t> randomSubfile(const SweepCase& c, uint64_t seed) {
  std::vector<uint8_t> bytes(size_t(c.size) + kMaxTextBytes + kWordBytes);
  std::mt19937_64 rng(seed);
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const uint64_t r = rng();
    std::memcpy(bytes.data() + at, &r, 8);
  }
  for (size_t at = 0; at + kWordBytes <= size_t(c.size); at += kWordBytes)
    if (rng() % c.pointerEvery == 0)
      encodeInt32(bytes.data() + at, int32_t(4 * (1 + rng() % (uint64_t(c.size) / 4))));
  if (c.heldShort > 0) {
    const size_t held = bytes.size() - size_t(c.heldShort);
    for (int i = 0; i < 2; ++i) {
      const size_t text = (held - (i == 0 ? 10 : 2)) / 4 * 4;
      const size_t second = 4096 + 4 * size_t(i);
      encodeInt32(bytes.data() + c.regionStart + 4 * i, int32_t(second));
      encodeInt32(bytes.data() + second, int32_t(text));
      std::memset(bytes.data() + text, 'x', held + 8 - text);
      bytes[held + 8] = 0;
    }
  }
  return bytes;
}

// The sweep as the word scan drives it: a block at a time, followed when the
// room is full and at the end.
SearchEnd sweep(CandidateSweep& s, const std::vector<uint8_t>& bytes, int32_t size, size_t held,
                int64_t from, size_t maxRecords, const CandidateSweep::FollowElsewhere& elsewhere,
                ScanProgress& progress, Records& records) {
  const int64_t wordsEnd = std::min<int64_t>(size, int64_t(held) - (kWordBytes - 1));
  RecordSink sink(records, maxRecords == SIZE_MAX ? SIZE_MAX : maxRecords * sizeof(subsublist_));
  s.begin(bytes.data(), size, held, size_t(wordsEnd - from) / kWordBytes + 1);
  for (int64_t at = from; at < wordsEnd;) {
    at = s.gather(at, std::min<int64_t>(wordsEnd, at + (int64_t(1) << 16)));
    if (!s.full() && at < wordsEnd) continue;
    const SearchEnd end = s.follow(sink, progress, elsewhere);
    if (end != SearchEnd::kFinished) return end;
  }
  return SearchEnd::kFinished;
}

class CandidateSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(CandidateSweepTest, GivesTheRecordsOfTheWordScanInWordOrder) {
  const SweepCase& c = GetParam();
  const std::vector<uint8_t> bytes = randomSubfile(c, 20261215);
  const size_t held = bytes.size() - size_t(c.heldShort);
  const Records want = reference(bytes, c.size, held, c.regionStart);
  ASSERT_GT(want.size(), 100u);

  CandidateSweep s;
  ScanProgress progress(nullptr, nullptr);
  Records got;
  ASSERT_EQ(sweep(s, bytes, c.size, held, c.regionStart, SIZE_MAX, markInto(got), progress, got),
            SearchEnd::kFinished);
  std::string first;
  EXPECT_TRUE(sameRecords(got, want, first)) << first;

  // The same sweep again, reusing its scratch, with room for half the
  // records, and for all but the last text (where two stretches are followed
  // at once, in the second): it ends over budget at the first text past that
  // room, with the records before it (a pointer handed back takes no room of
  // the budget's).
  size_t lastText = want.size() - 1;
  while (want[lastText].textOffset < 0) --lastText;
  for (const size_t budget : {want.size() / 2, lastText}) {
    size_t kept = budget;
    while (want[kept].textOffset < 0) ++kept;
    Records some;
    ASSERT_EQ(sweep(s, bytes, c.size, held, c.regionStart, budget, markInto(some), progress, some),
              SearchEnd::kOverBudget);
    EXPECT_TRUE(
        sameRecords(some, Records(want.begin(), want.begin() + std::ptrdiff_t(kept)), first))
        << "budget " << budget << ": " << first;
  }

  // Cancelled, on both threads, it gives no record.
  std::atomic<bool> cancel{true};
  ScanProgress cancelled(nullptr, &cancel);
  Records none;
  EXPECT_EQ(sweep(s, bytes, c.size, held, c.regionStart, SIZE_MAX, markInto(none), cancelled, none),
            SearchEnd::kCancelled);
  EXPECT_TRUE(none.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, CandidateSweepTest,
    ::testing::Values(SweepCase{"OneWordInSixteenPointsAnywhere", 8 << 20, 16, 0, 4096},
                      SweepCase{"FewPointers", 1 << 20, 24, 0, 0},
                      // More candidates than a stretch holds: two are followed at once, and
                      // then the rest.
                      SweepCase{"EveryWordPointsAnywhere",
                                int32_t(17 * CandidateSweep::kMaxCandidates / 8 * 4), 1, 0, 0},
                      // The held bytes end inside the subfile (the file ends there): pointers
                      // past them are handed back in their turn, texts end where the bytes do.
                      SweepCase{"HeldBytesEndHalfwayThrough", 1 << 20, 4,
                                (1 << 19) + int64_t(kMaxTextBytes + kWordBytes) + 2, 0},
                      // The subfile's size is not a multiple of 4 and its last word runs past it.
                      SweepCase{"SizeNotAMultipleOfFour", (1 << 20) + 3, 8, 0, 0}),
    [](const auto& info) { return info.param.name; });

// The first candidate whose follower fails ends the sweep: records up to it
// only. A cancel ends it too.
TEST(CandidateSweep, EndsAtAFailedFollowAndAtACancel) {
  // The held bytes end 1 KiB before the subfile does.
  const SweepCase c{"cut", 1 << 20, 4, 1024 + int64_t(kMaxTextBytes + kWordBytes), 0};
  const std::vector<uint8_t> bytes = randomSubfile(c, 7);
  const size_t held = bytes.size() - size_t(c.heldShort);
  const Records want = reference(bytes, c.size, held, 0);
  size_t failAt = 0;
  while (failAt < want.size() && want[failAt].textOffset >= 0) ++failAt;
  ASSERT_LT(failAt, want.size());
  ASSERT_GT(failAt, 10u);

  CandidateSweep s;
  ScanProgress progress(nullptr, nullptr);
  Records got;
  auto fail = [](int32_t, int32_t) { return SearchEnd::kReadFailed; };
  EXPECT_EQ(sweep(s, bytes, c.size, held, 0, SIZE_MAX, fail, progress, got),
            SearchEnd::kReadFailed);
  std::string first;
  EXPECT_TRUE(sameRecords(got, Records(want.begin(), want.begin() + std::ptrdiff_t(failAt)), first))
      << first;

  std::atomic<bool> cancel{true};
  ScanProgress cancelled(nullptr, &cancel);
  Records none;
  EXPECT_EQ(sweep(s, bytes, c.size, held, 0, SIZE_MAX, fail, cancelled, none),
            SearchEnd::kCancelled);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace wad
