// The dumper end to end: its output forms, filters, exit status and messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "archive_output.h"
#include "cp1251_table.h"
#include "memory_source.h"
#include "options.h"
#include "printer.h"
#include "run_program.h"
#include "summary_writer.h"
#include "temp_files.h"
#include "version.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using build::Archive;
using build::EntryPlan;
using build::SubfilePlan;
using testing::ProgramResult;
using testing::runProgram;

// An archive written to a fresh temporary directory, removed with it.
class TempArchive {
 public:
  explicit TempArchive(const Archive& archive) : path_(dir_.file("archive.wad")) {
    archive.writeTo(path_);
  }
  const std::string& path() const { return path_; }

 private:
  testing::TempDir dir_;
  std::string path_;
};

ProgramResult dump(std::vector<std::string> args) {
  args.insert(args.begin(), WADTEXTS_BIN);
  return runProgram(args);
}

SubfilePlan noTextTable() {
  SubfilePlan s;
  s.rawContent.assign(512, 0);  // first chunk length 0
  return s;
}

// Entry 1: a subfile with two texts and one without a text table.
// Entry 3 (row 3): plain layout, no subfiles.
Archive twoEntries() {
  SubfilePlan texts{{"\x03Hi$\n", "\x01\x98\xC0\"\\"}, {}, 0, {}};
  return build::buildArchive({{1, true, {texts, noTextTable()}}, {3, false, {}}});
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(DumperJson, PrintsEveryEntrySubfileAndTextInOrder) {
  const Archive a = twoEntries();
  TempArchive file(a);
  const ProgramResult r = dump({"--json", file.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string s1 = std::to_string(a.entries[0].subfiles[0].offset);
  const std::string s2 = std::to_string(a.entries[0].subfiles[1].offset);
  const std::vector<std::string> expected = {
      R"({"type":"entry","entry":1,"extendedLayout":true,"subfiles":2})",
      R"({"type":"subfile","entry":1,"subfile":1,"offset":)" + s1 +
          R"(,"size":292,"hasTextTable":true,"texts":2})",
      R"({"type":"text","entry":1,"subfile":1,"index":0,"pointerOffset":260,"firstPointer":268,)"
      R"("textOffset":276,"escaped":"$03Hi$24$0A","body":"$\n"})",
      R"({"type":"text","entry":1,"subfile":1,"index":1,"pointerOffset":264,"firstPointer":272,)"
      R"("textOffset":284,"escaped":"$01$98$C0\"\\","body":"\u0098А\"\\"})",
      R"({"type":"subfile","entry":1,"subfile":2,"offset":)" + s2 +
          R"(,"size":512,"hasTextTable":false,"texts":0})",
      R"({"type":"entry","entry":3,"extendedLayout":false,"subfiles":0})",
      R"({"type":"outcome","outcome":"complete"})",
  };
  EXPECT_EQ(lines(r.out), expected);
}

TEST(DumperJson, FiltersKeepTheEntryLineAndTheOutcome) {
  TempArchive file(twoEntries());
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> types;  // the "type" of each line printed
  };
  const std::vector<Case> cases = {
      {{"--entry", "1"}, {"entry", "subfile", "text", "text", "subfile", "outcome"}},
      {{"--entry", "1", "--subfile", "2"}, {"entry", "subfile", "outcome"}},
      {{"--entry", "3"}, {"entry", "outcome"}},
      {{"--entry", "3", "--subfile", "1"}, {"outcome"}},
      {{"--entry", "2"}, {"outcome"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(file.path());
    const ProgramResult r = dump(args);
    // Only the outcome: the entry or subfile asked for is not listed.
    ASSERT_EQ(r.exitCode, c.types.size() == 1 ? 1 : 0) << r.err;
    std::vector<std::string> types;
    for (const std::string& line : lines(r.out)) {
      const size_t at = line.find("\"type\":\"") + 8;
      types.push_back(line.substr(at, line.find('"', at) - at));
    }
    EXPECT_EQ(types, c.types) << ::testing::PrintToString(c.args);
  }
}

TEST(DumperFailures, ExitOneWithTheMessageAndAnOutcomeLine) {
  Archive shortFile;
  shortFile.bytes.assign(2047, 0);
  Archive pastEnd = twoEntries();
  pastEnd.setDirectoryRow(2, int32_t(pastEnd.bytes.size()), 600000);
  // The text region's last word runs past the end of the file.
  Archive cutInSearch =
      build::buildArchive({{1, true, {}}, {2, true, {SubfilePlan{{"\x02xy"}, {}, 0, {}}}}});
  cutInSearch.bytes.resize(size_t(cutInSearch.entries[1].subfiles[0].offset + 270));

  // Text, not an archive: its first row reads as offset "Hell", size "o, w".
  Archive textFile;
  const std::string hello = "Hello, world! ";
  for (int i = 0; i < 200; ++i)
    textFile.bytes.insert(textFile.bytes.end(), hello.begin(), hello.end());

  struct Case {
    const char* name;
    std::string path;
    std::string outcome;
    std::string message;
    size_t entryLines;
    std::string why;  // what standard error says after the message
  };
  TempArchive shortTemp(shortFile), pastEndTemp(pastEnd), cutTemp(cutInSearch), textTemp(textFile);
  const testing::TempDir directory;
  const std::string pastEndAt = std::to_string(pastEnd.bytes.size());
  const std::vector<Case> cases = {
      {"missing file", "/nonexistent/dir/a.wad", "open-failed", "Can`t open WAD", 0,
       " (No such file or directory)"},
      {"empty path", "", "open-failed", "Can`t open WAD", 0, " (No such file or directory)"},
      {"directory", directory.path().string(), "open-failed", "Can`t open WAD", 0,
       " (Is a directory)"},
      {"shorter than the directory", shortTemp.path(), "header-read-failed", "Header read error!",
       0,
       " (does not look like a WAD archive: it holds 2047 bytes, fewer than the 2048 of a "
       "directory)"},
      {"entry past the end", pastEndTemp.path(), "validation-read-failed", "Sufiles read error!", 0,
       " (does not look like a WAD archive: row 2: its subfile table at " + pastEndAt +
           " runs past the end of the file (0 of its 96 bytes there))"},
      {"a text file", textTemp.path(), "validation-read-failed", "Sufiles read error!", 0,
       " (does not look like a WAD archive: row 1: its subfile table at 1819043144 runs past "
       "the end of the file (0 of its 96 bytes there))"},
      {"read past the end while searching", cutTemp.path(), "search-read-failed", "", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = dump({"--json", c.path});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> out = lines(r.out);
    ASSERT_FALSE(out.empty());
    size_t entryLines = 0;
    for (const std::string& line : out)
      entryLines += line.find("\"type\":\"entry\"") != std::string::npos;
    EXPECT_EQ(entryLines, c.entryLines);
    if (!c.message.empty()) {
      // The program, the path and the system's reason around the fixed message.
      EXPECT_EQ(r.err, "wadtexts: " + c.path + ": " + c.message + c.why + "\n");
      EXPECT_EQ(out.back(), R"({"type":"outcome","outcome":")" + c.outcome + R"(","message":")" +
                                c.message + R"("})");
    } else {
      EXPECT_EQ(r.err.rfind("wadtexts: " + c.path + ": Stream read error", 0), 0u) << r.err;
      EXPECT_EQ(out.back().rfind(R"({"type":"outcome","outcome":")" + c.outcome +
                                     R"(","message":"Stream read error)",
                                 0),
                0u)
          << out.back();
    }
  }
}

