// The translators' forms (PO, CSV) as the library writes them, a file written
// whole or not at all, and an output that knows when a write failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "code_page.h"
#include "csv_writer.h"
#include "memory_source.h"
#include "output.h"
#include "people_escape.h"
#include "po_writer.h"
#include "replacing_file.h"
#include "run_program.h"
#include "table_file.h"
#include "temp_files.h"
#include "text_notes.h"
#include "text_renderer.h"
#include "version.h"
#include "wad_scanner.h"

namespace wad {
namespace {

using build::SubfilePlan;
using exporting::Output;
using exporting::Selection;

text::CodePage codePage(const char* name = text::kDefaultCodePage) {
  std::string error;
  std::optional<text::CodePage> page = text::codePageNamed(name, error);
  if (!page) throw std::runtime_error(error);
  return *page;
}

struct Scanned {
  build::Archive archive;
  ScanResults results;
};

std::unique_ptr<Scanned> scan(const std::vector<build::EntryPlan>& entries) {
  auto s = std::make_unique<Scanned>();
  s->archive = build::buildArchive(entries);
  WadScanner scanner;
  const ScanReport report =
      scanner.scan(std::make_unique<testing::MemorySource>(s->archive.bytes), s->results);
  if (report.outcome != ScanOutcome::kComplete) throw std::runtime_error(report.message);
  return s;
}

// What `write` puts into an Output, as a string.
template <class Write>
std::string written(Write write) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  {
    Output out(memory);
    write(out);
  }
  std::fclose(memory);
  std::string result(text, size);
  std::free(text);
  return result;
}

// Entry 2, one subfile: a body with a quote and a line break, a text with no
// body (first byte 'H', 72), one whose body would start past its end, and a
// body that is one line break.
std::unique_ptr<Scanned> fourKinds() {
  return scan(
      {{2,
        true,
        {SubfilePlan{
            {"\x02x\"A\\\nb", "Hi, $", std::string("\x05\xC0\xC1", 3), "\x01\n"}, {}, 0, {}}}}});
}

// Texts for the table-driven forms: every byte, and random bytes of lengths
// around a vector's width.
std::vector<std::string> sampleTexts() {
  std::vector<std::string> texts = {""};
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  texts.push_back(all);
  std::mt19937 random(11);
  for (int length : {1, 7, 8, 9, 31, 32, 33, 1024}) {
    std::string text;
    for (int i = 0; i < length; ++i) text.push_back(char(random() & 0xFF));
    texts.push_back(text);
  }
  return texts;
}

Bytes bytesOf(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A character's form of up to 7 bytes, its length set by the character.
void appendLongForm(char32_t c, Bytes source, std::string& out) {
  if (c == text::CodePage::kUnmapped) return text::appendUnmapped(source, out);
  out.append(size_t(c % 8), char('a' + c % 26));
}
void appendQuotedAscii(std::string_view ascii, std::string& out) {
  for (char c : ascii) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}
void appendDoubledQuotes(std::string_view ascii, std::string& out) {
  for (char c : ascii) out += c == '"' ? std::string("\"\"") : std::string(1, c);
}

// A character table of one-byte and two-byte entries that random bytes often
// meet: two-byte entries after each byte from 80 to 9F (9F is also one alone),
// of one to six characters (some forms too long for a slot), control codes
// with parameters, a line break and an end token with one; with
// `threeBytes`, also an entry of three bytes.
text::CodePage characterTable(bool threeBytes) {
  std::string contents;
  char line[64];
  for (int b = 0x20; b < 0x7F; ++b) {
    std::snprintf(line, sizeof line, "%02X=%c\n", b, b == '[' || b == ']' || b == '\\' ? '_' : b);
    contents += line;
  }
  for (int lead = 0x80; lead <= 0x9F; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; trail += 1 + lead % 3) {
      std::snprintf(line, sizeof line, "%02X%02X=", lead, trail);
      contents += line;
      for (int k = 0; k <= (lead + trail) % 6; ++k) text::appendUtf8(0x4E00 + trail + k, contents);
      contents += '\n';
    }
  }
  contents +=
      "9F=\xE2\x80\xA6\n"
      "FE=\\n\n"
      "$F0=[color],%2X\n"
      "$F1=[at],%D,%B\n"
      "$F2=[pause]\n"
      "/FF=[end]\\n\n";
  if (threeBytes) contents += "414243=Long\n";
  text::TableFileResult read =
      text::parseTableFile(QByteArray::fromStdString(contents), "game.tbl");
  if (!read.table) throw std::runtime_error(read.error);
  return text::CodePage(std::make_shared<const text::CharacterTable>(std::move(*read.table)));
}

// The tables against the plain loops they stand for: a renderer against its
// character function called for each character the page decodes, and the
// quoted escaped forms against quoting a text's escaped form.
TEST(TextForms, TablesWriteWhatThePlainLoopsWrite) {
  std::vector<std::pair<std::string, text::CodePage>> pages;
  for (const char* name : {"windows-1251", "KOI8-R", "UTF-8", "Shift_JIS"})
    pages.emplace_back(name, codePage(name));
  pages.emplace_back("a table of two-byte entries", characterTable(false));
  pages.emplace_back("a table of three-byte entries", characterTable(true));
  // Pieces that end with the text or are cut by its end, and two-byte pieces
  // whose second byte starts another piece or a control code.
  std::vector<std::string> texts = sampleTexts();
  for (const char* cut :
       {"\x81\x40", "A\x81\x40", "\x81", "A\x81", "\x81\x40\x40", "A\xF1\x0C",
        "\xF1\x0C\x05\x81\xF0\x05", "\x9F\x9F\x40\x9F", "AB\xF0", "\x80\xF1\xF1\x41\x42\x43"})
    texts.push_back(cut);
  for (const auto& [name, page] : pages) {
    for (const exporting::AppendCharacter append : {appendLongForm, text::appendDecodedCharacter}) {
      const exporting::TextRenderer renderer(page, append);
      for (const std::string& text : texts) {
        std::string expected = "head";
        page.decode(bytesOf(text), [&](char32_t c, Bytes source) { append(c, source, expected); });
        std::string out = "head";
        renderer.append(bytesOf(text), out);
        EXPECT_EQ(out, expected) << name << ", a text of " << text.size() << " bytes";
      }
    }
  }
  for (const exporting::QuoteAscii quote : {appendQuotedAscii, appendDoubledQuotes}) {
    const ByteForms<3> forms = exporting::quotedEscapedForms(quote);
    for (const std::string& text : sampleTexts()) {
      std::string expected = "head";
      quote(escapedForm(bytesOf(text)), expected);
      std::string out = "head";
      forms.append(bytesOf(text), out);
      EXPECT_EQ(out, expected) << "a text of " << text.size() << " bytes";
    }
  }
}

TEST(PoWriter, EachMessageNamesItsPlaceRoomAndSource) {
  const auto s = fourKinds();
  const auto& layout = s->archive.entries[0].subfiles[0];
  const text::CodePage page = codePage();
  const std::string names[] = {"game data.wad"};
  const std::string po = written([&](Output& out) {
    exporting::PoWriter(names, page, out).write(s->results, names[0], Selection{});
  });
  auto at = [&](int i) { return std::to_string(layout.offset + layout.textOffsets[size_t(i)]); };
  auto ptrs = [&](int i) {
    return "#. pointer " + std::to_string(layout.pointerWords[size_t(i)]) + ", first pointer " +
           std::to_string(layout.secondPointerWords[size_t(i)]) + ", text " +
           std::to_string(layout.textOffsets[size_t(i)]) +
           " (from the start of subfile 1 of entry 2)\n";
  };
  const std::string version(projectVersion());
  EXPECT_EQ(
      po,
      "# Texts of game data.wad, found by wadtexts " + version +
          ".\n"
          "# Each message is one text: msgctxt entry_subfile:index, #: the archive and the text's\n"
          "# position in it, #, max-length: the bytes a translation may take.\n"
          "#, fuzzy\n"
          "msgid \"\"\n"
          "msgstr \"\"\n"
          "\"Project-Id-Version: game data.wad\\n\"\n"
          "\"Report-Msgid-Bugs-To: \\n\"\n"
          "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
          "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
          "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
          "\"Language: \\n\"\n"
          "\"MIME-Version: 1.0\\n\"\n"
          "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
          "\"Content-Transfer-Encoding: 8bit\\n\"\n"
          "\"X-Generator: wadtexts " +
          version +
          "\\n\"\n"
          "\"X-Wadtexts-Code-Page: windows-1251\\n\"\n"
          "\n" +
          ptrs(0) +
          "#. escaped: $02x\"A\\$0Ab\n"
          "#. 7 bytes; the body is bytes 2..6, 5 bytes\n"
          "#: game+data.wad:" +
          at(0) +
          "\n"
          "#, max-length:5\n"
          "msgctxt \"2_1:0\"\n"
          "msgid \"\"\n"
          "\"\\\"A\\\\\\n\"\n"
          "\"b\"\n"
          "msgstr \"\"\n"
          "\n" +
          ptrs(1) +
          "#. escaped: Hi, $24\n"
          "#. 5 bytes; no body (first byte 72): the text to translate is the escaped form\n"
          "#: game+data.wad:" +
          at(1) +
          "\n"
          "#, max-length:5\n"
          "msgctxt \"2_1:1\"\n"
          "msgid \"Hi, $24\"\n"
          "msgstr \"\"\n"
          "\n" +
          ptrs(2) +
          "#. escaped: $05$C0$C1\n"
          "#. 3 bytes; an empty body (it would start at byte 5): the text to translate is the "
          "escaped form\n"
          "#: game+data.wad:" +
          at(2) +
          "\n"
          "#, max-length:3\n"
          "msgctxt \"2_1:2\"\n"
          "msgid \"$05$C0$C1\"\n"
          "msgstr \"\"\n"
          "\n" +
          ptrs(3) +
          "#. escaped: $01$0A\n"
          "#. 2 bytes; the body is bytes 1..1, 1 byte\n"
          "#: game+data.wad:" +
          at(3) +
          "\n"
          "#, max-length:1\n"
          "msgctxt \"2_1:3\"\n"
          "msgid \"\"\n"
          "\"\\n\"\n"
          "msgstr \"\"\n");
}

TEST(CsvWriter, OneQuotedRowPerTextWithThePoFilesPlace) {
  const auto s = fourKinds();
  const auto& layout = s->archive.entries[0].subfiles[0];
  const text::CodePage page = codePage();
  const std::string names[] = {"a.wad"};
  const std::string csv = written([&](Output& out) {
    exporting::CsvWriter(names, page, out).write(s->results, names[0], Selection{});
  });
  auto at = [&](int i) { return std::to_string(layout.offset + layout.textOffsets[size_t(i)]); };
  auto notes = [&](int i) {
    return "pointer " + std::to_string(layout.pointerWords[size_t(i)]) + ", first pointer " +
           std::to_string(layout.secondPointerWords[size_t(i)]) + ", text " +
           std::to_string(layout.textOffsets[size_t(i)]) +
           " (from the start of subfile 1 of entry 2)\n";
  };
  EXPECT_EQ(csv,
            "\"location\",\"source\",\"target\",\"id\",\"fuzzy\",\"context\",\"translator_"
            "comments\",\"developer_comments\"\r\n"
            "\"a.wad:" +
                at(0) + "\",\"\"\"A\\\nb\",\"\",\"\",\"False\",\"2_1:0\",\"\",\"" + notes(0) +
                "escaped: $02x\"\"A\\$0Ab\n7 bytes; the body is bytes 2..6, 5 bytes\"\r\n"
                "\"a.wad:" +
                at(1) + "\",\"Hi, $24\",\"\",\"\",\"False\",\"2_1:1\",\"\",\"" + notes(1) +
                "escaped: Hi, $24\n5 bytes; no body (first byte 72): the text to translate is the "
                "escaped form\"\r\n"
                "\"a.wad:" +
                at(2) + "\",\"$05$C0$C1\",\"\",\"\",\"False\",\"2_1:2\",\"\",\"" + notes(2) +
                "escaped: $05$C0$C1\n3 bytes; an empty body (it would start at byte 5): the text "
                "to translate is the escaped form\"\r\n"
                "\"a.wad:" +
                at(3) + "\",\"\n\",\"\",\"\",\"False\",\"2_1:3\",\"\",\"" + notes(3) +
                "escaped: $01$0A\n2 bytes; the body is bytes 1..1, 1 byte\"\r\n");
}

// Every byte of a body that is not a printable character is "[$XX]" in PO
// and CSV, and so is a "[" that starts "[$XX]": such messages carry Weblate's
// placeholder flag, and the messages' sources read back as the planner
// computes them (sourceText).
TEST(TranslatorForms, BytesThatAreNoPrintableCharacterAreWrittenAsPlaceholders) {
  struct Case {
    std::string body;      // after a first byte 0x01, in code page 1251
    std::string source;    // the msgid and CSV source before their quoting
    std::string poString;  // the PO msgid line's string
    bool flagged;
  };
  const std::vector<Case> cases = {
      {"a\x04"
       "b\x05",
       "a[$04]b[$05]", "a[$04]b[$05]", true},  // gettext's separator
      {"tab\there\r", "tab\there[$0D]", "tab\\there[$0D]", true},
      {"\x1b[31mred\x7f\x98", "[$1B][31mred[$7F][$98]", "[$1B][31mred[$7F][$98]", true},
      {"[$41] [$4] [$", "[$5B]$41] [$4] [$", "[$5B]$41] [$4] [$", true},
      {"[$zz", "[$zz", "[$zz", false},
      {"plain \xCC\xE8\xF0", "plain Мир", "plain Мир", false},
  };
  const text::CodePage page = codePage();
  const std::string names[] = {"a.wad"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SubfilePlan plan;
    plan.texts = {"\x01" + c.body};
    const auto s = scan({{1, true, {plan}}});
    const std::string po = written([&](Output& out) {
      exporting::PoWriter(names, page, out).write(s->results, names[0], Selection{});
    });
    const std::string message = po.substr(po.find("\n#, max-length"));
    EXPECT_NE(message.find("msgid \"" + c.poString + "\"\n"), std::string::npos) << message;
    const std::string flags = message.substr(1, message.find('\n', 1) - 1);
    EXPECT_EQ(flags.ends_with(R"(, placeholders:r"\[\$[0-9A-F]{2}\]")"), c.flagged) << flags;
    const std::string csv = written([&](Output& out) {
      exporting::CsvWriter(names, page, out).write(s->results, names[0], Selection{});
    });
    EXPECT_NE(csv.find(",\"" + c.source + "\","), std::string::npos) << csv;
    for (const std::string* file : {&po, &csv})
      for (char control : {'\x04', '\x05', '\x1b', '\x7f', '\r'})
        if (file == &po || control != '\r') {
          EXPECT_EQ(file->find(control), std::string::npos);
        }
    EXPECT_EQ(exporting::sourceText(s->results.textTable(1, 1)->text(0), page), c.source);
  }
}

// Several archives in one file: one header, and contexts that name the
// archive, so that the same place in two archives stays two messages.
TEST(TranslatorForms, SeveralArchivesShareOneHeaderAndKeepTheirMessagesApart) {
  const auto first = scan({{1, true, {SubfilePlan{{"\x01same"}, {}, 0, {}}}}});
  const auto second = scan({{1, true, {SubfilePlan{{"\x01same"}, {}, 0, {}}}}});
  const text::CodePage page = codePage();
  const std::string names[] = {"one.wad", "two.wad"};
  const std::string po = written([&](Output& out) {
    exporting::PoWriter writer(names, page, out);
    writer.write(first->results, names[0], Selection{});
    writer.write(second->results, names[1], Selection{});
  });
  EXPECT_EQ(po.find("msgid \"\""), po.rfind("msgid \"\""));
  EXPECT_NE(po.find("\"Project-Id-Version: one.wad, two.wad\\n\""), std::string::npos) << po;
  EXPECT_NE(po.find("msgctxt \"one.wad:1_1:0\"\nmsgid \"same\""), std::string::npos) << po;
  EXPECT_NE(po.find("msgctxt \"two.wad:1_1:0\"\nmsgid \"same\""), std::string::npos) << po;

  const std::string csv = written([&](Output& out) {
    exporting::CsvWriter writer(names, page, out);
    writer.write(first->results, names[0], Selection{});
    writer.write(second->results, names[1], Selection{});
  });
  EXPECT_EQ(csv.find("\"location\""), csv.rfind("\"location\""));
  EXPECT_NE(csv.find("\"one.wad:1_1:0\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"two.wad:1_1:0\""), std::string::npos) << csv;

  // gettext's own check: no duplicate messages, one header.
  if (!std::filesystem::exists("/usr/bin/msgfmt")) GTEST_SKIP() << "msgfmt (gettext) is missing";
  const testing::TempDir dir;
  const std::string path = dir.file("two.pot");
  ASSERT_TRUE(testing::writeFile(path, std::vector<uint8_t>(po.begin(), po.end())));
  const testing::ProgramResult check =
      testing::runProgram({"/usr/bin/msgfmt", "--check", "-o", "/dev/null", path});
  EXPECT_EQ(check.exitCode, 0) << check.err;
}

TEST(TranslatorForms, ArchiveNamesStayPrintableOnTheirLine) {
  struct Case {
    const char* name;
    std::string given;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"plain", "data/GAME.WAD", "data/GAME.WAD"},
      {"UTF-8 letters", "игра.wad", "игра.wad"},
      {"line break and tab", "a\nb\tc.wad", "a$0Ab$09c.wad"},
      {"bytes that are not UTF-8", "\xC0\xE8.wad", "$C0$E8.wad"},
      {"a C1 control in UTF-8", "\xC2\x98x", "$C2$98x"},
      {"a cut sequence at the end", "a\xD0", "a$D0"},
      {"an overlong form", "\xE0\x80\xAF", "$E0$80$AF"},
  };
  for (const Case& c : cases) EXPECT_EQ(exporting::printableName(c.given), c.shown) << c.name;
}

