// --explain in JSON, read back by a JSON parser: each check with exactly the
// numbers its sentence uses, a chunk named by its kind, and archive names that
// stay one JSON string whatever bytes they hold.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code_page.h"
#include "explain_writer.h"
#include "printer.h"
#include "scan_fixtures.h"

namespace wad {
namespace {

// Distinct numbers, so that a field written from the wrong member shows.
constexpr int8_t kSpan = 3;
constexpr int64_t kPosition = 1001, kValue = 1002, kLimit = 1003;
constexpr int8_t kChunkNumber = 2;

// What `write` puts into an Output.
template <class Write>
std::string written(Write write) {
  // open_memstream allocates the buffer and sets text and size when the stream is flushed or
  // closed, so neither is read before fclose.
  char* text = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  {
    // The inner block ends Output before the stream is closed, so nothing its destructor does can
    // meet a closed stream.
    exporting::Output out(memory);
    write(out);
  }
  std::fclose(memory);
  std::string result(text, size);
  std::free(text);
  return result;
}

// Text that is not valid JSON fails the test and prints the line; the object returned is then
// empty, so the checks that follow fail as well instead of crashing.
QJsonObject parsed(const std::string& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
  return document.object();
}

// The keys of an object, sorted.
std::string keysOf(const QJsonObject& object) {
  QStringList keys = object.keys();
  keys.sort();
  return keys.join(' ').toStdString();
}

// Joins in the same way as keysOf, so that a missing or extra key shows in one string comparison.
// The list is taken by value because sort works in place.
std::string sorted(QStringList keys) {
  keys.sort();
  return keys.join(' ').toStdString();
}

// The numbers a check's object carries, each with the value given to it.
void expectNumbers(const QJsonObject& object, const QStringList& numbers, const std::string& name) {
  const std::pair<const char*, int64_t> all[] = {{"span", kSpan},
                                                 {"position", kPosition},
                                                 {"value", kValue},
                                                 {"limit", kLimit},
                                                 {"chunkNumber", kChunkNumber}};
  // Numbers not in the list are passed over here; that they are absent is for the caller's
  // comparison of keys to show. A listed key that is missing reads as 0, which differs from each
  // constant, and so fails.
  for (const auto& [key, value] : all) {
    if (numbers.contains(key)) {
      EXPECT_EQ(object[key].toInteger(), value) << name << ": " << key;
    }
  }
}

struct RowCase {
  RowCheck check;
  const char* name;
  QStringList numbers;  // besides type, entry, check and reason
};

TEST(ExplainJson, EveryRowCheckHasExactlyTheNumbersOfItsSentence) {
  // Each row gives the check, its name in JSON and the keys expected beyond the four common ones.
  // too-small, with limit and value, must give the keys "check entry limit reason type value".
  const RowCase cases[] = {
      {RowCheck::kNotReached, "not-reached", {}},
      {RowCheck::kEmptyRow, "empty-row", {}},
      {RowCheck::kOffsetNotPositive, "offset-not-positive", {"value"}},
      {RowCheck::kTooSmall, "too-small", {"limit", "value"}},
      {RowCheck::kTableReadFailed, "table-past-end", {"position", "value"}},
      {RowCheck::kFirstWordNot2048, "first-word-not-2048", {"position", "value"}},
      {RowCheck::kFirstSpanTooSmall, "first-span-too-small", {"limit", "position", "value"}},
      {RowCheck::kSpansNotBackToBack,
       "spans-not-back-to-back",
       {"limit", "position", "span", "value"}},
      {RowCheck::kThirdSpanAtZero, "span-3-at-zero", {"position", "span"}},
      {RowCheck::kSpanPastEntryEnd, "span-past-entry-end", {"limit", "position", "span", "value"}},
  };
  for (const RowCase& c : cases) {
    ScanResults results;
    // The reason carries all four numbers whatever the check, so a writer that adds one the
    // sentence does not use shows as an extra key: an empty row must come out without the 3, 1001,
    // 1002 and 1003 it was given.
    const RowReason why{c.check, kSpan, kPosition, kValue, kLimit};
    results.setRowReason(7, why);
    const std::string out = written([&](exporting::Output& o) {
      exporting::writeReasonsJson(results, exporting::Selection{7}, o);
    });
    // This comes before the substr because size() - 1 would wrap for an empty string. Just the
    // last line break is cut, so a second line in the output would make the parse fail: one reason
    // is one line.
    ASSERT_TRUE(out.ends_with("\n")) << c.name;
    const QJsonObject object = parsed(out.substr(0, out.size() - 1));
    QStringList keys = c.numbers;
    keys << "check"
         << "entry"
         << "reason"
         << "type";
    EXPECT_EQ(keysOf(object), sorted(keys)) << c.name << ": " << out;
    EXPECT_EQ(object["type"].toString().toStdString(), "row") << c.name;
    EXPECT_EQ(object["entry"].toInt(), 7) << c.name;
    EXPECT_EQ(object["check"].toString().toStdString(), c.name);
    EXPECT_EQ(object["reason"].toString().toStdString(), describe(why)) << c.name;
    expectNumbers(object, c.numbers, c.name);
  }
}

struct SubfileCase {
  SubfileCheck check;
  ChunkKind chunk;
  const char* name;
  const char* chunkName;  // nullptr: no "chunk" field
  QStringList numbers;    // besides type, entry, subfile, check, chunk and reason
};

TEST(ExplainJson, EverySubfileCheckHasExactlyTheNumbersOfItsSentence) {
  const QStringList chunkNumbers = {"chunkNumber", "limit", "position", "value"};
  // not-searched carries a trailing chunk in its reason but expects no chunk field.
  // region-misaligned names its chunk yet gives the position alone, and no-records has no limit.
  const SubfileCase cases[] = {
      {SubfileCheck::kNotSearched, ChunkKind::kTrailing, "not-searched", nullptr, {}},
      {SubfileCheck::kChunkTooShort, ChunkKind::kLeading, "chunk-too-short", "leading",
       chunkNumbers},
      {SubfileCheck::kChunkTooShort, ChunkKind::kTrailing, "chunk-too-short", "trailing",
       chunkNumbers},
      {SubfileCheck::kChunkPastBound, ChunkKind::kTrailing, "chunk-past-bound", "trailing",
       chunkNumbers},
      {SubfileCheck::kRecordChunkTooShort, ChunkKind::kRecord, "record-chunk-too-short", "record",
       chunkNumbers},
      {SubfileCheck::kNoRecords,
       ChunkKind::kRecord,
       "no-records",
       "record",
       {"chunkNumber", "position", "value"}},
      {SubfileCheck::kRecordsPastLength, ChunkKind::kRecord, "records-past-length", "record",
       chunkNumbers},
      {SubfileCheck::kRegionMisaligned,
       ChunkKind::kRegion,
       "region-misaligned",
       "region",
       {"position"}},
  };
  for (const SubfileCase& c : cases) {
    ScanResults results;
    const std::vector<Subfile> two(2);
    results.acceptEntry(4, true, two);
    results.beginListingNext();
    results.setRowReason(4, RowReason{RowCheck::kListed});
    // Entry 4 is listed and its first subfile has a text table. Neither may write a line, or the
    // single-object parse below would fail. The reason under test goes to subfile 2, as subfiles
    // are numbered from 1.
    results.setNoTableReason(4, 1, {SubfileCheck::kTextTable});
    const SubfileReason why{c.check, c.chunk, kChunkNumber, 12, kPosition, kValue, kLimit};
    results.setNoTableReason(4, 2, why);
    const std::string out = written([&](exporting::Output& o) {
      exporting::writeReasonsJson(results, exporting::Selection{4}, o);
    });
    ASSERT_TRUE(out.ends_with("\n")) << c.name;
    const QJsonObject object = parsed(out.substr(0, out.size() - 1));
    QStringList keys = c.numbers;
    keys << "check"
         << "entry"
         << "reason"
         << "subfile"
         << "type";
    if (c.chunkName) keys << "chunk";
    EXPECT_EQ(keysOf(object), sorted(keys)) << c.name << ": " << out;
    EXPECT_EQ(object["type"].toString().toStdString(), "no-text-table") << c.name;
    EXPECT_EQ(object["entry"].toInt(), 4) << c.name;
    EXPECT_EQ(object["subfile"].toInt(), 2) << c.name;
    EXPECT_EQ(object["check"].toString().toStdString(), c.name);
    if (c.chunkName) {
      EXPECT_EQ(object["chunk"].toString().toStdString(), c.chunkName) << c.name;
    }
    EXPECT_EQ(object["reason"].toString().toStdString(), describe(why)) << c.name;
    expectNumbers(object, c.numbers, c.name);
  }
}

text::CodePage defaultPage() {
  std::string error;
  return *text::codePageNamed(text::kDefaultCodePage, error);
}

// All lines the JSON printer writes for `scan` of archive `names[index]`,
// with --explain.
std::vector<QJsonObject> explainedJson(const std::vector<std::string>& names, size_t index,
                                       const ScanResults& results, const ScanReport& report) {
  const text::CodePage page = defaultPage();
  const std::string out = written([&](exporting::Output& o) {
    const auto printer = exporting::makePrinter(exporting::Form::kJson, {names, true}, page, o);
    printer->beginArchive(index);
    printer->writeRows(results, {});
    printer->endArchive(results, {}, report);
  });
  std::vector<QJsonObject> lines;
  // Each line ends at its line break, which is left out. For "{}\n{}\n" the pairs of start and end
  // are 0, 2 and 3, 5; from 6 no break is found and the loop ends. Text after the last break would
  // be left out.
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(parsed(out.substr(start, end - start)));
  return lines;
}

// Through a real scan: a trailing chunk whose length word is below 4 is named
// as the trailing chunk it is, with its number among the trailing chunks.
TEST(ExplainJson, ATrailingChunkOfARealScanIsNamedTrailing) {
  struct Case {
    int32_t at;  // the length word, from the subfile's start (extended layout)
    const char* chunk;
    int number;
  };
  // The trailing words at 244 and 252 lie eight bytes apart and are numbered 1 and 2; the leading
  // chunk at 48 has a count of its own and does not shift them.
  for (const Case& c :
       {Case{48, "leading", 1}, Case{244, "trailing", 1}, Case{252, "trailing", 2}}) {
    testing::SubfileBytes sub(true);
    sub.put(sub.regionStart(), std::string(16, '\0'));
    sub.word(c.at, 2);
    const build::Archive archive = testing::archiveOf(true, {sub});
    ScanResults results;
    const ScanReport report =
        WadScanner().scan(std::make_unique<testing::MemorySource>(archive.bytes), results);
    // A subfile without a text table does not make the scan fail: the outcome is still complete,
    // and the reason is kept in the results.
    ASSERT_EQ(report.outcome, ScanOutcome::kComplete);
    const std::vector<QJsonObject> lines = explainedJson({"a.wad"}, 0, results, report);
    const auto found = std::find_if(lines.begin(), lines.end(), [](const QJsonObject& line) {
      return line["type"].toString() == "no-text-table";
    });
    ASSERT_NE(found, lines.end()) << c.at;
    EXPECT_EQ((*found)["chunk"].toString().toStdString(), c.chunk) << c.at;
    EXPECT_EQ((*found)["chunkNumber"].toInt(), c.number) << c.at;
    // The position counts from the start of the archive: the subfile's offset plus the word's
    // place in it, so a subfile at 5000 with the word at 244 gives 5244.
    EXPECT_EQ((*found)["position"].toInteger(), archive.entries.at(0).subfiles.at(0).offset + c.at);
    EXPECT_EQ(lines.back()["type"].toString().toStdString(), "outcome");
  }
}

// With several archives, each one's lines follow an archive line that names
// it. Control characters and bytes that are not UTF-8 are "$XX" (as the
// other forms show a name); quotes and backslashes read back as they are.
TEST(ExplainJson, ArchiveLinesHoldAnyPathAsOneJsonString) {
  // path holds the raw bytes and read what the parser gives back. In the last case C3 A9 is valid
  // UTF-8 and stays a letter, while FF becomes the three characters $FF.
  const struct {
    std::string path;
    std::string read;
  } cases[] = {
      {"games/\x01start\x1b[2J.wad", "games/$01start$1B[2J.wad"},
      {std::string("tab\there\nnew\x7f.wad"), "tab$09here$0Anew$7F.wad"},
      {"say \"hi\" \\ there.wad", "say \"hi\" \\ there.wad"},
      {"caf\xC3\xA9 \xFF.wad", "caf\xC3\xA9 $FF.wad"},
  };
  for (const auto& c : cases) {
    // Two names bring out the archive line, and the tested one is second, so a printer that named
    // the first in its place would fail.
    const std::vector<std::string> names = {"first.wad", c.path};
    const std::vector<QJsonObject> lines = explainedJson(names, 1, ScanResults{}, ScanReport{});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(keysOf(lines[0]), "path type");
    EXPECT_EQ(lines[0]["type"].toString().toStdString(), "archive");
    EXPECT_EQ(lines[0]["path"].toString().toStdString(), c.read);
  }
}

}  // namespace
}  // namespace wad