// The text-memory limit (1 GiB for the dumper) is lowered here so that a small
// archive reaches it; the JSON names it with its own outcome keyword.
TEST(DumperJson, TextMemoryLimitHasItsOwnOutcome) {
  SubfilePlan many;
  for (int i = 0; i < 40; ++i) many.texts.push_back("\x01T" + std::to_string(i));
  const Archive a = build::buildArchive({{1,
                                          true,
                                          {SubfilePlan{{"\x01"
                                                        "A1"},
                                                       {},
                                                       0,
                                                       {}}}},
                                         {2, false, {many}}});
  WadScanner scanner;
  scanner.setTextMemoryLimit(200);
  ScanResults results;
  const ScanReport report = scanner.scan(std::make_unique<testing::MemorySource>(a.bytes), results);
  ASSERT_EQ(report.outcome, ScanOutcome::kTextMemoryLimit);

  char* text = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  ASSERT_NE(memory, nullptr);
  {
    std::string error;
    const std::optional<text::CodePage> page = text::codePageNamed(text::kDefaultCodePage, error);
    ASSERT_TRUE(page) << error;
    exporting::Output out(memory);
    const std::vector<std::string> names{"a.wad"};
    const auto printer = exporting::makePrinter(exporting::Form::kJson, {names}, *page, out);
    printer->beginArchive(0);
    printer->writeRows(results, {});
    printer->endArchive(results, {}, report);
  }
  std::fclose(memory);
  const std::vector<std::string> out = lines(std::string(text, size));
  std::free(text);
  ASSERT_EQ(out.size(), 6u);  // entry 1, its subfile and text; entry 2, its subfile; outcome
  EXPECT_EQ(out[4], R"({"type":"subfile","entry":2,"subfile":1,"offset":)" +
                        std::to_string(a.entries[1].subfiles[0].offset) + R"(,"size":)" +
                        std::to_string(a.entries[1].subfiles[0].size) +
                        R"(,"hasTextTable":false,"texts":0})");
  EXPECT_EQ(out[5],
            R"({"type":"outcome","outcome":"text-memory-limit","message":"Too many texts: )"
            R"(entry 2, subfile 1 would take the texts over 200 bytes; the scan stops here"})");
}

TEST(DumperText, OneTextPerLineInEitherForm) {
  const Archive a = twoEntries();
  TempArchive file(a);
  const int64_t subfile = a.entries[0].subfiles[0].offset;
  const std::string at276 = std::to_string(subfile + 276), at284 = std::to_string(subfile + 284);
  const ProgramResult escaped = dump({file.path()});
  ASSERT_EQ(escaped.exitCode, 0) << escaped.err;
  EXPECT_NE(escaped.out.find("\n1_1\t0\t260\t268\t276\t" + at276 + "\t$03Hi$24$0A\n"),
            std::string::npos)
      << escaped.out;
  EXPECT_NE(escaped.out.find("  1_2  offset"), std::string::npos);
  EXPECT_NE(escaped.out.find("no text table"), std::string::npos);

  const ProgramResult body = dump({"--body", file.path()});
  ASSERT_EQ(body.exitCode, 0) << body.err;
  // Line breaks inside a text are shown escaped so that it stays on its line.
  EXPECT_NE(body.out.find("\n1_1\t0\t260\t268\t276\t" + at276 + "\t$\\n\n"), std::string::npos)
      << body.out;
  // 0x98 is the C1 control U+0098: shown as the byte, not sent to the terminal.
  EXPECT_NE(body.out.find("\n1_1\t1\t264\t272\t284\t" + at284 + "\t\\x98А\"\\\\\n"),
            std::string::npos)
      << body.out;
}

// The UTF-8 form of one character.
std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

// A text whose body is every byte 1..255, through each form of the dumper.
TEST(DumperForms, EveryByteOf1251ThroughEachForm) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  TempArchive file(build::buildArchive({{1, true, {SubfilePlan{{"\x01" + all}, {}, 0, {}}}}}));

  std::string escaped = "$01", people, codePoints;
  for (int b = 1; b < 256; ++b) {
    const std::string hex = std::string(1, kHex[b >> 4]) + kHex[b & 15];
    escaped += b >= 0x20 && b <= 0x7E && b != '$' ? std::string(1, char(b)) : "$" + hex;
    const char32_t c = testing::kCp1251[size_t(b)];
    if (b == '\n' || b == '\t' || b == '\r' || b == '\\')
      people += b == '\n' ? "\\n" : b == '\t' ? "\\t" : b == '\r' ? "\\r" : "\\\\";
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      people += "\\x" + hex;  // C0 and C1 controls, 0x98 among them
    else
      people += utf8Of(c);
    char point[8];
    codePoints +=
        std::string(point, size_t(std::snprintf(point, sizeof point, "%X ", unsigned(c))));
  }

  const ProgramResult plain = dump({file.path()});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("\t" + escaped + "\n"), std::string::npos) << plain.out;

  const ProgramResult body = dump({"--body", file.path()});
  ASSERT_EQ(body.exitCode, 0) << body.err;
  EXPECT_NE(body.out.find("\t" + people + "\n"), std::string::npos) << body.out;

  // JSON keeps the exact characters: read back by Python's own parser.
  const ProgramResult json = dump({"--json", file.path()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const testing::TempDir dir;
  const std::string name = dir.file("out.json");
  std::FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(json.out.data(), 1, json.out.size(), out), json.out.size());
  std::fclose(out);
  const ProgramResult read =
      runProgram({"/usr/bin/python3", "-c",
                  "import json, sys\n"
                  "for line in open(sys.argv[1], encoding='utf-8'):\n"
                  "    o = json.loads(line)\n"
                  "    if o['type'] == 'text':\n"
                  "        print(o['escaped'])\n"
                  "        print(''.join('%X ' % ord(c) for c in o['body']))\n",
                  name});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, escaped + "\n" + codePoints + "\n");
}

// Entry 1, and entry 256 (the last directory row) with five subfiles: subfile 2
// starts 4 bytes before the file (its offset wraps negative), subfiles 3 and 4
// have the smallest and the largest sizes; none of the three has a text table.
// Subfile 5, the last an entry can have, holds a text.
struct Extremes {
  Archive archive;
  std::vector<int64_t> offsets;  // entry 256's subfiles
};

Extremes extremes() {
  const SubfilePlan one{{"\x01one"}, {}, 0, {}};
  const SubfilePlan last{{"\x01last"}, {}, 0, {}};
  Extremes x{build::buildArchive({{1, true, {one}}, {256, false, {one, one, one, one, last}}}), {}};
  Archive& a = x.archive;
  const int32_t entryOffset = int32_t(a.entries[1].offset);
  a.setTableWord(1, 10, -4 - entryOffset);  // subfile 2's offset: -4
  a.setTableWord(1, 15, INT32_MIN);         // subfile 3's size
  a.setTableWord(1, 19, INT32_MAX);         // subfile 4's size
  for (const build::SubfileLayout& s : a.entries[1].subfiles) x.offsets.push_back(s.offset);
  x.offsets[1] = -4;
  return x;
}

// Runs python3 on `input` (written to a file, whose name is sys.argv[1]).
ProgramResult python(const std::string& script, const std::string& input) {
  const testing::TempDir dir;
  const std::string name = dir.file("input");
  EXPECT_TRUE(testing::writeFile(name, std::vector<uint8_t>(input.begin(), input.end())));
  return runProgram({"/usr/bin/python3", "-c", script, name});
}