// A reference is one word for gettext and translate-toolkit, which read it back
// with the spaces.
TEST(TranslatorForms, ReferencesHoldANameAsOneWord) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"data/GAME.WAD", "data/GAME.WAD"},
      {"game data.wad", "game+data.wad"},
      {"a+b 100%.wad", "a%2Bb+100%25.wad"},
      {"игра\u00A01\u3000.wad", "игра%C2%A01%E3%80%80.wad"},
  };
  for (const auto& [given, shown] : cases)
    EXPECT_EQ(exporting::referenceName(given), shown) << given;
}

// A window shows an export's progress as texts written out of the texts shown.
TEST(TranslatorForms, ProgressEndsAtTheNumberOfTextsShown) {
  const auto s = scan(
      {{1,
        true,
        {SubfilePlan{{"\x01one", "\x01two"}, {}, 0, {}}, SubfilePlan{{"\x01three"}, {}, 0, {}}}},
       {4, false, {SubfilePlan{{"\x01four", "\x01five", "\x01six"}, {}, 0, {}}}}});
  const text::CodePage page = codePage();
  const std::string names[] = {"a.wad"};
  struct Case {
    Selection selection;
    int64_t texts;
  };
  // A find: the texts whose second byte is "t" ("two", "three").
  const auto secondIsT = [](Bytes text) { return text.size() > 1 && text[1] == 't'; };
  const std::vector<Case> cases = {{{}, 6},
                                   {{1, {}}, 3},
                                   {{1, 2}, 1},
                                   {{4, 2}, 0},
                                   {{2, {}}, 0},
                                   {{{}, {}, secondIsT}, 2},
                                   {{4, {}, secondIsT}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(exporting::shownTextCount(s->results, c.selection), c.texts);
    int64_t last = -1;
    written([&](Output& out) {
      out.setOnFlush([&](int64_t texts) { last = texts; });
      exporting::CsvWriter(names, page, out).write(s->results, names[0], c.selection);
      out.finish();
    });
    EXPECT_EQ(last, c.texts);
  }
}

TEST(Output, RemembersTheReasonOfAFailedWrite) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full on this machine";
  {
    Output out(full);
    out.buffer() = std::string(3 << 20, 'x');
    EXPECT_FALSE(out.finish());
    EXPECT_EQ(out.error(), ENOSPC);
  }
  std::fclose(full);
}

