// The translators' forms read back by the programs translators use: gettext's
// msgfmt, msgcat and msgexec, translate-toolkit's readers, csv2po and po2csv,
// and Python's csv module (tests/translator_tools_check.py does the reading).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "run_program.h"
#include "temp_files.h"

namespace wad {
namespace {

using build::SubfilePlan;

// Texts that break naive writers. Most start with byte 1, so the body is all
// but the first byte.
build::Archive hardTexts() {
  std::string longest = "\x01";
  const std::string pattern = "a\"b,c\\d\ne\tf g\r$\x98\xC0;";
  while (longest.size() < 1024) longest += pattern[longest.size() % pattern.size()];
  longest.resize(1024);  // the longest text a scan reads
  const SubfilePlan first{{
                              "\x01He said \"hi\", then left.",
                              "\x01"
                              "C:\\games\\n and \\\\ twice\\",
                              "\x01line one\nline two\n",
                              "\x01\nstarts with a break",
                              "\x01tab\there\r\nCRLF\r",
                              "\x01\x02\x07\x08\x0b\x0c\x1b[31mred\x7f\x1e\x1f",
                              "\x01\x98\xC0\xE1\xE2 \xAB\xBB \x88",
                              "\x01same",
                              "\x01same",
                              "Hello, \"world\" $5",  // first byte 72: no body
                              "\x05"
                              "abc",  // the body would start past the end
                              "\x01  leading spaces, and trailing  ",
                              "\x01=SUM(A1), +1, -1, 'quoted', \"\"",
                              "\x01"
                              "100% %s %d",
                              "\x01#. not a comment\nmsgid \"x\"\nmsgstr \"\"",
                              "\x01\"",
                              "\x01,",
                              "\x01\n",
                              "\x01[$41] is text, [$7f] too; [$4, [$$41], $41 and [$GG] are not",
                              "\x01\x04 and \x1b[$1B] side by side",
                              longest,
                          },
                          {},
                          0,
                          {}};
  std::string everyByte = "\x01";  // the body is every byte value 1..255
  for (int b = 1; b < 256; ++b) everyByte.push_back(char(b));
  const SubfilePlan second{
      {"\x01same", "\x03\x01\x02\xCF\xF0\xE8\xE2\xE5\xF2", everyByte}, {}, 0, {}};
  return build::buildArchive({{1, true, {first}}, {3, false, {second}}});
}

// The name of a translator's tool that is missing, or nothing.
std::string missingTool() {
  for (const char* tool : {"/usr/bin/python3", "/usr/bin/msgfmt", "/usr/bin/msgcat",
                           "/usr/bin/msgexec", "/usr/bin/csv2po", "/usr/bin/po2csv"}) {
    if (!std::filesystem::exists(tool)) return tool;
  }
  return "";
}

// Runs translator_tools_check.py on `archives`, written to `dir` under their
// names; it prints every difference it finds.
testing::ProgramResult check(const testing::TempDir& dir,
                             const std::vector<std::pair<std::string, build::Archive>>& archives,
                             const std::string& encoding) {
  std::string chosen = encoding;
  if (encoding == "table") {
    // Letters, two-byte entries, control codes with parameters, an end token
    // with line breaks for the layout, and bytes with no entry ("[$XX]").
    chosen = dir.file("game.tbl");
    std::FILE* table = std::fopen(chosen.c_str(), "w");
    std::fputs(
        "# a game's own encoding\n41=A\n61=a\n20= \n2C=,\n22=\"\n5C=\\\n"
        "CFF0=\xD0\x9F\xD1\x80\n0A=\\n\n$02=[color],%2X\n/03=[end]\\n\n",
        table);
    std::fclose(table);
  }
  std::vector<std::string> argv = {"/usr/bin/python3", WADTEXTS_TRANSLATOR_CHECK,
                                   "--wadtexts",       WADTEXTS_BIN,
                                   "--encoding",       chosen,
                                   "--work",           dir.path().string()};
  for (const auto& [name, archive] : archives) {
    const std::string path = dir.file(name);
    archive.writeTo(path);
    argv.insert(argv.end(), {"--archive", path});
  }
  return testing::runProgram(argv);
}

class TranslatorTools : public ::testing::TestWithParam<const char*> {};

TEST_P(TranslatorTools, ReadBackExactlyTheTextsJsonGives) {
  if (const std::string tool = missingTool(); !tool.empty())
    GTEST_SKIP() << tool << " is missing (scripts/setup --checks installs it)";
  const testing::TempDir dir;
  const testing::ProgramResult r = check(dir, {{"hard texts.wad", hardTexts()}}, GetParam());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

// Code page 1251 maps every byte; UTF-8 leaves most of these bytes unmapped
// ("$XX") and Shift_JIS pairs some of them; a table file ("table") shows most
// as "[$XX]", control codes as "[label]".
INSTANTIATE_TEST_SUITE_P(CodePages, TranslatorTools,
                         ::testing::Values("windows-1251", "UTF-8", "Shift_JIS", "table"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Several archives give one PO file (one header, contexts unique across the
// archives though each has texts at 1_1:0, references naming each archive) and
// one CSV file with one header row.
TEST(TranslatorToolsManyArchives, OneFileForAllWithUniqueContexts) {
  if (const std::string tool = missingTool(); !tool.empty())
    GTEST_SKIP() << tool << " is missing (scripts/setup --checks installs it)";
  const testing::TempDir dir;
  const build::Archive other = build::buildArchive(
      {{1, true, {SubfilePlan{{"\x01same", "\x01other \"one\", here"}, {}, 0, {}}}}});
  const testing::ProgramResult r =
      check(dir, {{"hard texts.wad", hardTexts()}, {"other.wad", other}, {"sub,dir.wad", other}},
            "windows-1251");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace wad