// Every form prints the last row, the last subfile, negative numbers and
// 2^31 - 1 as they are; the expectations are written here from the archive's
// layout, and JSON and CSV are read back by Python's parsers.
TEST(DumperForms, ExtremeNumbersInEveryForm) {
  const Extremes x = extremes();
  const Archive& a = x.archive;
  TempArchive file(a);
  const build::SubfileLayout& s11 = a.entries[0].subfiles[0];
  const build::SubfileLayout& s5 = a.entries[1].subfiles[4];
  auto n = [](int64_t v) { return std::to_string(v); };
  // A text's line: entry_subfile, index 0, pointer word, second pointer word,
  // text (from the subfile's start), the text's position in the file, the text.
  auto peopleLine = [&](const char* place, const build::SubfileLayout& s, const char* text) {
    return std::string(place) + "\t0\t" + n(s.pointerWords[0]) + "\t" + n(s.secondPointerWords[0]) +
           "\t" + n(s.textOffsets[0]) + "\t" + n(s.offset + s.textOffsets[0]) + "\t" + text + "\n";
  };
  const std::string size = n(a.entries[1].subfiles[0].size);

  const ProgramResult lines = dump({file.path()});
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  EXPECT_EQ(lines.out,
            "entry 1  extended layout  1 subfile\n"
            "  1_1  offset " +
                n(s11.offset) + "  size " + n(s11.size) + "  1 text\n" +
                peopleLine("1_1", s11, "$01one") +
                "entry 256  plain layout  5 subfiles\n"
                "  256_1  offset " +
                n(x.offsets[0]) + "  size " + size + "  1 text\n" +
                peopleLine("256_1", a.entries[1].subfiles[0], "$01one") +
                "  256_2  offset -4  size " + size +
                "  no text table\n"
                "  256_3  offset " +
                n(x.offsets[2]) +
                "  size -2147483648  no text table\n"
                "  256_4  offset " +
                n(x.offsets[3]) +
                "  size 2147483647  no text table\n"
                "  256_5  offset " +
                n(s5.offset) + "  size " + n(s5.size) + "  1 text\n" +
                peopleLine("256_5", s5, "$01last"));

  const ProgramResult summary = dump({"--summary", file.path()});
  ASSERT_EQ(summary.exitCode, 0) << summary.err;
  EXPECT_EQ(summary.out,
            "entry   1  extended  1\n"
            "entry 256  plain     1 - - - 1\n"
            "total: 2 entries, 6 subfiles, 3 text tables, 3 texts\n");

  // Each JSON line read by Python's parser, its numbers as numbers.
  const ProgramResult json = dump({"--json", file.path()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const ProgramResult read = python(
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    o = json.loads(line)\n"
      "    t = o['type']\n"
      "    if t == 'entry':\n"
      "        print(t, '%d %s %d' % (o['entry'], o['extendedLayout'], o['subfiles']))\n"
      "    elif t == 'subfile':\n"
      "        print(t, '%d %d %d %d %s %d' % (o['entry'], o['subfile'], o['offset'], o['size'],\n"
      "                                    o['hasTextTable'], o['texts']))\n"
      "    elif t == 'text':\n"
      "        print(t, '%d %d %d %d %d %d' % (o['entry'], o['subfile'], o['index'],\n"
      "              o['pointerOffset'], o['firstPointer'], o['textOffset']), o['body'])\n"
      "    else:\n"
      "        print(t, o['outcome'])\n",
      json.out);
  ASSERT_EQ(read.exitCode, 0) << read.err;
  auto textLine = [&](int entry, int subfile, const build::SubfileLayout& s, const char* body) {
    return "text " + n(entry) + " " + n(subfile) + " 0 " + n(s.pointerWords[0]) + " " +
           n(s.secondPointerWords[0]) + " " + n(s.textOffsets[0]) + " " + body + "\n";
  };
  EXPECT_EQ(read.out,
            "entry 1 True 1\n"
            "subfile 1 1 " +
                n(s11.offset) + " " + n(s11.size) + " True 1\n" + textLine(1, 1, s11, "one") +
                "entry 256 False 5\n"
                "subfile 256 1 " +
                n(x.offsets[0]) + " " + size + " True 1\n" +
                textLine(256, 1, a.entries[1].subfiles[0], "one") + "subfile 256 2 -4 " + size +
                " False 0\n"
                "subfile 256 3 " +
                n(x.offsets[2]) +
                " -2147483648 False 0\n"
                "subfile 256 4 " +
                n(x.offsets[3]) +
                " 2147483647 False 0\n"
                "subfile 256 5 " +
                n(s5.offset) + " " + n(s5.size) + " True 1\n" + textLine(256, 5, s5, "last") +
                "outcome complete\n");

  // The translators' forms name the last subfile of the last row in the
  // message's context and place (the archive by its file name).
  const std::string place = std::filesystem::path(file.path()).filename().string() + ":" +
                            n(s5.offset + s5.textOffsets[0]);
  const std::string notes = "pointer " + n(s5.pointerWords[0]) + ", first pointer " +
                            n(s5.secondPointerWords[0]) + ", text " + n(s5.textOffsets[0]) +
                            " (from the start of subfile 5 of entry 256)";
  const ProgramResult po = dump({"--po", file.path()});
  ASSERT_EQ(po.exitCode, 0) << po.err;
  EXPECT_NE(po.out.find("#. " + notes +
                        "\n#. escaped: $01last\n#. 5 bytes; the body is bytes "
                        "1..4, 4 bytes\n#: " +
                        place +
                        "\n#, max-length:4\nmsgctxt "
                        "\"256_5:0\"\nmsgid \"last\"\nmsgstr \"\"\n"),
            std::string::npos)
      << po.out;

  const ProgramResult csv = dump({"--csv", file.path()});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const ProgramResult rows = python(
      "import csv, sys\n"
      "for row in csv.DictReader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
      "    print(row['location'], row['context'], row['source'], "
      "repr(row['developer_comments']))\n",
      csv.out);
  ASSERT_EQ(rows.exitCode, 0) << rows.err;
  EXPECT_NE(rows.out.find(place + " 256_5:0 last '" + notes +
                          "\\nescaped: $01last\\n5 bytes; the body is bytes 1..4, 4 bytes'\n"),
            std::string::npos)
      << rows.out;
}

// Each people's line of a text is seven fields separated by one tab, whatever
// the widths of the numbers and whatever the text holds (spaces, tabs, line
// breaks), so awk, cut and Python's split read them; the fields are those of
// the JSON line and the text's absolute position.
TEST(DumperText, TextLinesAreSevenTabSeparatedFields) {
  std::vector<std::string> many;  // indices and offsets of one to three digits
  for (int i = 0; i < 12; ++i) many.push_back("\x01text " + std::to_string(i));
  many[3] = "\x01two  spaces\tand a tab";
  many[7] = "\x02\t\tleading tabs\nand a break ";
  many[11] = "\x01 \t ";
  const Archive a = build::buildArchive({{1, true, {SubfilePlan{many, {}, 0, {}}}},
                                         {12,
                                          false,
                                          {SubfilePlan{{"\x01"
                                                        "a b"},
                                                       {},
                                                       0,
                                                       {}}}}});
  TempArchive file(a);
  const testing::TempDir dir;
  const std::string json = dir.file("texts.json");
  const ProgramResult fromJson = dump({"--json", "-o", json, file.path()});
  ASSERT_EQ(fromJson.exitCode, 0) << fromJson.err;
  struct Case {
    const char* form;
    std::vector<std::string> args;
    std::vector<std::string> texts;  // cut's first and seventh fields of two lines
  };
  const std::vector<Case> cases = {
      {"escaped", {}, {"1_1\t$01two  spaces$09and a tab\n", "12_1\t$01a b\n"}},
      {"body", {"--body"}, {"1_1\ttwo  spaces\\tand a tab\n", "12_1\ta b\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string lines = dir.file(std::string("lines.") + c.form);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", lines, file.path()});
    const ProgramResult r = dump(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Python: the text lines' fields against the JSON lines'.
    const ProgramResult read = runProgram(
        {"/usr/bin/python3", "-c",
         "import json, sys\n"
         "offsets, expected = {}, []\n"
         "for line in open(sys.argv[1], encoding='utf-8'):\n"
         "    o = json.loads(line)\n"
         "    if o['type'] == 'subfile': offsets[(o['entry'], o['subfile'])] = o['offset']\n"
         "    if o['type'] != 'text': continue\n"
         "    expected.append(['%d_%d' % (o['entry'], o['subfile'])] + [str(o[k]) for k in\n"
         "        ('index', 'pointerOffset', 'firstPointer', 'textOffset')] +\n"
         "        [str(offsets[(o['entry'], o['subfile'])] + o['textOffset'])])\n"
         "got = [l.rstrip('\\n').split('\\t') for l in open(sys.argv[2], encoding='utf-8')\n"
         "       if l[0].isdigit()]\n"
         "print(sorted(set(len(f) for f in got)))\n"
         "print(len(got) == len(expected) and all(f[:6] == e for f, e in zip(got, expected)))\n",
         json, lines});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, "[7]\nTrue\n");
    // awk: every line with a tab has seven fields; cut: the seventh is the text.
    std::string sevens;
    for (int i = 0; i < 13; ++i) sevens += "7\n";
    EXPECT_EQ(runProgram({"/usr/bin/awk", "-F", "\t", "NF > 1 { print NF }", lines}).out, sevens);
    const ProgramResult cut = runProgram({"/usr/bin/cut", "-s", "-f", "1,7", lines});
    for (const std::string& text : c.texts)
      EXPECT_NE(cut.out.find(text), std::string::npos) << text << "\n" << cut.out;
  }
}

// Texts in code page 1251 for finding: a Cyrillic word with and without a
// body, a tab, a dollar sign.
Archive textsToFind() {
  const SubfilePlan first{
      {"\x01\xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC \xE8\xE3\xF0\xF3",  // Сохранить игру
       "\x01Load game",
       "\xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC\tgame",  // сохранить, no body
       "\x01price: 25$"},
      {},
      0,
      {}};
  const SubfilePlan second{{"\x01\xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC?", "\x01nothing"}, {}, 0, {}};
  const SubfilePlan third{{"\x01other"}, {}, 0, {}};
  return build::buildArchive({{1, true, {first, noTextTable()}}, {2, false, {second, third}}});
}

// The whole text decoded shows Cyrillic as letters, so grep finds it where the
// escaped form hides it and the body form lacks a text without a body.
TEST(DumperDecoded, GrepFindsCyrillicInTheDecodedForm) {
  TempArchive file(textsToFind());
  const testing::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string found;  // grep's count of lines with "сохранить"
  };
  const std::vector<Case> cases = {{{}, "0\n"}, {{"--body"}, "1\n"}, {{"--decoded"}, "2\n"}};
  for (const Case& c : cases) {
    const std::string out = dir.file("out");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out, file.path()});
    ASSERT_EQ(dump(args).exitCode, 0);
    EXPECT_EQ(runProgram({"/usr/bin/grep", "-c", "сохранить", out}).out, c.found)
        << ::testing::PrintToString(c.args);
  }
  const ProgramResult decoded = dump({"--decoded", "--entry", "1", "--subfile", "1", file.path()});
  EXPECT_NE(decoded.out.find("\tсохранить\\x09game\n"), std::string::npos) << decoded.out;
  EXPECT_NE(decoded.out.find("\t\\x01price: 25$\n"), std::string::npos) << decoded.out;

  // JSON gets a "decoded" field only when asked (the lines stay as they were
  // otherwise); Python's parser reads it.
  const ProgramResult plain = dump({"--json", file.path()});
  EXPECT_EQ(plain.out.find("\"decoded\""), std::string::npos);
  const ProgramResult json = dump({"--json", "--decoded", file.path()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const ProgramResult read = python(
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    o = json.loads(line)\n"
      "    if o['type'] == 'text': print(o['decoded'])\n",
      json.out);
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out,
            "\\x01Сохранить игру\n\\x01Load game\nсохранить\\x09game\n\\x01price: 25$\n"
            "\\x01сохранить?\n\\x01nothing\n\\x01other\n");
}