TEST(ReplacingFile, TheNameShowsTheWholeFileOrTheOldOne) {
  const testing::TempDir dir;
  const std::string path = dir.file("out.po");
  ASSERT_TRUE(testing::writeFile(path, {'o', 'l', 'd'}));
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    return names;
  };
  {
    // Abandoned: the old file stays, the temporary one goes.
    exporting::ReplacingFile file(path);
    ASSERT_TRUE(file.isOpen()) << file.error();
    std::fputs("new", file.file());
    EXPECT_EQ(entries().size(), 2u);
  }
  EXPECT_EQ(testing::readFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(entries(), std::vector<std::string>{"out.po"});
  {
    exporting::ReplacingFile file(path);
    ASSERT_TRUE(file.isOpen()) << file.error();
    std::fputs("new", file.file());
    EXPECT_TRUE(file.commit()) << file.error();
  }
  EXPECT_EQ(testing::readFile(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(entries(), std::vector<std::string>{"out.po"});
}

TEST(ReplacingFile, FailuresNameTheFileAndTheReasonAndLeaveNothing) {
  const testing::TempDir dir;
  {
    const std::string path = dir.file("missing/out.po");
    exporting::ReplacingFile file(path);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.error(), "cannot write " + path + ": No such file or directory");
  }
  {
    // The name is a folder: it cannot be replaced, nor written into.
    std::filesystem::create_directory(dir.path() / "folder");
    const std::string path = dir.file("folder");
    exporting::ReplacingFile file(path);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.error(), "cannot write " + path + ": Is a directory");
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace wad
