// The matcher's own rules: when a later pattern only narrows an earlier one,
// and a bad regular expression. How it matches texts is held to the window's
// shown rows in tests/ui/text_filter_test.cc.
#include "text_matcher.h"

#include <gtest/gtest.h>

namespace wad::text {
namespace {

struct NarrowingCase {
  const char* name;
  const char* earlier;
  bool earlierRegex;
  const char* later;
  bool laterRegex;
  bool narrows;
};

class Narrowing : public testing::TestWithParam<NarrowingCase> {};

TEST_P(Narrowing, NeedsThePlainPieceAgain) {
  const NarrowingCase& c = GetParam();
  EXPECT_EQ(TextMatcher(QString::fromUtf8(c.later), c.laterRegex)
                .narrows(TextMatcher(QString::fromUtf8(c.earlier), c.earlierRegex)),
            c.narrows);
}

INSTANTIATE_TEST_SUITE_P(
    TextMatcher, Narrowing,
    testing::Values(NarrowingCase{"LetterTypedOn", "ab", false, "abc", false, true},
                    NarrowingCase{"TypedInFrontOtherCase", "AB", false, "xab", false, true},
                    NarrowingCase{"LetterTakenAway", "abc", false, "ab", false, false},
                    NarrowingCase{"RegularExpressionsNever", "ab", true, "abc", true, false},
                    NarrowingCase{"FromTheEmptyPattern", "", false, "a", false, true}),
    [](const testing::TestParamInfo<NarrowingCase>& info) { return info.param.name; });

TEST(TextMatcher, BadExpressionMatchesNothing) {
  TextMatcher matcher(QStringLiteral("a(b"), true);
  EXPECT_FALSE(matcher.isValid());
  EXPECT_FALSE(matcher.error().isEmpty());
  EXPECT_FALSE(matcher.rowMatches(QStringLiteral("a(b")));
  const uint8_t text[] = {1, 'a', '(', 'b'};
  EXPECT_FALSE(matcher.escapedMatches(Bytes(text, 4)));
}

}  // namespace
}  // namespace wad::text