// The contexts ("1_1:0") of the texts an output holds, read by each output's
// own reader: Python's json and csv modules, gettext's msgexec, a split on tabs.
std::string foundIn(const std::string& form, const std::string& out) {
  const testing::TempDir dir;
  const std::string name = dir.file("found");
  EXPECT_TRUE(testing::writeFile(name, std::vector<uint8_t>(out.begin(), out.end())));
  ProgramResult r;
  if (form == "--po") {
    r = runProgram({"/usr/bin/msgfmt", "--check", "-o", "/dev/null", name});
    if (r.exitCode != 0) return "msgfmt: " + r.err;
    r = runProgram({"/usr/bin/msgexec", "-i", name, "/bin/sh", "-c",
                    "test -z \"$MSGEXEC_MSGCTXT\" || echo \"$MSGEXEC_MSGCTXT\""});
  } else {
    r = runProgram({"/usr/bin/python3", "-c",
                    "import csv, json, sys\n"
                    "form, name = sys.argv[1], sys.argv[2]\n"
                    "if form == '--json':\n"
                    "    for line in open(name, encoding='utf-8'):\n"
                    "        o = json.loads(line)\n"
                    "        if o['type'] == 'text':\n"
                    "            print('%d_%d:%d' % (o['entry'], o['subfile'], o['index']))\n"
                    "elif form == '--csv':\n"
                    "    for row in csv.DictReader(open(name, encoding='utf-8', newline='')):\n"
                    "        print(row['context'])\n"
                    "else:\n"
                    "    for line in open(name, encoding='utf-8'):\n"
                    "        f = line.split('\\t')\n"
                    "        if len(f) == 7: print(f[0] + ':' + f[1])\n",
                    form, name});
  }
  return r.exitCode == 0 ? r.out : form + " unread: " + r.err;
}

// --find keeps the texts that hold the text in any letter case in any of the
// three forms, with their places, in every output form, and with --entry and
// --subfile; --regex takes an expression.
TEST(DumperFind, KeepsTheTextsThatHoldItInAnyForm) {
  TempArchive file(textsToFind());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"a body and a decoded form", {"--find", "сохранить"}, "1_1:0\n1_1:2\n2_1:0\n"},
      {"in upper case", {"--find", "СОХРАНИТЬ"}, "1_1:0\n1_1:2\n2_1:0\n"},
      {"the escaped form, its hex digits in lower case", {"--find", "$d1"}, "1_1:0\n"},
      {"a decoded form's escape", {"--find", "\\X01load"}, "1_1:1\n"},
      {"a tab, as escaped and decoded", {"--find", "$09"}, "1_1:2\n"},
      {"a dollar sign in the body", {"--find", "25$"}, "1_1:3\n"},
      {"a regular expression", {"--regex", "--find", "^сохранить\\?$"}, "2_1:0\n"},
      {"a regular expression in any case", {"--regex", "--find", "LOAD|OTHER"}, "1_1:1\n2_2:0\n"},
      {"within an entry", {"--find", "сохранить", "--entry", "2"}, "2_1:0\n"},
      {"within a subfile", {"--find", "сохранить", "--entry", "2", "--subfile", "2"}, ""},
      {"nothing", {"--find", "zzz"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* form : {"--json", "--po", "--csv", "--body", "--decoded", "--lines"}) {
      std::vector<std::string> args = c.args;
      if (std::string(form) != "--lines") args.push_back(form);
      args.push_back(file.path());
      const ProgramResult r = dump(args);
      ASSERT_EQ(r.exitCode, 0) << form << ": " << r.err;
      EXPECT_EQ(foundIn(form, r.out), c.found) << form;
    }
  }
}

// People's lines and JSON of a find keep only the entries and subfiles that
// hold a text found; a subfile's line says how many were found; several
// archives each get their own.
TEST(DumperFind, OnlyThePlacesOfTextsFoundWithSeveralArchives) {
  const Archive a = textsToFind();
  TempArchive file(a);
  const int64_t s21 = a.entries[1].subfiles[0].offset;
  const ProgramResult people = dump({"--find", "nothing", file.path()});
  ASSERT_EQ(people.exitCode, 0) << people.err;
  EXPECT_EQ(people.out,
            "entry 2  plain layout  2 subfiles\n  2_1  offset " + std::to_string(s21) + "  size " +
                std::to_string(a.entries[1].subfiles[0].size) + "  2 texts, 1 found\n2_1\t1\t" +
                std::to_string(a.entries[1].subfiles[0].pointerWords[1]) + "\t" +
                std::to_string(a.entries[1].subfiles[0].secondPointerWords[1]) + "\t" +
                std::to_string(a.entries[1].subfiles[0].textOffsets[1]) + "\t" +
                std::to_string(s21 + a.entries[1].subfiles[0].textOffsets[1]) + "\t$01nothing\n");
  const ProgramResult json = dump({"--json", "--find", "other", file.path(), file.path()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::vector<std::string> types;
  for (const std::string& line : lines(json.out)) {
    const size_t at = line.find("\"type\":\"") + 8;
    types.push_back(line.substr(at, line.find('"', at) - at));
  }
  const std::vector<std::string> one = {"archive", "entry", "subfile", "text", "outcome"};
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(types, both);
}

// A regular expression may backtrack long on every text: once Ctrl+C has set
// the cancel flag, a find keeps no more texts, so the output ends at once.
TEST(DumperFind, StopsKeepingTextsOnceCancelled) {
  const Archive a = textsToFind();
  cli::ArchiveScan scan;
  scan.report = WadScanner().scan(std::make_unique<testing::MemorySource>(a.bytes), scan.results);
  ASSERT_EQ(scan.report.outcome, ScanOutcome::kComplete);
  std::string error;
  const char* argv[] = {"wadtexts", "--json", "--regex", "--find", "o", "a.wad"};
  const std::optional<cli::Options> options = cli::parseOptions(6, argv, error);
  ASSERT_TRUE(options) << error;
  const std::optional<text::CodePage> page = text::codePageNamed(text::kDefaultCodePage, error);
  ASSERT_TRUE(page) << error;
  for (const bool cancelled : {false, true}) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&text, &size);
    ASSERT_NE(memory, nullptr);
    {
      const std::atomic<bool> cancel{cancelled};
      exporting::Output out(memory);
      cli::ArchiveOutput(*options, *page, out, &cancel).write(0, scan);
    }
    std::fclose(memory);
    const std::string written(text, size);
    std::free(text);
    EXPECT_EQ(written.find("\"type\":\"text\"") != std::string::npos, !cancelled) << written;
    EXPECT_TRUE(written.ends_with("{\"type\":\"outcome\",\"outcome\":\"complete\"}\n")) << written;
  }
}

