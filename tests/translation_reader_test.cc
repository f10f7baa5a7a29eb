// The readers of translators' files: PO as gettext's tools and translate-
// toolkit write it, CSV as we and po2csv write it; the errors name the line.
// The last tests take our own template through the translators' tools and
// read what they wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "csv_reader.h"
#include "po_reader.h"
#include "run_program.h"
#include "temp_files.h"
#include "translation_text.h"

namespace wad::exporting {
namespace {

// What a case expects of one message. It is an aggregate, so the case tables can list strings in
// this order: context, source, translation. A field added anywhere but at the end would shift the
// values in every row.
struct Expected {
  std::string context, source, translation;
  // The default lets a row stop after three strings; only the rows about fuzzy entries write the
  // fourth value.
  bool fuzzy = false;
};

// One row of the PO or CSV table. The same type serves both suites, and expectRead decides from
// the error member whether the read has to fail.
struct ReadCase {
  // Becomes the test's name through the lambda at the end of each table, so it may hold only
  // letters, digits and underscores and must be unique within its table.
  const char* name;
  // The bytes of the file itself, passed to the reader as they stand; nothing is written to disk
  // for these cases.
  std::string file;
  std::vector<Expected> messages;  // when no error
  // A part that starts with a number pins the line as well as the reason. Rows that should succeed
  // leave it out and get the empty default.
  std::string error = {};          // part of the error, or empty
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Failures then print the case's name instead of a dump of the object.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The check shared by both suites. The ASSERT macros return from the function they stand in, which
// therefore has to be void; a failed one ends only this helper, so callers should do nothing
// afterwards that relies on the file having been read.
void expectRead(const std::optional<TranslationFile>& file, const std::string& error,
                const ReadCase& c) {
  // An expected error settles the case: the messages of the row are not looked at.
  if (!c.error.empty()) {
    EXPECT_FALSE(file.has_value());
    // An error starts with the name the reader was given and a colon, six characters here. Both
    // suites must therefore pass "ru.po" as the name, even the CSV one.
    EXPECT_EQ(error.substr(0, 6), "ru.po:") << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    return;
  }
  // The optional is dereferenced below, so an empty one has to stop the helper here.
  ASSERT_TRUE(file.has_value()) << error;
  // Equal sizes keep the indexing below in bounds, and an extra message fails the case as much as
  // a missing one.
  ASSERT_EQ(file->messages.size(), c.messages.size());
  for (size_t i = 0; i < c.messages.size(); ++i) {
    EXPECT_EQ(file->messages[i].context, c.messages[i].context) << i;
    EXPECT_EQ(file->messages[i].source, c.messages[i].source) << i;
    EXPECT_EQ(file->messages[i].translation, c.messages[i].translation) << i;
    EXPECT_EQ(file->messages[i].fuzzy, c.messages[i].fuzzy) << i;
  }
}

const std::string kHeader =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"X-Wadtexts-Code-Page: windows-1251\\n\"\n\n";

class PoRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PoRead, GivesTheMessagesOrTheLineAndReason) {
  std::string error;
  const std::optional<TranslationFile> file = readPo(GetParam().file, "ru.po", error);
  expectRead(file, error, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PoRead,
    ::testing::Values(
        ReadCase{"plain",
                 kHeader + "msgctxt \"1_1:0\"\nmsgid \"Hi\"\nmsgstr \"Привет\"\n",
                 {{"1_1:0", "Hi", "Привет"}}},
        ReadCase{"wrapped_and_escaped",
                 kHeader +
                     "#. notes\n#: a.wad:10\n#, max-length:9\nmsgctxt \"1_1:\"\n\"0\"\n"
                     "msgid \"\"\n\"a\\n\"\n\"b\\t\\\"\\\\\"\nmsgstr \"\"\n\"\\a\\b\\f\\v\\r\"\n"
                     "\"\\101\\x42\\0331\"\n",
                 {{"1_1:0", "a\nb\t\"\\", "\a\b\f\v\rAB\0331"}}},
        ReadCase{
            "crlf_bom_fuzzy_obsolete_previous",
            "\xEF\xBB\xBF" + kHeader +
                "#, fuzzy, max-length:4\r\n#| msgid \"Old\"\r\nmsgctxt \"1_1:0\"\r\n"
                "msgid \"Hi\"\r\nmsgstr \"Да\"\r\n\r\n#~ msgctxt \"1_1:9\"\r\n#~ msgid \"x\"\r\n"
                "#~ msgstr \"y\"\r\nmsgctxt \"1_1:1\"\r\nmsgid \"Yo\"\r\nmsgstr \"\"",
            {{"1_1:0", "Hi", "Да", true}, {"1_1:1", "Yo", ""}}},
        ReadCase{
            "no_header_and_no_blank_lines",
            "msgctxt \"a\"\nmsgid \"1\"\nmsgstr \"2\"\nmsgctxt \"b\"\nmsgid \"3\"\nmsgstr \"4\"\n",
            {{"a", "1", "2"}, {"b", "3", "4"}}},
        ReadCase{"plural",
                 kHeader + "msgctxt \"a\"\nmsgid \"x\"\nmsgid_plural \"xs\"\n"
                           "msgstr[0] \"y\"\nmsgstr[1] \"ys\"\n",
                 {},
                 "6: plural forms"},
        ReadCase{"duplicate_context",
                 kHeader + "msgctxt \"a\"\nmsgid \"x\"\nmsgstr \"\"\n\n"
                           "msgctxt \"a\"\nmsgid \"y\"\nmsgstr \"\"\n",
                 {},
                 "10: the context \"a\" again (first at line 6)"},
        ReadCase{"no_context",
                 kHeader + "msgid \"x\"\nmsgstr \"\"\n",
                 {},
                 "6: a message without msgctxt"},
        ReadCase{"unknown_escape",
                 kHeader + "msgctxt \"a\"\nmsgid \"\\q\"\nmsgstr \"\"\n",
                 {},
                 "7: an unknown escape \\q"},
        ReadCase{"unclosed",
                 kHeader + "msgctxt \"a\"\nmsgid \"x\nmsgstr \"\"\n",
                 {},
                 "7: the string has no closing double quote"},
        ReadCase{"garbage",
                 kHeader + "msgctxt \"a\"\nmsgid \"x\"\nhello\n",
                 {},
                 "8: a line that is neither"},
        ReadCase{
            "no_msgstr", kHeader + "msgctxt \"a\"\nmsgid \"x\"\n", {}, "6: msgid without msgstr"},
        ReadCase{"not_utf8",
                 kHeader + "msgctxt \"a\"\nmsgid \"x\"\nmsgstr \"\\377\"\n",
                 {},
                 "6: a string that is not UTF-8"},
        ReadCase{"octal_escape_above_a_byte",
                 kHeader + "msgctxt \"a\"\nmsgid \"\\400\"\nmsgstr \"\"\n",
                 {},
                 "7: an octal escape above \\377"},
        ReadCase{"hex_escape_above_a_byte",
                 kHeader + "msgctxt \"a\"\nmsgid \"\\x100\"\nmsgstr \"\"\n",
                 {},
                 "7: a \\x escape above \\xFF"},
        ReadCase{"text_after_the_string",
                 kHeader + "msgctxt \"a\" x\nmsgid \"x\"\nmsgstr \"\"\n",
                 {},
                 "6: text after the closing double quote"},
        ReadCase{"keyword_without_string",
                 kHeader + "msgctxt \"a\"\nmsgid x\nmsgstr \"\"\n",
                 {},
                 "7: a string in double quotes is expected"},
        ReadCase{"lone_backslash_at_the_end",
                 kHeader + "msgctxt \"a\"\nmsgid \"x\\\nmsgstr \"\"\n",
                 {},
                 "7: the string has no closing double quote"},
        ReadCase{"string_before_any_keyword", "\"x\"\n", {}, "1: a string that follows no keyword"},
        ReadCase{"msgstr_without_msgid", "msgstr \"x\"\n", {}, "1: msgstr without msgid"},
        ReadCase{"plural_without_msgid", "msgid_plural \"x\"\n", {}, "1: msgid_plural without msgid"},
        ReadCase{"context_without_msgid", "msgctxt \"a\"\n", {}, "1: msgctxt without msgid"},
        ReadCase{"second_context",
                 "msgctxt \"a\"\nmsgctxt \"b\"\nmsgid \"x\"\nmsgstr \"\"\n",
                 {},
                 "2: msgctxt where it cannot be"},
        ReadCase{"second_msgid",
                 "msgctxt \"a\"\nmsgid \"x\"\nmsgid \"y\"\nmsgstr \"\"\n",
                 {},
                 "3: a second msgid in one message"},
        ReadCase{"second_msgstr",
                 "msgctxt \"a\"\nmsgid \"x\"\nmsgstr \"y\"\nmsgstr \"z\"\n",
                 {},
                 "4: a second msgstr in one message"},
        ReadCase{"second_header", kHeader + kHeader, {}, "6: a second header"},
        ReadCase{"other_charset",
                 "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1251\\n\"\n",
                 {},
                 "1: the charset is CP1251"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PoHeader, GivesTheCodePageAndTheArchiveHash) {
  std::string error;
  const auto file = readPo(kHeader + "\"X-Wadtexts-Archive-SHA-256: ab12\\n\"\n", "ru.po", error);
  // The line after the header's blank line continues nothing: an error.
  EXPECT_FALSE(file.has_value());
  // Both fields stand in one string here, divided by the escaped \n, so the header is split at the
  // line ends of its decoded text and not at the lines of the file. The space after each colon is
  // not part of the value.
  const auto good = readPo(
      "msgid \"\"\nmsgstr \"X-Wadtexts-Code-Page: KOI8-R\\nX-Wadtexts-Archive-SHA-256: ab12\\n\"\n",
      "ru.po", error);
  ASSERT_TRUE(good.has_value()) << error;
  EXPECT_EQ(good->codePage, "KOI8-R");
  EXPECT_EQ(good->archiveSha256, "ab12");
}

// Thousands of contexts, one of them given again at the end: found, with
// its first line, however many contexts came between; none given twice reads.
TEST(ContextGivenTwice, IsFoundAmongThousands) {
  std::string po, csv = "context,source,target\n";
  for (int i = 0; i < 5000; ++i) {
    po += "msgctxt \"1_1:" + std::to_string(i) + "\"\nmsgid \"x\"\nmsgstr \"y\"\n\n";
    // One line for each row below the header, so row i is at line i + 2: number 1234 at 1236, and
    // the appended one at 5002.
    csv += "1_1:" + std::to_string(i) + ",x,y\n";
  }
  std::string error;
  const auto read = readPo(po, "ru.po", error);
  // The files must read without error before the repeated context is added; otherwise the failures
  // below would not show that the repetition caused them.
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->messages.size(), 5000u);
  EXPECT_EQ(read->messages[4999].context, "1_1:4999");
  ASSERT_TRUE(readCsv(csv, "ru.csv", error).has_value()) << error;
  // The translation differs from the first one's, yet the message is still refused: the context
  // alone makes it a repetition.
  po += "msgctxt \"1_1:1234\"\nmsgid \"x\"\nmsgstr \"z\"\n";
  csv += "1_1:1234,x,z\n";
  EXPECT_FALSE(readPo(po, "ru.po", error).has_value());
  EXPECT_EQ(error, "ru.po:20001: the context \"1_1:1234\" again (first at line 4937)");
  EXPECT_FALSE(readCsv(csv, "ru.csv", error).has_value());
  EXPECT_EQ(error, "ru.csv:5002: the context \"1_1:1234\" again (first at line 1236)");
}

// The UTF-8 check and the search for a file's quotes and separators go
// eight bytes at a time: each sequence is tried at every place in a longer
// string, so that it starts, ends and is cut at every place of an eight.
TEST(EightBytesAtATime, AgreeWithOneByteAtATime) {
  struct Utf8Case {
    std::string sequence;
    bool wellFormed;
  };
  const Utf8Case cases[] = {
      {"\xD0\x9F\xD1\x80", true},  // "Пр"
      {"\xC2\x80\xDF\xBF", true},  // the first and last of two bytes
      {"\xE2\x82\xAC", true},      // three bytes
      {"\xF0\x9F\x98\x80", true},  // four bytes
      {"\xC0\x80", false},         // overlong
      {"\xC1\xBF", false},         // overlong
      {"\xD0", false},             // cut
      {"\x9F", false},             // a continuation alone
      {"\xD0\x9F\x9F", false},     // one continuation too many
      {"\xD0\xD0\x9F", false},     // a first byte without its continuation
      {"\xED\xA0\x80", false},     // a surrogate
      {"\xFF", false},
  };
  for (const Utf8Case& c : cases) {
    // Offsets 0 to 10 cover every position within eight bytes, and some of them again in the next
    // eight.
    for (size_t at = 0; at <= 10; ++at) {
      // The two bytes after the sequence are a well-formed character, so they leave a good
      // sequence good, while a cut one meets another first byte instead of a continuation. The
      // nine letters at the end leave at least one full group of eight after the sequence.
      const std::string s = std::string(at, 'a') + c.sequence + "\xD1\x8F" + std::string(9, 'b');
      EXPECT_EQ(isUtf8(s), c.wellFormed) << at << " " << ::testing::PrintToString(c.sequence);
    }
  }
  for (size_t at = 0; at <= 20; ++at) {
    std::string s(24, 'a');
    s[3] = '\xD0';  // never a stop, nor a part of one
    // With at equal to 3 no quote is placed, which makes that round the case of a string without a
    // stop.
    if (at != 3) s[at] = '"';
    // Compared with the quote 0x22 by XOR, the quote gives 0 and '#' (0x23) gives 1. Subtracting 1
    // from each byte of a whole word borrows from the byte above the 0, turning that 1 into 0xFF,
    // which could pass for a match.
    if (at + 1 < s.size()) s[at + 1] = '#';  // '"' + 1: a match's borrow reaches it
    // The size of the string, 24, stands for nothing found. The extra parentheses keep the macro
    // from splitting its arguments at the comma between the template arguments.
    EXPECT_EQ((findFirstOf<'\\', '"'>(s, 0)), at == 3 ? s.size() : at) << at;
    // Starts just past the quote, mostly in the middle of an eight, so the '#' is the first byte
    // looked at and must not count.
    EXPECT_EQ((findFirstOf<'\\', '"'>(s, at + 1)), s.size()) << at;
    EXPECT_EQ((findFirstOf<','>(s, 0)), s.size());
  }
}

// A fixture of its own gives the CSV table its own suite, so both tables can be instantiated under
// the name Cases.
class CsvRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CsvRead, GivesTheRowsOrTheLineAndReason) {
  std::string error;
  // The name is "ru.po" for CSV too, because expectRead looks for that prefix in the error.
  const std::optional<TranslationFile> file = readCsv(GetParam().file, "ru.po", error);
  expectRead(file, error, GetParam());
}

const std::string kCsvHeader =
    "\"location\",\"source\",\"target\",\"id\",\"fuzzy\",\"context\",\"translator_comments\","
    "\"developer_comments\"\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRead,
    ::testing::Values(
        ReadCase{"ours",
                 kCsvHeader +
                     "\"a.wad:1\",\"He said \"\"hi\"\"\",\"Он, \"\"да\"\"\",\"\",\"False\","
                     "\"1_1:0\",\"\",\"line\r\nbreak\"\r\n"
                     "\"a.wad:2\",\"x\",\"y\",\"\",\"True\",\"1_1:1\",\"\",\"\"\r\n",
                 {{"1_1:0", "He said \"hi\"", "Он, \"да\""}, {"1_1:1", "x", "y", true}}},
        ReadCase{"unquoted_lf_other_order",
                 "\xEF\xBB\xBF"
                 "context,target,source\n1_1:0,b,a\n\n1_1:1,,\"c\nd\"\n",
                 {{"1_1:0", "a", "b"}, {"1_1:1", "c\nd", ""}}},
        // Every line end made CRLF (unix2dos, a checkout on Windows), those
        // inside fields too; a CR alone stays.
        ReadCase{"crlf_inside_fields",
                 "context,source,target\r\n1_1:0,\"a\r\nb\",\"c\r\nd\re\"\r\n1_1:1,x,y\r\n",
                 {{"1_1:0", "a\nb", "c\nd\re"}, {"1_1:1", "x", "y"}}},
        ReadCase{"missing_column", "location,source,target\r\n", {}, "1: the header row lacks"},
        ReadCase{"short_row", "context,source,target\n1_1:0,a\n", {}, "2: a row with fewer fields"},
        ReadCase{"duplicate",
                 "context,source,target\na,b,c\n\"b\",d,\"e\nf\"\na,g,h\n",
                 {},
                 "5: the context \"a\" again (first at line 2)"},
        ReadCase{"unclosed", "context,source,target\na,\"b,c\n", {}, "no closing double quote"},
        ReadCase{"stray_quote", "context,source,target\na,b\"c\",d\n", {}, "2: a double quote"},
        ReadCase{"empty", "", {}, "1: no header row"},
        ReadCase{"header_unclosed", "context,\"source,target\n", {}, "2: a quoted field with no"},
        ReadCase{"text_after_quoted_field",
                 "context,source,target\na,\"b\"c,d\n",
                 {},
                 "2: text after a quoted field's closing double quote"},
        ReadCase{"not_utf8", "context,source,target\na,\xFF,c\n", {}, "2: a field that is not UTF-8"},
        ReadCase{"no_context", "context,source,target\n,b,c\n", {}, "2: a row without a context"},
        ReadCase{"bad_fuzzy", "context,source,target,fuzzy\na,b,c,maybe\n", {}, "2: fuzzy is"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Our template through the translators' tools ---------------------------------

std::string readText(const std::string& path) {
  // Binary mode keeps CR bytes on every platform; the readers' handling of line ends depends on
  // seeing them.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool haveTools() {
  // One missing tool is enough to skip the whole test, since the steps feed one another. Only
  // these fixed paths are tried, the same ones the steps run.
  for (const char* tool :
       {"/usr/bin/msginit", "/usr/bin/msgmerge", "/usr/bin/msgcat", "/usr/bin/msgfmt",
        "/usr/bin/pot2po", "/usr/bin/po2csv", "/usr/bin/csv2po"}) {
    if (!std::filesystem::exists(tool)) return false;
  }
  return true;
}

// Texts with every character PO and CSV writers treat specially.
build::Archive toolTexts() {
  build::SubfilePlan subfile;
  // Eight texts, the number the test expects in the template. In the second, the literal is split
  // after \x01 because a hex escape takes as many digits as follow, and the C of C: is one. The
  // sixth is not UTF-8 as it stands, so its bytes cannot go unchanged into a template that readPo
  // accepts. The last has a word of 300 letters, far wider than the width msgcat is given.
  subfile.texts = {"\x01He said \"hi\", then left.",
                   "\x01"
                   "C:\\games\\n twice\\",
                   "\x01line one\nline two\n",
                   "\x01tab\there\r\nCRLF\r",
                   "\x01\x07\x1b[31mred\x7f",
                   "\x01\xCF\xF0\xE8\xE2\xE5\xF2",
                   "Hello, $5 no body",
                   std::string("\x01") + std::string(300, 'w') + " long words wrap"};
  return build::buildArchive({{1, true, {subfile}}});
}

TEST(TranslatorToolsRead, WhatGettextAndTranslateToolkitWriteReadsAsOurTemplate) {
  if (!haveTools()) GTEST_SKIP() << "gettext or translate-toolkit is missing";
  const testing::TempDir dir;
  const std::string wad = dir.file("t.wad"), pot = dir.file("t.pot");
  ASSERT_TRUE(toolTexts().writeTo(wad));
  const auto dump = testing::runProgram({WADTEXTS_BIN, "--po", "-o", pot, wad});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::string error;
  // This read is the reference: every file the tools write is compared with it, not with the texts
  // above.
  const auto ours = readPo(readText(pot), pot, error);
  ASSERT_TRUE(ours.has_value()) << error;
  ASSERT_EQ(ours->messages.size(), 8u);
  EXPECT_EQ(ours->codePage, "windows-1251");

  // translate-toolkit's CSV carries no msgctxt: csv2po with the template
  // puts it back (matching by location), and that PO file is what is read.
  const std::string ru = dir.file("ru.po"), merged = dir.file("merged.po"),
                    narrow = dir.file("narrow.po"), toolkit = dir.file("toolkit.po"),
                    toolkitCsv = dir.file("toolkit.csv"), back = dir.file("back.po"),
                    ourCsv = dir.file("ours.csv");
  // The order matters: msginit's file goes into msgmerge, the merged one into msgcat, and the
  // narrow one into msgfmt and po2csv, whose CSV csv2po turns back into PO. The width of 30 makes
  // msgcat break strings over many lines. msgfmt only checks, so its output is thrown away. pot2po
  // and our own CSV dump start afresh from the template and the archive.
  const std::vector<std::vector<std::string>> steps = {
      {"/usr/bin/msginit", "--no-translator", "-l", "ru", "-i", pot, "-o", ru},
      {"/usr/bin/msgmerge", "-q", "-o", merged, ru, pot},
      {"/usr/bin/msgcat", "--width=30", "-o", narrow, merged},
      {"/usr/bin/msgfmt", "--check", "-o", "/dev/null", narrow},
      {"/usr/bin/pot2po", "--progress=none", "-i", pot, "-o", toolkit},
      {"/usr/bin/po2csv", "--progress=none", "-i", narrow, "-o", toolkitCsv},
      {"/usr/bin/csv2po", "--progress=none", "-t", pot, "-i", toolkitCsv, "-o", back},
      {WADTEXTS_BIN, "--csv", "-o", ourCsv, wad}};
  for (const auto& argv : steps) {
    const auto r = testing::runProgram(argv);
    // Stops at the first tool that fails, since later steps would lack their input, and shows what
    // it wrote to stderr.
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
  }
  // The toolkit's CSV is left out of this list and is checked through back.po.
  for (const std::string& path : {ru, merged, narrow, toolkit, back, ourCsv}) {
    const std::string bytes = readText(path);
    const auto read = path == ourCsv ? readCsv(bytes, path, error) : readPo(bytes, path, error);
    ASSERT_TRUE(read.has_value()) << error;
    ASSERT_EQ(read->messages.size(), ours->messages.size()) << path;
    // Messages are compared by position, so the tools must also keep the template's order.
    // Translations and fuzzy flags are not compared.
    for (size_t i = 0; i < ours->messages.size(); ++i) {
      EXPECT_EQ(read->messages[i].context, ours->messages[i].context) << path;
      EXPECT_EQ(read->messages[i].source, ours->messages[i].source) << path;
    }
  }
}

}  // namespace
}  // namespace wad::exporting
