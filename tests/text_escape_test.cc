/*
 * Pins down how a text is cut out of a read buffer and rendered in two forms. textOf ends the text
 * at its first zero byte or where the read ended; escapedForm then makes it printable, while
 * bodyForm returns the raw bytes from the offset that the text's first byte gives. Two tables of
 * cases check single bytes and whole buffers, and the later tests check empty input, reading the
 * escaped form back, appending, and the ByteForms lookup table against a plain loop.
 */
#include "text_escape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace wad {
namespace {

// The size is passed along with the pointer, so zero bytes inside the string count as content.
Bytes bytesOf(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

struct ByteCase {
  uint8_t byte;
  std::string escaped;
};
// The int cast makes a failing case print its number; a uint8_t would be streamed as a character.
void PrintTo(const ByteCase& c, std::ostream* os) { *os << "byte " << int(c.byte); }

class EscapedByteTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(EscapedByteTest, PrintableAsciiStaysEverythingElseIsDollarHex) {
  const uint8_t b = GetParam().byte;
  EXPECT_EQ(escapedForm(Bytes(&b, 1)), GetParam().escaped);
}

// The values sit on both sides of each edge: 0x1F and 0x20, 0x7E and 0x7F. 0x24 is printable but
// still escaped, because "$" itself opens an escape.
INSTANTIATE_TEST_SUITE_P(
    TextEscape, EscapedByteTest,
    ::testing::Values(ByteCase{0x01, "$01"}, ByteCase{0x0A, "$0A"}, ByteCase{0x1F, "$1F"},
                      ByteCase{0x20, " "}, ByteCase{0x21, "!"}, ByteCase{0x23, "#"},
                      ByteCase{0x24, "$24"}, ByteCase{0x25, "%"}, ByteCase{0x41, "A"},
                      ByteCase{0x7E, "~"}, ByteCase{0x7F, "$7F"}, ByteCase{0x80, "$80"},
                      ByteCase{0x98, "$98"}, ByteCase{0xAB, "$AB"}, ByteCase{0xFF, "$FF"}));

struct TextCase {
  std::string name;
  std::string buffer;  // what one read placed in the buffer
  // Kept apart from buffer.size() so that a case can hold bytes past the read: NothingRead has two
  // bytes in the buffer and reads none of them.
  size_t bytesRead;
  std::string escaped;
  size_t rawLength;
  std::string body;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class EscapeTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(EscapeTextTest, GivesBothFormsAndTheRawLength) {
  const TextCase& c = GetParam();
  const Bytes raw = textOf(Bytes(reinterpret_cast<const uint8_t*>(c.buffer.data()), c.bytesRead));
  EXPECT_EQ(raw.size(), c.rawLength);
  EXPECT_EQ(escapedForm(raw), c.escaped);
  const Bytes body = bodyForm(raw);
  EXPECT_EQ(std::string(body.begin(), body.end()), c.body);
}

// Takes numbers because a string built from a plain literal would stop at its first zero byte.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

// A body needs a first byte below 48 and below the text's length. First byte 3 in a text of 5
// bytes leaves "CD", from indexes 3 and 4. "/" is 47, so 48 bytes leave one byte of body; "0" is
// 48 and gives none even at 49 bytes, where index 48 exists.
INSTANTIATE_TEST_SUITE_P(
    TextEscape, EscapeTextTest,
    ::testing::Values(
        TextCase{"DollarAndLineBreak", bytes({0x48, 0x69, 0x24, 0x0A, 0x00}), 5, "Hi$24$0A", 4, ""},
        TextCase{"BodyFromFirstByte", bytes({0x03, 0x41, 0x42, 0x43, 0x44, 0x00}), 6, "$03ABCD", 5,
                 "CD"},
        TextCase{"FirstByte48HasNoBody", bytes({0x30, 0x41, 0x00}), 3, "0A", 2, ""},
        TextCase{"BodyIsRawBytes", bytes({0x02, 0x41, 0x24, 0x0A, 0xFF, 0x00}), 6, "$02A$24$0A$FF",
                 5, bytes({0x24, 0x0A, 0xFF})},
        TextCase{"BodyOffset47Length48HasOneByte", "/" + std::string(46, 'a') + "Z", 48,
                 "/" + std::string(46, 'a') + "Z", 48, "Z"},
        TextCase{"BodyOffset47Length47IsEmpty", "/" + std::string(46, 'a'), 47,
                 "/" + std::string(46, 'a'), 47, ""},
        TextCase{"BodyOffset48IsEmpty", "0" + std::string(60, 'a'), 61, "0" + std::string(60, 'a'),
                 61, ""},
        TextCase{"BodyOffset48Length48IsEmpty", "0" + std::string(47, 'a'), 48,
                 "0" + std::string(47, 'a'), 48, ""},
        TextCase{"BodyOffset48Length49IsEmpty", "0" + std::string(48, 'a'), 49,
                 "0" + std::string(48, 'a'), 49, ""},
        TextCase{"BodyOffset1Length1IsEmpty", bytes({0x01, 0x00}), 2, "$01", 1, ""},
        TextCase{"BodyOffset1Length2HasOneByte", bytes({0x01, 0x41, 0x00}), 3, "$01A", 2, "A"},
        TextCase{"BodyOffsetAbove48IsEmpty", "z" + std::string(200, 'a'), 201,
                 "z" + std::string(200, 'a'), 201, ""},
        TextCase{"BodyOffsetEqualToLengthIsEmpty", bytes({0x05, 0x41, 0x42, 0x43, 0x44}), 5,
                 "$05ABCD", 5, ""},
        TextCase{"BodyOffsetOneBelowLength", bytes({0x05, 0x41, 0x42, 0x43, 0x44, 0x45}), 6,
                 "$05ABCDE", 6, "E"},
        TextCase{"StopsAtFirstZero", bytes({0x01, 0x41, 0x00, 0x42, 0x43}), 5, "$01A", 2, "A"},
        TextCase{"EndsWhereTheReadEnded", bytes({0x02, 0x41, 0x42, 0x43}), 3, "$02AB", 3, "B"},
        TextCase{"NoZeroIn1024Bytes", "\x01" + std::string(1023, 'x') + "tail", 1024,
                 "$01" + std::string(1023, 'x'), 1024, std::string(1023, 'x')},
        TextCase{"NothingRead", bytes({0x41, 0x42}), 0, "", 0, ""}),
    [](const auto& info) { return info.param.name; });

TEST(TextEscape, EmptyTextHasEmptyForms) {
  EXPECT_TRUE(textOf(Bytes()).empty());
  EXPECT_EQ(escapedForm(Bytes()), "");
  // The body's offset comes from the first byte, which an empty text does not have.
  EXPECT_TRUE(bodyForm(Bytes()).empty());
}

TEST(TextEscape, EscapedFormOfEveryByteIsPrintableAndReadsBack) {
  std::string all;
  // Starts at 1 because a zero byte ends a text and so is never part of one.
  for (int b = 1; b <= 255; ++b) all.push_back(char(b));
  const std::string escaped = escapedForm(bytesOf(all));
  std::string back;
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    // Holds for signed and unsigned char alike: a raw byte from 0x80 up fails one bound or the
    // other.
    ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << "at " << i;
    if (c == '$') {
      back.push_back(char(std::stoi(escaped.substr(i + 1, 2), nullptr, 16)));
      // Skips the two digits, and the loop's own step skips the "$": "$0A" gives back byte 10 and
      // uses three characters.
      i += 2;
    } else {
      back.push_back(c);
    }
  }
  EXPECT_EQ(back, all);
}

TEST(TextEscape, AppendAddsToWhatIsThere) {
  std::string out = "x";
  // The "a" could pass for a hex digit, but an escape has exactly two, so "$24a" still reads as
  // "$" and then "a".
  appendEscapedForm(bytesOf("$a"), out);
  EXPECT_EQ(out, "x$24a");
}

// The table's copy-and-cut append against the plain loop: each byte's form
// in turn, for forms of every length a table may hold, after what out holds.
TEST(ByteForms, AppendGivesEachBytesFormInTurn) {
  ByteForms<3> forms;
  for (int b = 0; b < 256; ++b) {
    // Lengths run from 0 to 3, the table's limit here: byte 4 gets an empty form, byte 7 gets
    // "hhh".
    const std::string form(size_t(b % 4), char('a' + b % 26));
    forms.set(uint8_t(b), form);
    ASSERT_EQ(forms.formOf(uint8_t(b)), form);
  }
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::string> texts = {"", std::string(1, '\0'), std::string(1, '\xFF')};
  for (int length : {1, 2, 15, 16, 17, 1024}) {
    std::string text;
    for (int i = 0; i < length; ++i) text.push_back(char(random() & 0xFF));
    texts.push_back(text);
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  texts.push_back(all);
  for (const std::string& text : texts) {
    std::string expected = "head";
    // Without the cast, byte 0xFF would be -1 where char is signed; the table is indexed by 0 to
    // 255.
    for (char c : text) expected += forms.formOf(uint8_t(c));
    std::string out = "head";
    forms.append(bytesOf(text), out);
    EXPECT_EQ(out, expected) << "a text of " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace wad