// What ArchiveOutput writes for `scans` (one per archive named in `args`):
// first the rows settled[i] of archive i, one piece per number, then each
// archive whole.
std::string writtenInPieces(const std::vector<std::string>& args,
                            const std::vector<const cli::ArchiveScan*>& scans,
                            const std::vector<std::vector<int>>& settled) {
  std::vector<const char*> argv = {"wadtexts"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::string error;
  const std::optional<cli::Options> options =
      cli::parseOptions(int(argv.size()), argv.data(), error);
  const std::optional<text::CodePage> page = text::codePageNamed(text::kDefaultCodePage, error);
  if (!options || !page) return "error: " + error;
  char* text = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  {
    exporting::Output out(memory);
    cli::ArchiveOutput writer(*options, *page, out);
    for (size_t i = 0; i < scans.size(); ++i) {
      for (int rows : settled[i]) writer.writeSettled(i, scans[i]->results, rows);
      writer.write(i, *scans[i]);
    }
  }
  std::fclose(memory);
  std::string written(text, size);
  std::free(text);
  return written;
}

// The dumper writes the rows a scan has settled while it goes on: whatever
// rows the pieces end at, each form writes what it writes for the whole
// archive at once, with a find, a chosen entry, --explain, several archives
// and a scan that stopped on a failure.
TEST(DumperPieces, SettledRowsWrittenFirstChangeNothing) {
  cli::ArchiveScan whole, failed;
  const Archive three = build::buildArchive(
      {{1, true, {SubfilePlan{{"\x01one", "\x02\xC0\"q\\"}, {}, 0, {}}, noTextTable()}},
       {2, false, {SubfilePlan{{"\x01two"}, {}, 0, {}}}},
       {4,
        true,
        {SubfilePlan{{"\x01\xD1"
                      "four\n"},
                     {},
                     0,
                     {}},
         SubfilePlan{{"\x01i"}, {}, 0, {}}}}});
  whole.report =
      WadScanner().scan(std::make_unique<testing::MemorySource>(three.bytes), whole.results);
  ASSERT_EQ(whole.report.outcome, ScanOutcome::kComplete);
  ASSERT_EQ(whole.results.listedCount(), 3);
  SubfilePlan many;
  for (int i = 0; i < 40; ++i) many.texts.push_back("\x01T" + std::to_string(i));
  const Archive over =
      build::buildArchive({{1, true, {SubfilePlan{{"\x01one"}, {}, 0, {}}}}, {2, false, {many}}});
  WadScanner limited;
  limited.setTextMemoryLimit(200);
  failed.report = limited.scan(std::make_unique<testing::MemorySource>(over.bytes), failed.results);
  ASSERT_EQ(failed.report.outcome, ScanOutcome::kTextMemoryLimit);
  ASSERT_EQ(failed.results.listedCount(), 2);  // entry 2 stopped the scan: never settled

  const std::vector<std::vector<std::string>> forms = {
      {"--json"},
      {"--json", "--decoded", "--explain"},
      {},
      {"--body", "--explain"},
      {"--decoded"},
      {"--po"},
      {"--csv"},
      {"--summary", "--explain"},
      {"--json", "--find", "o"},
      {"--po", "--find", "Q"},
      {"--entry", "2"},
      {"--json", "--entry", "4", "--subfile", "2"},
  };
  for (std::vector<std::string> args : forms) {
    SCOPED_TRACE(::testing::PrintToString(args));
    args.push_back("a.wad");
    const std::string once = writtenInPieces(args, {&whole}, {{}});
    EXPECT_EQ(writtenInPieces(args, {&whole}, {{1, 2}}), once);
    EXPECT_EQ(writtenInPieces(args, {&whole}, {{2}}), once);
    EXPECT_EQ(writtenInPieces(args, {&whole}, {{0, 3}}), once);

    const std::string failedOnce = writtenInPieces(args, {&failed}, {{}});
    EXPECT_EQ(writtenInPieces(args, {&failed}, {{1}}), failedOnce);

    args.push_back("b.wad");
    const std::string both = writtenInPieces(args, {&failed, &whole}, {{}, {}});
    EXPECT_EQ(writtenInPieces(args, {&failed, &whole}, {{1}, {1, 2}}), both);
  }
}

// --entry and --subfile at their first and last values pick exactly that part;
// one past either end is a usage error (DumperUsage).
TEST(DumperOptions, FirstAndLastEntryAndSubfileNumbersPickTheirPart) {
  TempArchive file(extremes().archive);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // the start of each JSON line, to the first number's end
  };
  const std::vector<Case> cases = {
      {{"--entry", "1"},
       {R"({"type":"entry","entry":1,)", R"({"type":"subfile","entry":1,"subfile":1,)",
        R"({"type":"text","entry":1,"subfile":1,)", R"({"type":"outcome")"}},
      {{"--entry", "256", "--subfile", "5"},
       {R"({"type":"entry","entry":256,)", R"({"type":"subfile","entry":256,"subfile":5,)",
        R"({"type":"text","entry":256,"subfile":5,)", R"({"type":"outcome")"}},
      {{"--entry", "256", "--subfile", "1"},
       {R"({"type":"entry","entry":256,)", R"({"type":"subfile","entry":256,"subfile":1,)",
        R"({"type":"text","entry":256,"subfile":1,)", R"({"type":"outcome")"}},
      {{"--entry", "1", "--subfile", "5"}, {R"({"type":"outcome")"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(file.path());
    const ProgramResult r = dump(args);
    ASSERT_EQ(r.exitCode, c.lines.size() == 1 ? 1 : 0) << r.err;  // 1: not listed
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), c.lines.size()) << ::testing::PrintToString(c.args) << "\n" << r.out;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.lines[i], 0), 0u) << got[i];
  }
  for (const char* entry : {"1", "256"}) {
    std::string error;
    const char* argv[] = {"wadtexts", "--entry", entry, "a.wad"};
    const auto o = cli::parseOptions(4, argv, error);
    ASSERT_TRUE(o) << entry << ": " << error;
    EXPECT_EQ(o->entry, std::stoi(entry));
  }
  for (const char* entry : {"0", "257", "-1", "4294967297"}) {
    std::string error;
    const char* argv[] = {"wadtexts", "--entry", entry, "a.wad"};
    EXPECT_FALSE(cli::parseOptions(4, argv, error)) << entry;
    EXPECT_EQ(error, "--entry takes an entry number 1..256");
  }
}

