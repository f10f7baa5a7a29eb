/*
 * Checks that table files are parsed or refused with a reason, that bytes decode to text by the
 * table, and that text encodes back to bytes. Tables are built from literal contents by `tableOf`;
 * cases write bytes as hex, which `bytesOfHex` reads and `hexOf` writes for comparison. `decoded`
 * also checks on each call that the sources given with the characters add up to the input. Later
 * tests go through `Encoding`, the interface that tables and code pages share, and the last one
 * runs random input through decoding and encoding.
 */
#include "character_table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <string>

#include "code_page.h"
#include "encoding.h"
#include "table_check.h"
#include "table_file.h"

namespace wad::text {
namespace {

// "41 8140" as bytes.
std::string bytesOfHex(std::string_view hex) {
  // Spaces are dropped first, so grouping is free: "41 8140" becomes "418140" and then the bytes
  // 41, 81 and 40.
  std::string out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  // Testing i + 1 keeps an empty string from underflowing and leaves out an odd last digit.
  // `std::stoi` throws if a pair does not start with a hex digit.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// Gives upper-case pairs with one space between them, the form expected bytes must be written in.
// The loop variable is unsigned because a negative char would index before `kHex`: 0x81 gives 8
// and 1.
std::string hexOf(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

CharacterTable tableOf(const std::string& contents) {
  TableFileResult read = parseTableFile(QByteArray::fromStdString(contents), "test.tbl");
  EXPECT_TRUE(read.table) << read.error;
  // An ASSERT cannot be used in a function that returns a value, so a table that does not parse is
  // recorded as a failure above and an empty table lets the caller go on.
  if (!read.table) return CharacterTable("none", "", {});
  return std::move(*read.table);
}

// The decoded form in UTF-8; checks that the characters' sources, in order,
// cover the bytes exactly.
std::string decoded(const CharacterTable& table, const std::string& bytes) {
  std::string out, covered;
  // An entry may give several characters, as 414243=Long does, with the same source for each. A
  // source that starts where the last one did is counted once, and an empty one adds nothing.
  const uint8_t* last = nullptr;
  table.decode(Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
               [&](char32_t c, Bytes source) {
                 if (!source.empty() && source.data() != last) {
                   covered.append(source.begin(), source.end());
                   last = source.data();
                 }
                 appendUtf8(c, out);
               });
  // Bytes skipped, repeated or out of order make the two hex strings differ.
  EXPECT_EQ(hexOf(covered), hexOf(bytes)) << "the sources cover the bytes exactly";
  return out;
}

// --- reading table files ------------------------------------------------------

struct RefusalCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  std::string contents;
  std::string where;   // "test.tbl:LINE: "
  std::string reason;  // a piece of the reason
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TableFileRefusal : public testing::TestWithParam<RefusalCase> {};

// The error must begin with the file and line, while the reason may stand anywhere in it, so the
// cases give only a piece of the wording.
TEST_P(TableFileRefusal, NamesTheFileTheLineAndTheReason) {
  const RefusalCase& c = GetParam();
  const TableFileResult read = parseTableFile(QByteArray::fromStdString(c.contents), "test.tbl");
  ASSERT_FALSE(read.table);
  EXPECT_TRUE(read.error.starts_with(c.where)) << read.error;
  EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
}

// Line numbers count comments and blank lines: in OddHexDigits the bad line is third, after a
// comment. "\r\n" is one line end and a lone "\r" is one too, as EmptyHex shows. Hex is compared
// by value across kinds of entry, so "ab" and "$AB" collide.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableFileRefusal,
    testing::Values(
        RefusalCase{"OddHexDigits", "41=A\n# fine\n414=B\n", "test.tbl:3: ", "odd number of hex"},
        RefusalCase{"NoEquals", "41=A\n42B\n", "test.tbl:2: ", "no \"=\""},
        RefusalCase{"ControlWithoutEquals", "$80[x]\n", "test.tbl:1: ", "no \"=\""},
        RefusalCase{"SameHexTwice", "41=A\r\n\r\n41=B\r\n",
                    "test.tbl:3: ", "same hex 41 as line 1"},
        RefusalCase{"SameHexInOtherCaseAndKind", "ab=x\n$AB=[y]\n", "test.tbl:2: ", "line 1"},
        RefusalCase{"EmptyHex", "41=A\r=B\r", "test.tbl:2: ", "no hex digits"},
        RefusalCase{"EmptyControlHex", "$=[x]\n", "test.tbl:1: ", "no hex digits"},
        RefusalCase{"LabelTwice", "$80=[x]\n/FF=[x]\n", "test.tbl:2: ", "used on line 1 too"},
        RefusalCase{"NotHex", "4G=A\n", "test.tbl:1: ", "does not parse"},
        RefusalCase{"TextWithBracket", "41=[A\n", "test.tbl:1: ", "\"[\""},
        RefusalCase{"NoText", "41=\n", "test.tbl:1: ", "no text"},
        RefusalCase{"LabelNotInBrackets", "$80=color\n", "test.tbl:1: ", "[label]"},
        RefusalCase{"LabelNotLettersAndDigits", "$80=[a b]\n",
                    "test.tbl:1: ", "letters and digits"},
        RefusalCase{"UnknownParameter", "$80=[c],%Q\n", "test.tbl:1: ", "%Q"},
        RefusalCase{"EndWithParameter", "/80=[c],%D\n", "test.tbl:1: ", "only control codes"},
        RefusalCase{"TableSwitch", "41=A\n!80=main,0\n", "test.tbl:2: ", "not supported"},
        RefusalCase{"TableId", "@main\n", "test.tbl:1: ", "not supported"},
        RefusalCase{"NotUtf8", "41=A\n42=\xFF\n", "test.tbl:2: ", "not UTF-8"}),
    [](const auto& info) { return info.param.name; });

TEST(TableFile, ReadsByteOrderMarkEveryLineEndCommentsAndBlankLines) {
  // The byte order mark has to be skipped for the "#" after it to start a comment. A line of
  // spaces counts as blank.
  const CharacterTable table =
      tableOf("\xEF\xBB\xBF# a table\r\n41=A\r\n\r\n42=B\r43=C\n  \n#44=D\n8140=\xE3\x81\x82\n");
  // Entries 41, 42, 43 and 8140. "#44=D" is a comment, so byte 44 decodes to "[$44]" below.
  EXPECT_EQ(table.entries().size(), 4u);
  EXPECT_EQ(decoded(table, bytesOfHex("41 42 43 44 81 40")), "ABC[$44]\xE3\x81\x82");
  EXPECT_EQ(table.name(), "test.tbl");
  EXPECT_EQ(table.sha256().size(), 64u);
}

// Lines without "=" and labels in angle brackets are accepted here. "/FF" without a label becomes
// "[end]" and the later "/FC" becomes "[endFC]", which keeps the two labels distinct.
TEST(TableFile, ReadsTheOlderDialectWithAWarningForEachLine) {
  const TableFileResult read =
      parseTableFile("41=A\n*FE\n/FF\n/FD=<stop>\n80=<$80>\n/FC\n", "old.tbl");
  ASSERT_TRUE(read.table) << read.error;
  ASSERT_EQ(read.warnings.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(read.warnings[i].starts_with("old.tbl:" + std::to_string(i + 2) + ": "))
        << read.warnings[i];
  EXPECT_EQ(decoded(*read.table, bytesOfHex("41 FE FF FD 80 FC")), "A\n[end][stop][$80][endFC]");
}

TEST(TableFile, RefusesAFileItCannotReadOrTooLarge) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("big.tbl").toStdString();
  QFile big(QString::fromStdString(path));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // One byte over the limit is the smallest size that must be refused; `resize` sets it without
  // building the contents in memory.
  big.resize(kMaxTableFileBytes + 1);
  big.close();
  EXPECT_NE(readTableFile(path).error.find("larger than 16 MiB"), std::string::npos);
  EXPECT_NE(readTableFile(dir.filePath("none.tbl").toStdString()).error.find("cannot read"),
            std::string::npos);
}

// --- decoding -------------------------------------------------------------------

constexpr char kTable[] =
    "41=A\n"
    "42=B\n"
    "4142=X\n"
    "414243=Long\n"
    "8140=\xE3\x81\x82\n"     // あ
    "8141=\xE3\x81\x84\\n\n"  // い, then a line break for the layout
    "FE=\\n\n"                // a line break
    "$F0=[color],%2X\n"
    "$F1=[at],%D,%B\n"
    "$F2=[pause]\n"
    "/FF=[end]\\n\\n\n";

struct DecodeCase {
  std::string name;
  std::string bytes;  // hex
  std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class TableDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(TableDecode, GivesTheLongestEntryAndShowsEveryOtherByte) {
  // Static, so the table is parsed once and shared by the cases, which only read it.
  static const CharacterTable table = tableOf(kTable);
  EXPECT_EQ(decoded(table, bytesOfHex(GetParam().bytes)), GetParam().text);
}

// The longest entry at each position wins: 41 42 43 gives "Long", the next 41 42 gives "X" and the
// last 41 gives "A". When nothing matches, only one byte is shown raw and decoding resumes at the
// next, so 81 42 gives "[$81]B". A control code needs all its parameter bytes: F1 0C 05 gives
// "[at,12,00000101]", but F1 0C at the end of the input gives two raw bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableDecode,
    testing::Values(DecodeCase{"OneByte", "42 41", "BA"},
                    DecodeCase{"LongestOfOneTwoAndThreeBytes", "41 42 43 41 42 41", "LongXA"},
                    DecodeCase{"TwoByteCharacters", "81 40 81 41 41",
                               "\xE3\x81\x82\xE3\x81\x84\nA"},
                    DecodeCase{"UnmatchedBytes", "00 41 7F 81 42", "[$00]A[$7F][$81]B"},
                    DecodeCase{"CutInsideATwoByteSequence", "41 81", "A[$81]"},
                    DecodeCase{"CutInsideAThreeByteSequence", "41 42 43 41 42", "LongX"},
                    DecodeCase{"LineBreakEntry", "41 FE 42", "A\nB"},
                    DecodeCase{"ControlCodeWithParameters", "F0 0A F1 0C 05 F2",
                               "[color,$0A][at,12,00000101][pause]"},
                    DecodeCase{"ControlCodeCutInsideItsParameters", "41 F1 0C", "A[$F1][$0C]"},
                    DecodeCase{"EndTokenWithLayout", "41 FF 42", "A[end]\n\nB"}),
    [](const auto& info) { return info.param.name; });

// --- encoding -------------------------------------------------------------------

struct EncodeCase {
  std::string name;
  std::string table;
  std::string text;
  std::string bytes;       // hex, when spelled
  // Positions count from 1 and in characters, not bytes, which leaves 0 free to mean that the text
  // can be spelled.
  size_t errorAt = 0;      // else: the first character it cannot spell
  std::string characters;  // ... and those characters
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class TableEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(TableEncode, SpellsInTheFewestBytesOrSaysWhatCannotBe) {
  const EncodeCase& c = GetParam();
  const CharacterTable table = tableOf(c.table);
  EncodeError error;
  const std::optional<std::string> bytes = table.encode(charactersOfUtf8(c.text), error);
  if (c.errorAt == 0) {
    ASSERT_TRUE(bytes) << error.message("text");
    EXPECT_EQ(hexOf(*bytes), c.bytes);
    return;
  }
  // The streamed value is evaluated only when the check fails, which is when `bytes` holds
  // something to dereference.
  ASSERT_FALSE(bytes) << hexOf(*bytes);
  EXPECT_EQ(error.position, c.errorAt);
  EXPECT_EQ(error.characters, c.characters);
  // The caller's words for the place come first in the message, then the table's name.
  EXPECT_NE(error.message("line 3").find("line 3: table \"test.tbl\""), std::string::npos)
      << error.message("line 3");
}

// The cost is bytes, not pieces: "ABA" is three bytes as 41 42 41 but four as 808080 41. Between
// 41 and 42 for "A" the later entry wins, and 8043, later still, loses by its length. Line breaks
// next to a token with layout breaks are skipped, so "[end]\n\n" is FF alone, while a plain break
// is spelled FE. A bad bracket is reported whole: 256 does not fit the byte of "[at,256,0]".
INSTANTIATE_TEST_SUITE_P(
    Cases, TableEncode,
    testing::Values(
        // Longest first would take "FiveSix" and find no entry for "Seven".
        EncodeCase{"WhereLongestPrefixFails", "12=Five\n13=SixSeven\n00=FiveSix\n", "FiveSixSeven",
                   "12 13", 0, ""},
        EncodeCase{"FewestBytesOverFewestPieces", "41=A\n42=B\n808080=AB\n", "ABA", "41 42 41", 0,
                   ""},
        EncodeCase{"TiesShortestSequenceWins", "8141=A\n42=A\n43=B\n", "AB", "42 43", 0, ""},
        EncodeCase{"TiesThenTheLastEntry", "41=A\n42=A\n8043=A\n", "A", "42", 0, ""},
        EncodeCase{"RawBytesAndLabels", kTable, "A[$00][color,$0A][at,12,00000101][pause]B",
                   "41 00 F0 0A F1 0C 05 F2 42", 0, ""},
        EncodeCase{"LayoutLineBreaksAreSkipped", kTable, "A[end]\n\n\xE3\x81\x84\nB",
                   "41 FF 81 41 42", 0, ""},
        EncodeCase{"LineBreakEntry", kTable, "A\nB", "41 FE 42", 0, ""},
        EncodeCase{"LayoutBreaksWithoutALineBreakEntry", "41=A\n/FF=[end]\\n\n", "A\n[end]\nA",
                   "41 FF 41", 0, ""},
        EncodeCase{"EmptyText", kTable, "", "", 0, ""},
        EncodeCase{"NoEntrySpells", kTable,
                   "AB\xD0\x96"
                   "A",
                   "", 3, "\xD0\x96"},
        EncodeCase{"UnknownLabel", kTable, "A[colour,$0A]", "", 2, "[colour,$0A]"},
        EncodeCase{"WrongParameterCount", kTable, "A[color]", "", 2, "[color]"},
        EncodeCase{"BadParameter", kTable, "[at,256,0]", "", 1, "[at,256,0]"},
        EncodeCase{"UnclosedBracket", kTable, "AB[$41", "", 3, "["}),
    [](const auto& info) { return info.param.name; });

// --- the seam: a table or a code page as an Encoding -------------------------------

TEST(TableEncodingSeam, ATableDecodesAndEncodesAsAnEncoding) {
  const Encoding encoding(std::make_shared<const CharacterTable>(tableOf(kTable)));
  EXPECT_EQ(encoding.name(), "test.tbl");
  EXPECT_FALSE(encoding.isSingleByte());
  // Holds a byte without an entry and an end token with layout breaks, so the text gives these
  // bytes back only if "[$00]" is read as a byte and the two breaks after "[end]" are dropped.
  const std::string bytes = bytesOfHex("41 00 81 40 FF");
  std::string utf8;
  encoding.appendUtf8(Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), utf8);
  EXPECT_EQ(utf8, "A[$00]\xE3\x81\x82[end]\n\n");
  EncodeError error;
  // The QString and UTF-8 ways in must give the same bytes.
  EXPECT_EQ(encoding.encode(QString::fromStdString(utf8), error), bytes);
  EXPECT_EQ(encoding.encodeUtf8(utf8, error), bytes);
}

// Each byte has an entry of its own with one character, which is what makes the table single-byte;
// the table above, with its longer sequences, is not.
TEST(TableEncodingSeam, AOneByteTableOfEveryByteIsSingleByte) {
  std::string contents;
  for (int b = 0; b < 256; ++b) {
    char line[16];
    std::snprintf(line, sizeof line, "%02X=", b);
    contents += line;
    // Byte b stands for U+0400 + b, so the characters are distinct and none is a bracket, which an
    // entry's text may not hold. Byte 41 becomes U+0441.
    appendUtf8(0x0400 + char32_t(b), contents);
    contents += '\n';
  }
  const Encoding encoding(std::make_shared<const CharacterTable>(tableOf(contents)));
  ASSERT_TRUE(encoding.isSingleByte());
  EXPECT_EQ(encoding.characterOf(0x41), U'\u0441');
}

struct CodePageEncodeCase {
  std::string name;
  std::string codePage;
  std::string text;
  std::string bytes;   // hex, when spelled
  // Counted as in EncodeCase, from 1 and in characters: the emoji after "AB\xD0\x96" is the fourth
  // although it starts at byte 5.
  size_t errorAt = 0;  // else: the character it has not
};
void PrintTo(const CodePageEncodeCase& c, std::ostream* os) { *os << c.name; }

class CodePageEncode : public testing::TestWithParam<CodePageEncodeCase> {};

// Looks the page up by name first, so an unknown name fails with its own error and is not taken
// for a character that cannot be spelled.
TEST_P(CodePageEncode, SpellsEachCharacterOrNamesTheOneItHasNot) {
  const CodePageEncodeCase& c = GetParam();
  std::string error;
  const std::optional<Encoding> page = codePageNamed(c.codePage, error);
  ASSERT_TRUE(page) << error;
  EncodeError failed;
  const std::optional<std::string> bytes = page->encodeUtf8(c.text, failed);
  if (c.errorAt == 0) {
    ASSERT_TRUE(bytes) << failed.message();
    EXPECT_EQ(hexOf(*bytes), c.bytes);
  } else {
    ASSERT_FALSE(bytes) << hexOf(*bytes);
    EXPECT_EQ(failed.position, c.errorAt) << failed.message();
  }
}

// Shift_JIS has the Cyrillic letter, so MultiByteHasNot fails only at the emoji. In RawBytes
// "[$98]" becomes the byte 98, while "[$4]" has one digit and is spelled as its four characters,
// 5B 24 34 5D.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageEncode,
    testing::Values(
        CodePageEncodeCase{"SingleByte", "windows-1251", "\xD0\x96 \xE2\x82\xAC!", "C6 20 88 21",
                           0},
        CodePageEncodeCase{"MultiByte", "Shift_JIS",
                           "\xE3\x81\x82"
                           "A",
                           "82 A0 41", 0},
        CodePageEncodeCase{"SingleByteHasNot", "windows-1251", "A\xE6\xBC\xA2", "", 2},
        CodePageEncodeCase{"MultiByteHasNot", "Shift_JIS", "AB\xD0\x96\xF0\x9F\x98\x80", "", 4},
        // "[$XX]" is a byte, as with a table; a bracket that is not one is its characters.
        CodePageEncodeCase{"RawBytes", "windows-1251", "A[$98][$4]", "41 98 5B 24 34 5D", 0},
        // A byte that is not UTF-8 is U+FFFD, which the page has not.
        CodePageEncodeCase{"NotUtf8", "windows-1251",
                           "AB\x80"
                           "C",
                           "", 3}),
    [](const auto& info) { return info.param.name; });

// The fuzz check's property over inputs of a fixed seed: decoding then
// encoding gives the bytes back when each text has one spelling.
TEST(TableRoundTrip, DecodedThenEncodedGivesTheBytesBack) {
  // The standard fixes this generator's sequence, and taking remainders avoids the distributions,
  // whose results differ between libraries. A run number therefore names the same input
  // everywhere.
  std::mt19937 random(23);
  std::vector<uint8_t> input;
  for (int run = 0; run < 3000; ++run) {
    // Lengths run from 0 to 159, so empty input is tried as well.
    input.resize(random() % 160);
    // Small byte values, so that the text meets the entries' bytes often.
    for (uint8_t& b : input) b = uint8_t(random() % (run % 2 ? 256 : 8));
    // An empty string means the property held. The assertion stops at the first run that breaks it
    // and names that run.
    const std::string failure = fuzz::checkTableInput(input.data(), input.size());
    ASSERT_EQ(failure, "") << "run " << run;
  }
}

}  // namespace
}  // namespace wad::text
