// runBoth runs two parts of one piece of work and says whether both ran to
// their end: held to that, for every combination of how each part ends, run
// together or one after the other.
#include "run_both.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace wad {
namespace {

struct BothCase {
  std::string name;
  bool together;
  bool firstEnds, secondEnds;  // whether each part runs to its end (false: cancelled)
  bool result;                 // both ran to their end
  bool secondRuns;             // whether the second part is run at all
};
void PrintTo(const BothCase& c, std::ostream* os) { *os << c.name; }

class RunBothTest : public ::testing::TestWithParam<BothCase> {};

TEST_P(RunBothTest, TrueOnlyWhenBothPartsRanToTheirEnd) {
  const BothCase& c = GetParam();
  std::atomic<int> firstRuns{0}, secondRuns{0};
  std::thread::id firstThread, secondThread;
  const bool result = runBoth(
      c.together,
      [&] {
        ++firstRuns;
        firstThread = std::this_thread::get_id();
        return c.firstEnds;
      },
      [&] {
        ++secondRuns;
        secondThread = std::this_thread::get_id();
        return c.secondEnds;
      });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(secondRuns, c.secondRuns ? 1 : 0);
  EXPECT_EQ(firstThread, std::this_thread::get_id());
  // Together, the second part runs on a helper thread (unless the system gives none).
  if (c.together) {
    EXPECT_NE(secondThread, std::this_thread::get_id());
  }
}

INSTANTIATE_TEST_SUITE_P(
    RunBoth, RunBothTest,
    ::testing::Values(BothCase{"TogetherBothEnd", true, true, true, true, true},
                      BothCase{"TogetherFirstCancelled", true, false, true, false, true},
                      BothCase{"TogetherSecondCancelled", true, true, false, false, true},
                      BothCase{"TogetherBothCancelled", true, false, false, false, true},
                      BothCase{"InTurnBothEnd", false, true, true, true, true},
                      // One after the other, a cancelled first part ends the work.
                      BothCase{"InTurnFirstCancelled", false, false, true, false, false},
                      BothCase{"InTurnSecondCancelled", false, true, false, false, true},
                      BothCase{"InTurnBothCancelled", false, false, false, false, false}),
    [](const auto& info) { return info.param.name; });

// What the helper's part throws comes out after the join; so does what the
// first part throws, once the second has ended.
TEST(RunBoth, ThrowsWhatEitherPartThrowsAfterBothEnded) {
  std::atomic<bool> secondEnded{false};
  EXPECT_THROW(runBoth(
                   true, [] { return true; }, []() -> bool { throw std::runtime_error("second"); }),
               std::runtime_error);
  EXPECT_THROW(runBoth(
                   true, []() -> bool { throw std::runtime_error("first"); },
                   [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     secondEnded = true;
                     return true;
                   }),
               std::runtime_error);
  EXPECT_TRUE(secondEnded);
}

}  // namespace
}  // namespace wad