TEST(DumperSummary, CountsPerSubfileAndATotal) {
  TempArchive file(twoEntries());
  const ProgramResult r = dump({"--summary", file.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "entry   1  extended  2 -\n"
            "entry   3  plain     (no subfiles)\n"
            "total: 2 entries, 2 subfiles, 1 text table, 2 texts\n");
}

// With --find, the summary counts the texts found per subfile and in all;
// entries with none are left out as in every form.
TEST(DumperSummary, WithFindCountsTheTextsFoundPerSubfileAndInAll) {
  TempArchive file(twoEntries());
  // "!ключ" and "!ключевой" in code page 1251 ("!" gives no body).
  SubfilePlan words{{"!\xEA\xEB\xFE\xF7", "!\xEA\xEB\xFE\xF7\xE5\xE2\xEE\xE9"}, {}, 0, {}};
  TempArchive russian(build::buildArchive({{2, true, {noTextTable(), words}}}));
  struct Case {
    const TempArchive& archive;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {file,
       {"--find", "hi"},
       "entry   1  extended  1 -\ntotal: 1 entry, 2 subfiles, 1 text table, 2 texts, 1 found\n"},
      {file,
       {"--find", "hi", "--case-sensitive"},
       "total: 0 entries, 0 subfiles, 0 text tables, 0 texts, 0 found\n"},
      {file,
       {"--find", "Hi", "--case-sensitive"},
       "entry   1  extended  1 -\ntotal: 1 entry, 2 subfiles, 1 text table, 2 texts, 1 found\n"},
      {russian,
       {"--find", "\\bключ\\b", "--regex"},
       "entry   2  extended  - 1\ntotal: 1 entry, 2 subfiles, 1 text table, 2 texts, 1 found\n"},
      {russian,
       {"--find", "\\bКЛЮЧ\\w+", "--regex"},
       "entry   2  extended  - 1\ntotal: 1 entry, 2 subfiles, 1 text table, 2 texts, 1 found\n"},
      {russian,
       {"--find", "КЛЮЧ", "--case-sensitive", "--entry", "2_2"},
       "total: 0 entries, 0 subfiles, 0 text tables, 0 texts, 0 found\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--summary"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(c.archive.path());
    const ProgramResult r = dump(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
  }
}

// After a cancel, a subfile whose search never ended is "not searched", not
// "-" (which says it has no text table).
TEST(DumperSummary, ASubfileACancelledScanNeverReachedIsNotSearched) {
  ScanResults results;
  const Subfile three[] = {{600000, 1000}, {601000, 1000}, {602000, 1000}};
  results.acceptEntry(4, true, three);
  ASSERT_EQ(results.beginListingNext(), 4);
  results.storeTextTable(4, 1, std::make_shared<TextTable>());
  results.setNoTableReason(4, 2, SubfileReason{SubfileCheck::kNoRecords});
  char* text = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  {
    exporting::Output out(memory);
    exporting::writeSummary(results, {}, out);
  }
  std::fclose(memory);
  EXPECT_EQ(std::string(text, size),
            "entry   4  extended  0 - not searched\n"
            "total: 1 entry, 3 subfiles, 1 text table, 0 texts\n");
  std::free(text);
}

TEST(DumperUsage, BadArgumentsExitTwoWithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--json"},
      {"--subfile", "1", "a.wad"},
      {"--entry", "x", "a.wad"},
      {"--entry", "0", "a.wad"},
      {"--entry", "257", "a.wad"},
      {"--entry", "1", "--subfile", "0", "a.wad"},
      {"--entry", "1", "--subfile", "6", "a.wad"},
      {"--entry", "1", "--subfile", "12", "a.wad"},
      {"--entry"},
      {"--bogus", "a.wad"},
      {"--entry", "1", "--entry", "2", "a.wad"},
      {"--body", "--summary", "a.wad"},
      {"--json", "--body", "a.wad"},
      {"--po", "--explain", "a.wad"},
      {"--json", "--summary", "a.wad"},
      {"--po", "--csv", "a.wad"},
      {"--csv", "--json", "a.wad"},
      {"--encoding"},
      {"--encoding", "", "a.wad"},
      {"--encoding", "no-such-page", "a.wad"},
      {"-o"},
      {"-o", "", "a.wad"},
      {"--find"},
      {"--find", "", "a.wad"},
      {"--regex", "a.wad"},
      {"--find", "a(b", "--regex", "a.wad"},
      {"--decoded", "--po", "a.wad"},
      {"--decoded", "--body", "a.wad"},
      {"--po", "a.wad", "b.wad", "a.wad"},
      {"--entry", "7x", "a.wad"},
      {"--entry", "1", "--subfile", "2a", "a.wad"},
      {"--entry=2_1x", "a.wad"},
      {"--json=1", "a.wad"},
      {"-x", "a.wad"},
      {"--case-sensitive", "a.wad"},
  };
  for (const auto& args : cases) {
    const ProgramResult r = dump(args);
    EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args);
    // One line that names the problem, and where to look.
    EXPECT_EQ(r.err.rfind("wadtexts: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - std::string("Try 'wadtexts --help'\n").size() - 1)
        << r.err;
    EXPECT_TRUE(r.err.ends_with("\nTry 'wadtexts --help'\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const ProgramResult help = dump({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, cli::kUsage);
}

TEST(DumperOptions, SubfileNumbersAreThoseAnEntryCanHave) {
  // An entry has at most five subfiles; the help names the same range.
  EXPECT_NE(std::string(cli::kUsage).find("--subfile N   with --entry, only subfile N (1..5)"),
            std::string::npos);
  for (const char* n : {"1", "5"}) {
    std::string error;
    const char* argv[] = {"wadtexts", "--entry", "2", "--subfile", n, "a.wad"};
    const auto o = cli::parseOptions(6, argv, error);
    ASSERT_TRUE(o) << n << ": " << error;
    EXPECT_EQ(o->subfile, std::stoi(n));
  }
  std::string error;
  const char* argv[] = {"wadtexts", "--entry", "2", "--subfile", "6", "a.wad"};
  EXPECT_FALSE(cli::parseOptions(6, argv, error));
  EXPECT_EQ(error, "--subfile takes a subfile number 1..5");
}

TEST(DumperOptions, FormsThatDoNotGoTogetherAreNamed) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{"--json", "--summary"}, "--json and --summary do not go together"},
      {{"--csv", "--po"}, "--po and --csv do not go together"},
      {{"--summary", "--csv"}, "--summary and --csv do not go together"},
      {{"--encoding"}, "--encoding needs a code page name"},
      {{"-o"}, "-o needs a file name"},
      {{"--entry", "1", "--entry", "2"}, "--entry given twice: one entry at a time"},
      {{"--entry", "1", "--subfile", "1", "--subfile", "2"},
       "--subfile given twice: one subfile at a time"},
      {{"--body", "--summary"}, "--summary and --body do not go together"},
      {{"--po", "--body"}, "--po and --body do not go together"},
      {{"--csv", "--explain"}, "--csv and --explain do not go together"},
      {{"--body", "--decoded"}, "--body and --decoded do not go together"},
      {{"--decoded", "--csv"}, "--csv and --decoded do not go together"},
      {{"--summary", "--decoded"}, "--summary and --decoded do not go together"},
      {{"--find"}, "--find needs a text to find"},
      {{"--json", "--regex"}, "--regex needs --find"},
      {{"--csv", "a.wad", "b.wad", "a.wad"},
       "--csv: a.wad is given twice; each text must have one context"},
      {{"--find", "a(b", "--regex"},
       "--find: bad regular expression \"a(b\": missing closing parenthesis (at 3)"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"wadtexts"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (std::string(c.args.back()).rfind("--", 0) == 0 && c.args.size() > 1)
      argv.push_back("a.wad");
    std::string error;
    EXPECT_FALSE(cli::parseOptions(int(argv.size()), argv.data(), error));
    EXPECT_EQ(error, c.error);
  }
  // An unknown code page is a usage error that lists the names that work.
  TempArchive file(twoEntries());
  const ProgramResult r = dump({"--encoding", "cp-nothing", file.path()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("wadtexts: unknown code page \"cp-nothing\"; known code pages: ", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("windows-1251, windows-1250"), std::string::npos) << r.err;
}

// --encoding decodes the body in every form; a byte the code page cannot map
// stays visible as "$XX" ("[$XX]" in PO and CSV).
TEST(DumperForms, EncodingAppliesToEveryForm) {
  struct Case {
    const char* encoding;
    std::string text;  // raw, first byte 0x01 so the body is the rest
    std::string body;  // in UTF-8, as every form shows it
  };
  const std::vector<Case> cases = {
      {"windows-1251", "\x01\xCC\xE8\xF0", "Мир"}, {"koi8-r", "\x01\xED\xC9\xD2", "Мир"},
      {"IBM866", "\x01\x8C\xA8\xE0", "Мир"},       {"windows-1252", "\x01\xC9t\xE9", "Été"},
      {"UTF-8", "\x01\xD0\x9C\xFFok", "М$FFok"},   {"Shift_JIS", "\x01\x93\xFA\x96\x7B", "日本"},
  };
  auto forTranslators = [](std::string body) {
    const size_t dollar = body.find("$FF");
    return dollar == std::string::npos ? body : body.replace(dollar, 3, "[$FF]");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    TempArchive file(build::buildArchive({{1, true, {SubfilePlan{{c.text}, {}, 0, {}}}}}));
    for (const char* form : {"--body", "--json", "--po", "--csv"}) {
      const ProgramResult r = dump({form, "--encoding", c.encoding, file.path()});
      ASSERT_EQ(r.exitCode, 0) << form << ": " << r.err;
      const std::string f = form;
      const std::string expected = f == "--json"   ? "\"body\":\"" + c.body + "\""
                                   : f == "--body" ? "\t" + c.body + "\n"
                                   : f == "--po"   ? "msgid \"" + forTranslators(c.body) + "\""
                                                   : "\"" + forTranslators(c.body) + "\"";
      EXPECT_NE(r.out.find(expected), std::string::npos) << form << "\n" << r.out;
    }
  }
}

// -o FILE gets the whole output or is left as it was; every failure is exit 1
// with the file and the reason.
TEST(DumperOutputFile, WrittenWholeOrNotAtAll) {
  const testing::TempDir dir;
  TempArchive file(twoEntries());
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  // Every form goes to the file exactly as to standard output.
  const std::string target = dir.file("out");
  for (const char* form : {"--json", "--summary", "--po", "--csv", "--body"}) {
    const ProgramResult toFile = dump({form, "-o", target, file.path()});
    ASSERT_EQ(toFile.exitCode, 0) << form << ": " << toFile.err;
    EXPECT_EQ(toFile.out, "");
    const std::vector<uint8_t> bytes = testing::readFile(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), dump({form, file.path()}).out) << form;
  }
  const std::vector<uint8_t> before = testing::readFile(target);

  struct Case {
    const char* name;
    std::vector<std::string> command;
    std::string err;
  };
  const std::string missing = dir.file("no/such/folder.po");
  const std::vector<Case> cases = {
      {"a folder that does not exist",
       {WADTEXTS_BIN, "--po", "-o", missing, file.path()},
       "wadtexts: cannot write " + missing + ": No such file or directory\n"},
      {"a name that is a folder",
       {WADTEXTS_BIN, "--po", "-o", dir.path().string(), file.path()},
       "wadtexts: cannot write " + dir.path().string() + ": Is a directory\n"},
      // A file size limit stands in for a full disk: the write fails part way.
      {"the file cannot grow",
       {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", WADTEXTS_BIN, "--po",
        "-o", target, file.path()},
       "wadtexts: cannot write " + target + ": File too large\n"},
      {"a scan that fails",
       {WADTEXTS_BIN, "--po", "-o", target, dir.file("no-archive.wad")},
       "wadtexts: " + dir.file("no-archive.wad") +
           ": Can`t open WAD (No such file or directory)\nwadtexts: " + target +
           " not written: the scan did not complete\n"},
      {"standard output on a full disk",
       {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", WADTEXTS_BIN, "--csv", file.path()},
       "wadtexts: cannot write standard output: No space left on device\n"},
  };
  // The "file cannot grow" case needs more than 1 KiB of output.
  SubfilePlan many;
  for (int i = 0; i < 40; ++i) many.texts.push_back("\x01text number " + std::to_string(i));
  const Archive big = build::buildArchive({{1, true, {many}}});
  big.writeTo(file.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = runProgram(c.command);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(testing::readFile(target), before);
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
  }
}

// A second Ctrl+C ends the program at once, even while its output is blocked
// on a full pipe, and says so in one line; the shell sees it ended by SIGINT.
TEST(DumperInterrupt, SecondCtrlCEndsAtOnceWithOneLine) {
  SubfilePlan many;
  for (int i = 0; i < 20000; ++i) many.texts.push_back("\x01text number " + std::to_string(i));
  TempArchive file(build::buildArchive({{1, true, {many}}}));
  int out[2], err[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    execl(WADTEXTS_BIN, WADTEXTS_BIN, file.path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // Once output comes, the handler is in place; the pipe, no longer read,
  // then fills and the dumper waits on it.
  char first = 0;
  ASSERT_EQ(read(out[0], &first, 1), 1);
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGINT);
  }
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(out[0]);
  close(err[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(said, "\nwadtexts: interrupted again: stopped at once\n");
}

TEST(DumperVersion, PrintsTheProjectVersionAndCommitWithoutAnArchive) {
  const ProgramResult r = dump({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "wadtexts " + versionText() + "\n");
  EXPECT_EQ(r.out.rfind("wadtexts " WADTEXTS_PROJECT_VERSION, 0), 0u) << r.out;
}

// Every way of giving an option that GNU tools take; each case gives the same
// options as the plain form written after it.
TEST(DumperOptions, TakenAsEveryOtherToolTakesThem) {
  struct Case {
    std::vector<const char*> args, same;
  };
  const std::vector<Case> cases = {
      {{"--entry=2", "--subfile=1"}, {"--entry", "2", "--subfile", "1"}},
      {{"--entry", "2_1"}, {"--entry", "2", "--subfile", "1"}},
      {{"--entry=256_5"}, {"--entry", "256", "--subfile", "5"}},
      {{"--output=out.po", "--po"}, {"-o", "out.po", "--po"}},
      {{"-oout.po"}, {"-o", "out.po"}},
      {{"-qo", "out.po"}, {"--quiet", "-o", "out.po"}},
      {{"-q"}, {"--quiet"}},
      {{"--encoding=cp866", "--find=ключ"}, {"--encoding", "cp866", "--find", "ключ"}},
      {{"-h"}, {"--help"}},
      {{"-V"}, {"--version"}},
      {{"--decoded", "a.wad", "--json"}, {"--json", "--decoded", "a.wad"}},
      {{"--", "-o"}, {"./-o"}},
  };
  auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "wadtexts");
    args.push_back("a.wad");
    std::string error;
    const std::optional<cli::Options> o = cli::parseOptions(int(args.size()), args.data(), error);
    EXPECT_TRUE(o) << error;
    return o.value_or(cli::Options{});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const cli::Options a = parse(c.args), b = parse(c.same);
    EXPECT_EQ(a.entry, b.entry);
    EXPECT_EQ(a.subfile, b.subfile);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.quiet, b.quiet);
    EXPECT_EQ(a.help, b.help);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.encoding, b.encoding);
    EXPECT_EQ(a.find, b.find);
    EXPECT_EQ(a.form, b.form);
    EXPECT_EQ(a.archives.size(), b.archives.size());
    if (std::string(c.args.front()) == "--") {
      EXPECT_EQ(a.archives.front(), "-o");
    }
  }
  // Paths keep their bytes, UTF-8 or not.
  std::string error;
  const char* argv[] = {"wadtexts", "-o", "\xFF\xFEout", "\xC0.wad"};
  const std::optional<cli::Options> o = cli::parseOptions(4, argv, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->output, "\xFF\xFEout");
  EXPECT_EQ(o->archives, std::vector<std::string>{"\xC0.wad"});
}

// A number with anything after it, or a label that is not E_N, is a usage
// error that names the option.
TEST(DumperOptions, NumbersWithTrailingCharactersAreUsageErrors) {
  const std::vector<std::pair<std::vector<const char*>, const char*>> cases = {
      {{"--entry", "7x"}, "--entry takes an entry number 1..256"},
      {{"--entry", "7 "}, "--entry takes an entry number 1..256"},
      {{"--entry", "0x7"}, "--entry takes an entry number 1..256"},
      {{"--entry", "+7"}, "--entry takes an entry number 1..256"},
      {{"--entry=", "a.wad"}, "--entry takes an entry number 1..256"},
      {{"--entry", "1", "--subfile", "2a"}, "--subfile takes a subfile number 1..5"},
      {{"--entry", "1", "--subfile", "2.0"}, "--subfile takes a subfile number 1..5"},
      {{"--entry", "2_1x"}, "--entry 2_1x: the subfile after _ is a number 1..5"},
      {{"--entry", "2_"}, "--entry 2_: the subfile after _ is a number 1..5"},
      {{"--entry", "2_6"}, "--entry 2_6: the subfile after _ is a number 1..5"},
      {{"--entry", "_1"}, "--entry takes an entry number 1..256"},
      {{"--entry", "2_1", "--subfile", "1"}, "--subfile given twice: one subfile at a time"},
      {{"--json=yes"}, "--json takes no value"},
      {{"-x"}, "unknown option -x"},
      {{"--output"}, "--output needs a file name"},
      {{"--output="}, "-o needs a file name"},
      {{"--case-sensitive"}, "--case-sensitive needs --find"},
  };
  for (const auto& [args, expected] : cases) {
    std::vector<const char*> argv = {"wadtexts"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (std::string(args.back()) != "--output") argv.push_back("a.wad");
    std::string error;
    EXPECT_FALSE(cli::parseOptions(int(argv.size()), argv.data(), error))
        << ::testing::PrintToString(args);
    EXPECT_EQ(error, expected) << ::testing::PrintToString(args);
  }
}

TEST(DumperOptions, PathsThatLookLikeOptionsFollowDoubleDash) {
  std::string error;
  const char* argv[] = {"wadtexts", "--body", "--", "--json"};
  const auto o = cli::parseOptions(4, argv, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->form, exporting::Form::kBodyLines);
  EXPECT_EQ(o->archives, std::vector<std::string>{"--json"});
}

}  // namespace
}  // namespace wad

namespace wad {
namespace {

// Reads JSON Lines with Python's own parser and prints, per line, its type and
// the fields a case names ("row 2 empty-row", "no-text-table 1 2 ...").
std::string readJsonLines(const std::string& jsonLines) {
  const testing::TempDir dir;
  const std::string name = dir.file("out.json");
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) return "cannot write " + name;
  std::fwrite(jsonLines.data(), 1, jsonLines.size(), out);
  std::fclose(out);
  const ProgramResult read =
      runProgram({"/usr/bin/python3", "-c",
                  "import json, sys\n"
                  "for line in open(sys.argv[1], encoding='utf-8'):\n"
                  "    o = json.loads(line)\n"
                  "    t = o.pop('type')\n"
                  "    print(t, ' '.join('%s=%s' % kv for kv in o.items()))\n",
                  name});
  return read.exitCode == 0 ? read.out : "python3 failed: " + read.err;
}

// Entry 1 listed (subfile 2 without a text table), row 2 empty, entry 3 listed,
// row 5 too small for a subfile table, row 6 with a bad first word.
Archive explainedArchive() {
  Archive a = twoEntries();
  a.setDirectoryRow(5, 4096, 1000);
  // Row 6 starts 8 bytes into entry 1's table, where span 1 starts: not 2048.
  a.setDirectoryRow(6, int32_t(a.entries[0].offset + 8), 600000);
  return a;
}

TEST(DumperExplain, JsonLinesOfTheirOwnTypesBeforeTheOutcome) {
  const Archive a = explainedArchive();
  TempArchive file(a);
  const ProgramResult plain = dump({"--json", file.path()});
  const ProgramResult explained = dump({"--json", "--explain", file.path()});
  ASSERT_EQ(explained.exitCode, 0) << explained.err;
  // The lines without --explain come first, unchanged; the outcome stays last.
  std::vector<std::string> without = lines(plain.out), with = lines(explained.out);
  ASSERT_EQ(with.size(), without.size() + 254 + 1);
  EXPECT_TRUE(std::equal(without.begin(), without.end() - 1, with.begin()));
  EXPECT_EQ(with.back(), without.back());

  const std::string read = readJsonLines(explained.out);
  const int64_t table6 = a.entries[0].offset + 8;
  const int64_t chunk = a.entries[0].subfiles[1].offset + 48;
  for (const std::string& line : {
           std::string("row entry=2 check=empty-row reason=empty row (offset 0, size 0)\n"),
           std::string("row entry=5 check=too-small value=1000 limit=524288 reason=size 1000 is "
                       "too small for a subfile table (it must exceed 524288)\n"),
           "row entry=6 check=first-word-not-2048 position=" + std::to_string(table6) +
               " value=" + std::to_string(a.tableWord(0, 2)) +
               " reason=the table's first word, at " + std::to_string(table6) + ", is " +
               std::to_string(a.tableWord(0, 2)) + ", not 2048\n",
           "no-text-table entry=1 subfile=2 check=chunk-too-short chunk=leading chunkNumber=1 "
           "position=" +
               std::to_string(chunk) +
               " value=0 limit=4 reason=leading chunk 1 of 12, "
               "length word at " +
               std::to_string(chunk) + ": length 0 is below 4\n",
       })
    EXPECT_NE(read.find(line), std::string::npos) << line << "\nin:\n" << read.substr(0, 2000);
  EXPECT_EQ(read.find("row entry=1 "), std::string::npos);
  EXPECT_EQ(read.find("row entry=3 "), std::string::npos);
}

TEST(DumperExplain, PeoplesLinesAndTheSelection) {
  const Archive a = explainedArchive();
  TempArchive file(a);
  const int64_t chunk = a.entries[0].subfiles[1].offset + 48;
  const std::string noTable = "1_2 no text table: leading chunk 1 of 12, length word at " +
                              std::to_string(chunk) + ": length 0 is below 4\n";
  const ProgramResult all = dump({"--explain", file.path()});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_NE(all.out.find("row 2 not listed: empty row (offset 0, size 0)\n"), std::string::npos);
  EXPECT_NE(all.out.find("row 5 not listed: size 1000 is too small for a subfile table (it must "
                         "exceed 524288)\n"),
            std::string::npos);
  EXPECT_NE(all.out.find(noTable), std::string::npos);
  // A run of empty rows is one line; a lone one (rows 2 and 4) its own.
  EXPECT_NE(all.out.find("row 4 not listed: empty row (offset 0, size 0)\nrow 5 not listed: "),
            std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("\nrows 7-256: empty\n1_2 no text table: "), std::string::npos) << all.out;
  EXPECT_EQ(all.out.find("row 7 "), std::string::npos);
  EXPECT_EQ(all.out.find("row 256 "), std::string::npos);
  const ProgramResult seven = dump({"--explain", "--entry", "7", file.path()});
  EXPECT_EQ(seven.out, "row 7 not listed: empty row (offset 0, size 0)\n");
  // Without --explain, no reasons.
  const ProgramResult plain = dump({file.path()});
  EXPECT_EQ(plain.out.find("not listed"), std::string::npos);
  EXPECT_TRUE(all.out.starts_with(plain.out));
  // A selection keeps only its own rows and subfiles.
  const ProgramResult one = dump({"--summary", "--explain", "--entry", "5", file.path()});
  ASSERT_EQ(one.exitCode, 1) << one.err;  // entry 5 is not listed
  EXPECT_EQ(one.out,
            "total: 0 entries, 0 subfiles, 0 text tables, 0 texts\n"
            "row 5 not listed: size 1000 is too small for a subfile table (it must exceed "
            "524288)\n");
  const ProgramResult sub = dump({"--explain", "--entry", "1", "--subfile", "2", file.path()});
  EXPECT_TRUE(sub.out.ends_with(noTable)) << sub.out;
}

TEST(DumperSelection, AnEntryOrSubfileNotListedIsSaidWithItsReason) {
  TempArchive file(explainedArchive());
  // Asked for what is not there: exit status 1, and standard error says why.
  struct Case {
    std::vector<std::string> args;
    std::string err;  // after "wadtexts: PATH: "; empty when listed (exit status 0)
  };
  const std::vector<Case> cases = {
      {{"--entry", "2"}, "entry 2 is not listed: empty row (offset 0, size 0)\n"},
      {{"--entry", "5"},
       "entry 5 is not listed: size 1000 is too small for a subfile table (it must exceed "
       "524288)\n"},
      {{"--json", "--entry", "3", "--subfile", "1"},
       "subfile 1 of entry 3 is not listed: the entry has no subfiles (its subfile walk stops at "
       "the first empty span)\n"},
      {{"--entry", "1", "--subfile", "5"},
       "subfile 5 of entry 1 is not listed: the entry has 2 subfiles (its subfile walk stops at "
       "the first empty span)\n"},
      // Listed, without a text table: the output says so itself.
      {{"--entry", "1", "--subfile", "2"}, ""},
      {{"--entry", "1"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(file.path());
    const ProgramResult r = dump(args);
    EXPECT_EQ(r.exitCode, c.err.empty() ? 0 : 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "wadtexts: " + file.path() + ": " + c.err);
  }
}

TEST(DumperManyArchives, EachWholeInTheOrderGivenWithTheWorstStatus) {
  TempArchive first(twoEntries());
  Archive other = build::buildArchive({{7, false, {SubfilePlan{{"\x01Seven"}, {}, 0, {}}}}});
  TempArchive second(other);
  const std::string missing = "/nonexistent/b.wad";

  const ProgramResult one = dump({"--json", first.path()});
  const ProgramResult two = dump({"--json", second.path()});
  const ProgramResult both = dump({"--json", first.path(), second.path(), first.path()});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  const auto archiveLine = [](const std::string& path) {
    return R"({"type":"archive","path":")" + path + "\"}\n";
  };
  EXPECT_EQ(both.out, archiveLine(first.path()) + one.out + archiveLine(second.path()) + two.out +
                          archiveLine(first.path()) + one.out);
  EXPECT_NE(readJsonLines(both.out).find("archive path=" + second.path() + "\n"),
            std::string::npos);

  // A failure in the middle: its own outcome, the others whole, exit 1.
  const ProgramResult failed = dump({"--json", first.path(), missing, second.path()});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out,
            archiveLine(first.path()) + one.out + archiveLine(missing) +
                R"({"type":"outcome","outcome":"open-failed","message":"Can`t open WAD"})"
                "\n" +
                archiveLine(second.path()) + two.out);
  EXPECT_EQ(failed.err, "wadtexts: " + missing + ": Can`t open WAD (No such file or directory)\n");

  // People's lines: an "archive" line before each.
  const ProgramResult lines1 = dump({first.path()});
  const ProgramResult lines2 = dump({second.path()});
  const ProgramResult people = dump({first.path(), second.path()});
  EXPECT_EQ(people.out, "archive " + first.path() + "\n" + lines1.out + "archive " + second.path() +
                            "\n" + lines2.out);
}

TEST(DumperManyArchives, ManyMoreArchivesThanCoresStayInOrder) {
  // More archives than the workers' window, so that workers wait for the writer.
  std::vector<std::unique_ptr<TempArchive>> files;
  std::vector<std::string> args = {"--summary"};
  std::string expected;
  for (int i = 1; i <= 12; ++i) {
    files.push_back(std::make_unique<TempArchive>(build::buildArchive({{i, i % 2 == 0, {}}})));
    args.push_back(files.back()->path());
    expected +=
        "archive " + files.back()->path() + "\n" + dump({"--summary", files.back()->path()}).out;
  }
  const ProgramResult r = dump(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace wad
