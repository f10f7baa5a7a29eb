// The matcher's own rules: when a later pattern only narrows an earlier one,
// a bad regular expression, and the decoded form and the three forms together
// held to a search of each form built whole. The escaped form and the body are
// also held to the window's shown rows in tests/ui/text_filter_test.cc.
#include "text_matcher.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>

#include "people_escape.h"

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

// Random texts of bytes a game might hold: letters of both cases, Cyrillic in
// code page 1251, "$" and "\\", controls, high bytes; a first byte that gives
// the text a body or not.
std::vector<std::string> randomTexts(QRandomGenerator& random, int count) {
  static const std::string kAlphabet(
      "aAbBzZ$\\ 1\n\t\x01\x7F\xC0\xE0\xCF\xF0\xA8\xB8\x82\xA0\x98\xE3\x81\xD0\x9C\xFF");
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text(1, char(random.bounded(2) ? 1 + random.bounded(3) : 50));
    const int length = int(random.bounded(12));
    for (int k = 0; k < length; ++k) text += kAlphabet[random.bounded(int(kAlphabet.size()))];
    texts.push_back(text);
  }
  return texts;
}

Bytes bytesOf(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Each form of a text built whole, as a person or program sees it.
struct Forms {
  QString escaped, body, decoded;
};
Forms formsOf(const std::string& text, const CodePage& page) {
  std::string decoded;
  appendDecodedForm(bytesOf(text), page, decoded);
  return {QString::fromStdString(escapedForm(bytesOf(text))),
          page.toQString(bodyForm(bytesOf(text))), QString::fromStdString(decoded)};
}

class EveryCodePage : public testing::TestWithParam<std::string> {};

TEST_P(EveryCodePage, DecodedAndAnyFormMatchAsASearchOfEachWholeForm) {
  std::string error;
  const std::optional<CodePage> page = codePageNamed(GetParam(), error);
  ASSERT_TRUE(page) << error;
  QRandomGenerator random(uint32_t(qHash(QString::fromStdString(GetParam()))));
  const std::vector<std::string> texts = randomTexts(random, 300);
  for (int round = 0; round < 200; ++round) {
    // A piece of one form of a random text, its letters' case flipped at
    // random; now and then a regular expression.
    const Forms source = formsOf(texts[random.bounded(int(texts.size()))], *page);
    const QString& form = round % 3 == 0   ? source.escaped
                          : round % 3 == 1 ? source.body
                                           : source.decoded;
    const int from = form.isEmpty() ? 0 : int(random.bounded(int(form.size())));
    QString pattern = form.mid(from, 1 + int(random.bounded(4)));
    for (QChar& c : pattern)
      if (random.bounded(2)) c = c.isUpper() ? c.toLower() : c.toUpper();
    const bool regex = round % 5 == 4;
    const bool caseSensitive = round % 4 >= 2;
    if (regex) pattern = QRegularExpression::escape(pattern) + QStringLiteral(".?$");
    TextMatcher matcher(pattern, regex, caseSensitive);
    ASSERT_TRUE(matcher.isValid());
    for (const std::string& text : texts) {
      const Forms f = formsOf(text, *page);
      EXPECT_EQ(matcher.decodedMatches(bytesOf(text), *page), matcher.rowMatches(f.decoded))
          << pattern.toStdString() << " in " << f.decoded.toStdString();
      EXPECT_EQ(matcher.textMatches(bytesOf(text), *page), matcher.rowMatches(f.escaped) ||
                                                               matcher.rowMatches(f.body) ||
                                                               matcher.rowMatches(f.decoded))
          << pattern.toStdString() << " in " << f.decoded.toStdString() << " case "
          << caseSensitive;
      EXPECT_EQ(matcher.escapedMatches(bytesOf(text)), matcher.rowMatches(f.escaped))
          << pattern.toStdString() << " in " << f.escaped.toStdString();
      EXPECT_EQ(matcher.bodyMatches(bodyForm(bytesOf(text)), &*page), matcher.rowMatches(f.body))
          << pattern.toStdString() << " in " << f.body.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TextMatcher, EveryCodePage, testing::ValuesIn(supportedCodePageNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Word characters, word boundaries and classes know Cyrillic letters, in the
// row, the body and the decoded form alike; --case-sensitive keeps letter case.
struct UnicodeCase {
  const char* name;
  const char* pattern;
  bool regex, caseSensitive;
  const char* row;
  bool matches;
};

class Unicode : public testing::TestWithParam<UnicodeCase> {};

TEST_P(Unicode, MatchesAsAPersonReadsTheWords) {
  const UnicodeCase& c = GetParam();
  TextMatcher matcher(QString::fromUtf8(c.pattern), c.regex, c.caseSensitive);
  ASSERT_TRUE(matcher.isValid()) << matcher.error().toStdString();
  EXPECT_EQ(matcher.rowMatches(QString::fromUtf8(c.row)), c.matches);
  // The same row as a text of code page 1251, no body, after a "!" that is
  // no letter: its decoded form.
  std::string error;
  const CodePage page = *codePageNamed(kDefaultCodePage, error);
  const QByteArray bytes =
      QByteArray("!") + QStringEncoder("windows-1251")(QString::fromUtf8(c.row));
  EXPECT_EQ(matcher.decodedMatches(
                Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())), page),
            c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    TextMatcher, Unicode,
    testing::Values(
        UnicodeCase{"WordBoundaryAroundCyrillic", "\\bключ\\b", true, false, "взять ключ от двери",
                    true},
        UnicodeCase{"WordBoundaryNotInsideAWord", "\\bключ\\b", true, false, "ключевой момент",
                    false},
        UnicodeCase{"WordCharactersAreCyrillic", "\\w{6}", true, false, "Привет", true},
        UnicodeCase{"PosixAlphaIsCyrillic", "[[:alpha:]]{5} [[:alpha:]]{4}", true, false,
                    "Новая игра", true},
        UnicodeCase{"AnyCaseByDefault", "\\bКЛЮЧ\\b", true, false, "ключ", true},
        UnicodeCase{"RegexCaseSensitive", "\\bКлюч\\b", true, true, "ключ", false},
        UnicodeCase{"RegexCaseSensitiveSameCase", "\\bКлюч\\b", true, true, "Ключ", true},
        UnicodeCase{"PlainCaseSensitive", "Сохранить", false, true, "сохранить игру", false},
        UnicodeCase{"PlainCaseSensitiveSameCase", "Сохранить", false, true, "Сохранить игру", true},
        UnicodeCase{"PlainAnyCase", "СОХРАНИТЬ", false, false, "Сохранить игру", true}),
    [](const testing::TestParamInfo<UnicodeCase>& info) { return info.param.name; });

TEST(TextMatcher, FindsCyrillicInTheDecodedFormInAnyLetterCase) {
  std::string error;
  const CodePage page = *codePageNamed(kDefaultCodePage, error);
  const std::string text = "\x30\xCD\xE5 \xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC?";  // no body
  for (const char* pattern : {"сохранить", "СОХРАНИТЬ", "$F1$EE"}) {
    TextMatcher matcher(QString::fromUtf8(pattern), false);
    EXPECT_TRUE(matcher.textMatches(bytesOf(text), page)) << pattern;
  }
  TextMatcher absent(QStringLiteral("загрузить"), false);
  EXPECT_FALSE(absent.textMatches(bytesOf(text), page));
}

}  // namespace
}  // namespace wad::text
