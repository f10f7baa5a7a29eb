/*
 * Checks two things about code pages: how bytes decode and how names are looked up. The decoding
 * tests run the same bytes through the per-character callback, the appended UTF-8 and the QString,
 * and compare the results with expectations written out here or taken from the CP1251 table. Pages
 * are obtained by name through codePageNamed, which gives an empty optional and fills an error
 * text for an unknown name. The name tests cover that error, the aliases and the listed names in
 * upper case.
 */
#include "code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp1251_table.h"

namespace wad::text {
namespace {

Bytes bytesOf(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// An unknown name fails the calling test here, but the test goes on with the default page, so that
// one bad name does not end in reading an empty optional. The fallback itself is read unchecked
// and relies on kDefaultCodePage being a known name.
CodePage pageNamed(const std::string& name) {
  std::string error;
  std::optional<CodePage> page = codePageNamed(name, error);
  EXPECT_TRUE(page) << error;
  return page ? *page : *codePageNamed(kDefaultCodePage, error);
}

// The decoded characters as text: "U+XXXX" each, "$XX" for an unmapped byte.
std::string piecesOf(const CodePage& page, const std::string& bytes) {
  // covered joins the source bytes of the pieces in the order they arrive, to show that decode
  // neither drops, repeats nor reorders a byte.
  std::string out, covered;
  page.decode(bytesOf(bytes), [&](char32_t c, Bytes source) {
    covered.append(source.begin(), source.end());
    char piece[16];
    if (c == CodePage::kUnmapped)
      appendUnmapped(source, out);
    else
      out.append(piece, size_t(std::snprintf(piece, sizeof piece, "U+%04X", unsigned(c))));
    // A space follows the last piece too, which is why the expected strings end in one.
    out += ' ';
  });
  EXPECT_EQ(covered, bytes) << "the pieces' sources cover the bytes exactly";
  return out;
}

TEST(CodePage1251, EveryByteIsItsCharacterInEveryOutput) {
  const CodePage page = pageNamed("windows-1251");
  EXPECT_TRUE(page.isSingleByte());
  std::string all;
  QString expected;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(page.characterOf(uint8_t(b)), testing::kCp1251[size_t(b)]) << "byte " << b;
    all.push_back(char(b));
    expected += QChar(char16_t(testing::kCp1251[size_t(b)]));
  }
  EXPECT_EQ(page.toQString(bytesOf(all)), expected);
  std::string utf8;
  page.appendUtf8(bytesOf(all), utf8);
  // Qt encodes the expected text, so the page's own UTF-8 is checked against a second encoder.
  EXPECT_EQ(utf8, expected.toUtf8().toStdString());
}

// name becomes part of the test's name, so it must be unique and hold letters, digits or
// underscores.
struct DecodeCase {
  std::string name;
  std::string codePage;
  std::string bytes;
  std::string pieces;  // as piecesOf gives them
  std::string utf8;    // as appendUtf8 gives it
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class CodePageDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CodePageDecode, GivesEachCharacterWithItsBytesAndMarksWhatItCannotMap) {
  const DecodeCase& c = GetParam();
  const CodePage page = pageNamed(c.codePage);
  EXPECT_EQ(piecesOf(page, c.bytes), c.pieces);
  std::string utf8;
  page.appendUtf8(bytesOf(c.bytes), utf8);
  EXPECT_EQ(utf8, c.utf8);
  EXPECT_EQ(page.toQString(bytesOf(c.bytes)), QString::fromStdString(c.utf8));
}

// A literal is split before a letter A because a \x escape takes in every hex digit after it:
// "\xFF" "A" is two bytes, while "\xFFA" would be one escape. In Utf8InvalidAndCutBytes, FF starts
// no character, A stands for itself, and E2 80 lacks its third byte, so E2 and 80 come out as a
// piece each: "$FF U+0041 $E2 $80 ".
INSTANTIATE_TEST_SUITE_P(
    CodePages, CodePageDecode,
    ::testing::Values(DecodeCase{"Cp1251UnassignedByteIsAControl", "windows-1251", "\x98\xC0",
                                 "U+0098 U+0410 ", "\u0098\u0410"},
                      DecodeCase{"Utf8MultiByteCharacters", "UTF-8",
                                 "\xC2\x98\xE2\x80\xAE"
                                 "A\xF0\x9F\x98\x80",
                                 "U+0098 U+202E U+0041 U+1F600 ",
                                 "\u0098\u202E"
                                 "A\U0001F600"},
                      DecodeCase{"Utf8InvalidAndCutBytes", "UTF-8",
                                 "\xFF"
                                 "A\xE2\x80",
                                 "$FF U+0041 $E2 $80 ", "$FFA$E2$80"},
                      DecodeCase{"ShiftJisTwoBytesAndOne", "Shift_JIS",
                                 "\x82\xA0\xB1"
                                 "A",
                                 "U+3042 U+FF71 U+0041 ",
                                 "\u3042\uFF71"
                                 "A"},
                      DecodeCase{"ShiftJisUnmappableBytes", "Shift_JIS",
                                 "\xFD"
                                 "A\x82",
                                 "$FD U+0041 $82 ", "$FDA$82"},
                      DecodeCase{"GbkTwoByteCharacters", "GBK", "\xC4\xE3\xBA\xC3",
                                 "U+4F60 U+597D ", "\u4F60\u597D"},
                      DecodeCase{"Iso88595HasC1Controls", "ISO-8859-5", "\x80\x9F\xB0",
                                 "U+0080 U+009F U+0410 ", "\u0080\u009F\u0410"},
                      DecodeCase{"Koi8r", "KOI8-R", "\xC1\xE1", "U+0430 U+0410 ", "\u0430\u0410"},
                      // Where a character's UTF-8 form grows from one byte to
                      // two, two to three and three to four, side by side.
                      DecodeCase{"Utf8AtTheSeamsOfItsLengths", "UTF-8",
                                 "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xF0\x90\x80\x80",
                                 "U+007F U+0080 U+07FF U+0800 U+FFFD U+10000 ",
                                 "\x7F\u0080\u07FF\u0800\uFFFD\U00010000"},
                      DecodeCase{"ShiftJisTwoByteUtf8BesideThreeByte", "Shift_JIS",
                                 "\x81\xF7\x84\x76\x81\x5D\x81\x40", "U+00B6 U+0451 U+2010 U+3000 ",
                                 "\u00B6\u0451\u2010\u3000"},
                      DecodeCase{"GbkTwoByteUtf8BesideThreeByte", "GBK",
                                 "\xA8\xA1\xA7\xD7\xA9\x5C\xA1\xA1", "U+0101 U+0451 U+2010 U+3000 ",
                                 "\u0101\u0451\u2010\u3000"}),
    [](const auto& info) { return info.param.name; });

TEST(CodePageNames, UnknownNameIsAnErrorThatNamesItAndListsValidOnes) {
  std::string error;
  EXPECT_FALSE(codePageNamed("cp-nowhere", error));
  // rfind from position 0 can match at the start alone, so 0 means that the message begins with
  // this text; anything else gives npos.
  EXPECT_EQ(error.rfind("unknown code page \"cp-nowhere\"; known code pages: windows-1251, ", 0),
            0u)
      << error;
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
  EXPECT_NE(error.find("; also by the aliases cp1251, "), std::string::npos) << error;
  EXPECT_NE(error.find(", sjis, "), std::string::npos) << error;
}

TEST(CodePageNames, CommonAliasesInAnyCaseNameTheirCodePage) {
  const std::pair<const char*, const char*> cases[] = {
      {"cp1251", "windows-1251"}, {"CP1251", "windows-1251"}, {"cp866", "IBM866"},
      {"Cp1250", "windows-1250"}, {"latin1", "windows-1252"}, {"LATIN1", "windows-1252"},
      {"utf8", "UTF-8"},          {"SJIS", "Shift_JIS"},      {"koi8r", "KOI8-R"},
      {"cp936", "GBK"},
  };
  for (const auto& [alias, name] : cases) {
    std::string error;
    const std::optional<CodePage> page = codePageNamed(alias, error);
    ASSERT_TRUE(page) << alias << ": " << error;
    EXPECT_EQ(page->name(), name) << alias;
  }
  // An alias is a whole name, never a part of one.
  std::string error;
  EXPECT_FALSE(codePageNamed("cp125", error));
  EXPECT_FALSE(codePageNamed("utf", error));
}

TEST(CodePageNames, EverySupportedNameLooksUpInAnyCase) {
  const std::vector<std::string> names = supportedCodePageNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), kDefaultCodePage);
  // The count is exact, so adding or removing a code page means changing it here.
  EXPECT_EQ(names.size(), 10u) << "every code page of the list decodes with ICU";
  for (const std::string& name : names) {
    std::string error, upper;
    // toupper is undefined for a negative char, hence the cast to unsigned char.
    for (char c : name) upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    const std::optional<CodePage> page = codePageNamed(upper, error);
    ASSERT_TRUE(page) << name << ": " << error;
    EXPECT_EQ(page->name(), name);
  }
}

}  // namespace
}  // namespace wad::text
