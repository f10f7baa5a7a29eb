/*
 * Checks two ways of turning raw text bytes into printable UTF-8: a form for people, with short
 * escapes such as \n, and a decoded form that writes control bytes as hex. Each test finds a code
 * page by name, runs bytes through the converter and compares the result with text built here from
 * a reference table or from literals. The helpers keep no state between calls.
 */
#include "people_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp1251_table.h"

namespace wad::text {
namespace {

Bytes bytesOf(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// An unknown name is recorded as a failure but doesn't stop the test, which goes on with the
// default page. That fallback is dereferenced unchecked, so the default name must always resolve.
CodePage pageNamed(const std::string& name) {
  std::string error;
  std::optional<CodePage> page = codePageNamed(name, error);
  EXPECT_TRUE(page) << error;
  return page ? *page : *codePageNamed(kDefaultCodePage, error);
}

std::string forPeople(const std::string& bytes, const CodePage& page) {
  std::string out;
  appendForPeople(bytesOf(bytes), page, out);
  return out;
}

std::string hexEscapes(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps the index in range: 0x98 gives digits 9 and 8, where a signed char
  // would be negative.
  for (unsigned char b : bytes) out += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
  return out;
}

TEST(PeopleEscape, EveryByteOf1251IsItsCharacterOrAnEscapeOfTheByte) {
  const CodePage page = pageNamed("windows-1251");
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, char(b));
    const char32_t c = testing::kCp1251[size_t(b)];
    // The named escapes must be tried before the range below 0x20, which also contains them;
    // otherwise a line feed would be expected as \x0A.
    std::string expected;
    if (b == '\n')
      expected = "\\n";
    else if (b == '\t')
      expected = "\\t";
    else if (b == '\r')
      expected = "\\r";
    else if (b == '\\')
      expected = "\\\\";
    else if (b < 0x20 || b == 0x7F || b == 0x98)  // C0, DEL, and 0x98's C1 control
      expected = hexEscapes(byte);
    else
      appendUtf8(c, expected);
    EXPECT_EQ(forPeople(byte, page), expected) << "byte " << b;
  }
}

TEST(PeopleEscape, BidiAndInvisibleCharactersShowTheirBytes) {
  const CodePage utf8 = pageNamed("UTF-8");
  for (char32_t c : testing::kHiddenCharacters) {
    EXPECT_TRUE(isHiddenFromPeople(c)) << std::hex << unsigned(c);
    std::string bytes;
    appendUtf8(c, bytes);
    // The plain letters on both sides show that escaping covers exactly the bytes of the hidden
    // character.
    EXPECT_EQ(forPeople("a" + bytes + "b", utf8), "a" + hexEscapes(bytes) + "b")
        << std::hex << unsigned(c);
  }
  // Every C1 control, as UTF-8 and as ISO-8859-5 bytes.
  const CodePage iso = pageNamed("ISO-8859-5");
  // The same control has two lengths: U+0085 is C2 85 in UTF-8, so two escapes, but the single
  // byte 85 in ISO-8859-5.
  for (char32_t c = 0x80; c <= 0x9F; ++c) {
    std::string bytes;
    appendUtf8(c, bytes);
    EXPECT_EQ(forPeople(bytes, utf8), hexEscapes(bytes));
    const std::string byte(1, char(c));
    EXPECT_EQ(forPeople(byte, iso), hexEscapes(byte));
  }
}

TEST(PeopleEscape, NeighboursOfTheEscapedRangesAndUnmappedBytes) {
  const CodePage utf8 = pageNamed("UTF-8");
  // Values just outside a hidden range catch a bound that is off by one: 0x061B and 0x061D enclose
  // U+061C.
  for (char32_t c : {0x20, 0x7E, 0xA0, 0x061B, 0x061D, 0x200A, 0x2010, 0x2027, 0x202F, 0x205F,
                     0x2065, 0x206A, 0xFEFE, 0xFF00, 0x1F600}) {
    EXPECT_FALSE(isHiddenFromPeople(c)) << std::hex << unsigned(c);
    std::string bytes;
    appendUtf8(c, bytes);
    EXPECT_EQ(forPeople(bytes, utf8), bytes) << std::hex << unsigned(c);
  }
  // Bytes that are no character stay visible as in the escaped form.
  EXPECT_EQ(forPeople("\xFF\\\xC3", utf8), "$FF\\\\$C3");
}

// The decoded form: every byte of the text, controls (line breaks and tabs
// too), hidden characters and unmapped bytes as "\xHH", "\" doubled.
TEST(DecodedForm, EveryByteOf1251IsItsCharacterOrAnEscapeOfTheByte) {
  const CodePage page = pageNamed("windows-1251");
  std::string all, expected;
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, char(b));
    all += byte;
    const char32_t c = testing::kCp1251[size_t(b)];
    if (b == '\\')
      expected += "\\\\";
    else if (b < 0x20 || b == 0x7F || b == 0x98)
      expected += hexEscapes(byte);
    else
      appendUtf8(c, expected);
  }
  std::string out;
  appendDecodedForm(bytesOf(all), page, out);
  EXPECT_EQ(out, expected);
}

TEST(DecodedForm, CodePagesOfSeveralBytesAndUnmappedBytes) {
  struct Case {
    const char* page;
    std::string bytes;
    std::string decoded;
  };
  // A backslash already in the text is doubled, so a literal \x41 can't be mistaken for an escaped
  // byte. In the Shift_JIS row, 0x7B is the second byte of a character and must not come out as a
  // brace.
  const std::vector<Case> cases = {
      {"windows-1251", "\x01\xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC", "\\x01сохранить"},
      {"windows-1251", "a\tb\nc\rd\\x41", "a\\x09b\\x0Ac\\x0Dd\\\\x41"},
      {"UTF-8", "\x01\xD0\x9C\xFF\\", "\\x01М\\xFF\\\\"},
      {"UTF-8",
       "a\xE2\x80\xAE"
       "b",
       "a\\xE2\\x80\\xAEb"},  // U+202E reorders what follows
      {"Shift_JIS", "\x02\x93\xFA\x96\x7B", "\\x02日本"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendDecodedForm(bytesOf(c.bytes), pageNamed(c.page), out);
    EXPECT_EQ(out, c.decoded) << c.page;
  }
}

}  // namespace
}  // namespace wad::text
