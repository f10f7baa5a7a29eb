// Translations put back: where each text goes (in place, moved to free room,
// at the end of a grown subfile), what is refused, and the check that scans
// the new archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive_diff.h"
#include "bytes_source.h"
#include "character_table.h"
#include "code_page.h"
#include "patch_plan.h"
#include "patched_archive.h"
#include "scan_fixtures.h"
#include "temp_files.h"
#include "text_notes.h"
#include "text_states.h"
#include "translation_bytes.h"
#include "wad_scanner.h"

namespace wad::patch {
namespace {

using build::SubfilePlan;
using exporting::TranslationFile;

const text::CodePage& cp1251() {
  static const text::CodePage page = [] {
    std::string error;
    return *text::codePageNamed("windows-1251", error);
  }();
  return page;
}

struct Scanned {
  std::vector<uint8_t> bytes;
  ScanResults results;
};

Scanned scanned(std::vector<uint8_t> bytes) {
  Scanned s{std::move(bytes), {}};
  EXPECT_EQ(testing::scanBytes(s.bytes, s.results).outcome, ScanOutcome::kComplete);
  return s;
}

SubfilePlan withTexts(std::vector<std::string> texts) {
  SubfilePlan plan;
  plan.texts = std::move(texts);
  return plan;
}

Bytes view(const std::vector<uint8_t>& v) { return Bytes(v.data(), v.size()); }

// A translation file giving `translations` ("E_S:I" -> text) for the texts of
// `s`, each with the source our template gives it.
TranslationFile translationOf(const Scanned& s,
                              const std::vector<std::pair<std::string, std::string>>& translations,
                              bool fuzzy = false) {
  TranslationFile file;
  for (const auto& [context, translation] : translations) {
    const int entry = std::stoi(context);
    const int subfile = std::stoi(context.substr(context.find('_') + 1));
    const size_t index = std::stoul(context.substr(context.find(':') + 1));
    const SharedTextTable table = s.results.textTable(entry, subfile);
    const std::string source =
        index < table->size() ? exporting::sourceText(table->text(index), cp1251()) : "?";
    file.add(context, source, translation, fuzzy, 1);
  }
  return file;
}

struct Applied {
  PlanOutcome outcome;
  std::vector<uint8_t> patched;
  ScanResults after;
  CheckOutcome check;
};

Applied apply(const Scanned& s, const TranslationFile& file, bool grow = false) {
  Applied a;
  a.outcome = makePlan(s.results, view(s.bytes), file, cp1251(), {"game.wad", false, grow});
  if (!a.outcome.plan) return a;
  a.patched = patchedArchive(view(s.bytes), s.results, *a.outcome.plan);
  a.check = checkPatched(view(s.bytes), s.results, *a.outcome.plan, view(a.patched));
  EXPECT_EQ(testing::scanBytes(a.patched, a.after).outcome, ScanOutcome::kComplete);
  return a;
}

std::string errorsOf(const std::vector<std::string>& errors) {
  std::string out;
  for (const std::string& e : errors) out += e + "\n";
  return out;
}

// --- Translations' characters --------------------------------------------------

// The quick decoding of a translation gives what the general decoder gives,
// on well-formed UTF-8 and on what is not.
TEST(TranslationCharacters, AsTheGeneralDecoderGivesThem) {
  const std::vector<std::string> cases = {"",
                                          "plain ASCII",
                                          "\u041d\u043e\u0432\u0430\u044f",
                                          "\u4e2d\u6587 and \U0001F600",
                                          "\xEF\xBB\xBF"
                                          "a byte order mark first",
                                          "one \xEF\xBB\xBF in the middle",
                                          "cut \xD0",
                                          "stray \x80 byte",
                                          "overlong \xC0\xAF",
                                          "surrogate \xED\xA0\x80",
                                          "past U+10FFFF \xF4\x90\x80\x80",
                                          "[$1B] and $24"};
  for (const std::string& c : cases)
    EXPECT_EQ(translationCharacters(c), text::charactersOfUtf8(c)) << c;
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 12, '\0');
    for (char& b : bytes) b = char(random() % 256);
    EXPECT_EQ(translationCharacters(bytes), text::charactersOfUtf8(bytes)) << round;
  }
}

// A body's translation spelled a byte a character straight from its UTF-8
// gives what the general way gives (the characters decoded, then encoded),
// and the same reason when it cannot: plain, placeholders, a "[" that starts
// none, characters of three bytes, U+0000, what the page lacks, what is not
// UTF-8; on a single-byte page and on another.
TEST(TranslationBytes, AsTheGeneralWaySpellsThem) {
  const std::vector<std::string> translations = {
      "\u041d\u043e\u0432\u0430\u044f game", "[$04] \u041f\u0440[$0a]\u0438[$FF]",
      "[$ZZ] [$4 [ ]", "x[$00]y", "tail [$", "\u20ac euro", std::string("nul \0 inside", 12),
      "\u4e2d lacking", "cut \xD0", "\xD0\x9F stray \x80", "\xEF\xBB\xBF" "a byte order mark"};
  const std::vector<uint8_t> old = {0x01, 'H', 'e', 'l', 'l', 'o'};  // a first byte, then the body
  ASSERT_EQ(exporting::sourceFormOf(view(old)), exporting::SourceForm::kBody);
  std::string error;
  for (const char* name : {"windows-1251", "KOI8-R", "shift_jis"}) {
    const std::optional<text::CodePage> page = text::codePageNamed(name, error);
    ASSERT_TRUE(page) << error;
    for (const std::string& t : translations) {
      std::string bytes, reason;
      const bool made = translationBytes(view(old), t, *page, bytes, reason);
      std::string expected(old.begin(),
                           old.begin() + ptrdiff_t(old.size() - bodyForm(view(old)).size()));
      text::EncodeError encodeError;
      const bool spelled = page->appendEncoded(text::charactersOfUtf8(t), expected, encodeError);
      if (!spelled) {
        EXPECT_FALSE(made) << name << " " << t;
        EXPECT_EQ(reason, encodeError.message()) << name << " " << t;
      } else if (made) {
        EXPECT_EQ(bytes, expected) << name << " " << t;
      } else {
        EXPECT_NE(expected.find('\0'), std::string::npos) << name << " " << t << ": " << reason;
      }
    }
  }
}

// --- Placement ---------------------------------------------------------------

struct PlacementCase {
  const char* name;
  std::vector<std::string> texts;  // of subfile 1 of entry 1
  std::vector<std::pair<std::string, std::string>> translations;
  std::vector<Placement> placements;  // per planned text, in order
  int32_t grownBy = 0;                // subfile 1's growth
  // Applied after the archive is built: redirect text `from`'s first (or
  // second) pointer word to text `to`'s, plus `plus` bytes.
  enum class Share { kNone, kFirstPointer, kSecondPointer, kTail } share = Share::kNone;
  // The texts first in the region, then the second pointers, then the first.
  bool textsFirst = false;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PatchPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PatchPlacement, PlacesEachTextAndTheNewArchiveReadsBackAsPlanned) {
  const PlacementCase& c = GetParam();
  SubfilePlan subfile = withTexts(c.texts);
  if (c.textsFirst) {
    subfile.textsAt = 0;
    subfile.secondPointersAt = 0;
    for (const std::string& t : c.texts) subfile.secondPointersAt += int32_t(t.size() + 4) / 4 * 4;
    subfile.pointersAt = subfile.secondPointersAt + 4 * int32_t(c.texts.size());
  }
  build::Archive archive = build::buildArchive({{1, true, {subfile}}});
  const build::SubfileLayout& l = archive.entries[0].subfiles[0];
  using Share = PlacementCase::Share;
  if (c.share == Share::kFirstPointer)  // text 1 reached through text 0's second pointer
    archive.setSubfileWord(0, 0, l.pointerWords[1], l.secondPointerWords[0]);
  if (c.share == Share::kSecondPointer)  // a second pointer of its own to text 0
    archive.setSubfileWord(0, 0, l.secondPointerWords[1], l.textOffsets[0]);
  if (c.share == Share::kTail)  // text 1 is text 0 from its fifth byte
    archive.setSubfileWord(0, 0, l.secondPointerWords[1], l.textOffsets[0] + 4);
  const Scanned s = scanned(archive.bytes);
  const Applied a = apply(s, translationOf(s, c.translations), c.grownBy > 0);
  ASSERT_TRUE(a.outcome.plan) << errorsOf(a.outcome.errors);
  const Plan& plan = *a.outcome.plan;
  ASSERT_EQ(plan.texts.size(), c.placements.size());
  for (size_t i = 0; i < plan.texts.size(); ++i)
    EXPECT_EQ(plan.texts[i].placement, c.placements[i]) << i;
  EXPECT_EQ(plan.growth.empty() ? 0 : plan.growth[0].bytes, c.grownBy);
  EXPECT_TRUE(a.check.errors.empty()) << errorsOf(a.check.errors);
  // Every text reads as translated, or as it was.
  const SharedTextTable before = s.results.textTable(1, 1), after = a.after.textTable(1, 1);
  ASSERT_EQ(after->size(), before->size());
  for (size_t i = 0; i < before->size(); ++i) {
    std::string expected = testing::textAt(*before, i);
    for (const PlannedText& t : plan.texts)
      for (size_t r : t.records)
        if (r == i) expected = t.bytes;
    EXPECT_EQ(testing::textAt(*after, i), expected) << i;
  }
}

using P = Placement;
using Share = PlacementCase::Share;
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchPlacement,
    ::testing::Values(
        // "\x01Hello" takes 6 bytes and its 0: 7.
        PlacementCase{"exact_fit", {"\x01Hello", "\x01other"}, {{"1_1:0", "Hallo"}}, {P::kInPlace}},
        PlacementCase{"shorter_fills_with_zeros", {"\x01Hello"}, {{"1_1:0", "Hi"}}, {P::kInPlace}},
        PlacementCase{"one_byte_over_grows",
                      {"\x01Hello", "\x01other"},
                      {{"1_1:0", "Hallo!"}},
                      {P::kGrown},
                      8},
        PlacementCase{"prefix_before_the_body_is_kept",
                      {"\x03\x01\x02Hey"},
                      {{"1_1:0", "Да!"}},
                      {P::kInPlace}},
        PlacementCase{
            "escaped_form_whole_text", {"Hi there"}, {{"1_1:0", "Yo$24$01x"}}, {P::kInPlace}},
        // Text 0 grows; text 1 then fits in the room text 0 left.
        PlacementCase{"free_room_reused",
                      {"\x01" + std::string(20, 'a'),
                       "\x01"
                       "b"},
                      {{"1_1:0", std::string(30, 'c')}, {"1_1:1", "dddddddd"}},
                      {P::kGrown, P::kMoved},
                      32},
        PlacementCase{"first_pointers_share_a_second_same_translation",
                      {"\x01Hello", "\x01Hello"},
                      {{"1_1:0", "Hallo"}, {"1_1:1", "Hallo"}},
                      {P::kInPlace},
                      0,
                      Share::kFirstPointer},
        PlacementCase{"first_pointers_share_a_second_one_untranslated_follows",
                      {"\x01Hello", "\x01Hello"},
                      {{"1_1:1", "Hallo"}},
                      {P::kInPlace},
                      0,
                      Share::kFirstPointer},
        // The room is reached through two second pointers: the translated
        // one moves, the other keeps its bytes. The bytes text 1 had are
        // reached by nothing, but were never a text's room that moved away:
        // they are not free room.
        PlacementCase{"two_second_pointers_to_one_text",
                      {"\x01Hello",
                       "\x01"
                       "abcdefghijk"},
                      {{"1_1:1", "Hallo"}},
                      {P::kGrown},
                      8,
                      Share::kSecondPointer},
        // The same with the text before its second pointers: the word the
        // moved text's second pointer is lies in no text's room.
        PlacementCase{"two_second_pointers_after_the_text",
                      {"\x01Hello",
                       "\x01"
                       "abcdefghijk"},
                      {{"1_1:1", "Hallo"}},
                      {P::kGrown},
                      8,
                      Share::kSecondPointer,
                      true},
        PlacementCase{"room_shared_with_a_tail",
                      {"\x01Hello world", "\x01unreached room"},
                      {{"1_1:0", "Hallo"}},
                      {P::kGrown},
                      8,
                      Share::kTail},
        // A translation that gives the bytes the text has, Cyrillic
        // included, writes nothing: the room it shares is no reason to move.
        PlacementCase{"same_bytes_in_a_shared_room_stay",
                      {"\x01\xCF\xF0\xE8\xE2\xE5\xF2 world", "\x01unreached room"},
                      {{"1_1:0", "Привет world"}},
                      {P::kInPlace},
                      0,
                      Share::kTail}),
    [](const auto& info) { return std::string(info.param.name); });

// A translation that is its text's msgid writes nothing, also where the code
// page has two spellings of a character (Shift_JIS's NEC and IBM rows: ED 40
// and FA 5C are both U+7E8A, which is spelled FA 5C).
TEST(PatchUnchanged, ATranslationThatIsItsSourceKeepsTheTextsBytes) {
  std::string error;
  const std::optional<text::CodePage> sjis = text::codePageNamed("Shift_JIS", error);
  ASSERT_TRUE(sjis) << error;
  const Scanned s = scanned(
      build::buildArchive({{1, true, {withTexts({"\x01\xED\x40 kanji", "\x01other"})}}}).bytes);
  const std::string source = exporting::sourceText(s.results.textTable(1, 1)->text(0), *sjis);
  TranslationFile file;
  file.add("1_1:0", source, source, false, 1);
  const PlanOutcome planned =
      makePlan(s.results, view(s.bytes), file, *sjis, {"game.wad", false, false});
  ASSERT_TRUE(planned.plan) << errorsOf(planned.errors);
  ASSERT_EQ(planned.plan->texts.size(), 1u);
  EXPECT_TRUE(planned.plan->texts[0].unchanged);
  EXPECT_TRUE(patchedArchive(view(s.bytes), s.results, *planned.plan) == s.bytes);
}

TEST(PatchSharing, DifferentTranslationsOfOneSecondPointerAreRefusedNamingEach) {
  build::Archive archive = build::buildArchive({{1, true, {withTexts({"\x01Hi", "\x01Hi"})}}});
  const build::SubfileLayout& l = archive.entries[0].subfiles[0];
  archive.setSubfileWord(0, 0, l.pointerWords[1], l.secondPointerWords[0]);
  const Scanned s = scanned(archive.bytes);
  const Applied a = apply(s, translationOf(s, {{"1_1:0", "Da"}, {"1_1:1", "Net"}}));
  ASSERT_FALSE(a.outcome.plan);
  const std::string errors = errorsOf(a.outcome.errors);
  EXPECT_NE(errors.find("1_1:0: \"Da\""), std::string::npos) << errors;
  EXPECT_NE(errors.find("1_1:1: \"Net\""), std::string::npos) << errors;
}

// --- Growth of each subfile, and of the entry at the archive's end ------------------

struct GrowthCase {
  const char* name;
  int entry, subfile;
  uint32_t firstSize = 0;  // subfile 1 of entry 1 padded with zeros to this size
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class PatchGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(PatchGrowth, GrowsOneSubfileAndEveryOtherTextStays) {
  const auto [name, entry, subfile, firstSize] = GetParam();
  std::vector<build::EntryPlan> entries = {
      {1,
       true,
       {withTexts({"\x01one", "\x01two"}), withTexts({"\x01three"}),
        withTexts({"\x01"
                   "four",
                   "\x01"
                   "five"})}},
      {2, false, {withTexts({"\x01six"})}}};
  entries[0].subfiles[0].minSize = firstSize;
  const Scanned s = scanned(build::buildArchive(entries).bytes);
  const std::string context = std::to_string(entry) + "_" + std::to_string(subfile) + ":0";
  const std::string longer = "a translation longer than any room";
  const Applied a = apply(s, translationOf(s, {{context, longer}}), true);
  ASSERT_TRUE(a.outcome.plan) << errorsOf(a.outcome.errors);
  const Plan& plan = *a.outcome.plan;
  ASSERT_EQ(plan.moves.size(), 1u);
  EXPECT_EQ(plan.moves[0].entry, entry);
  // Entry 2 ends the archive and grows where it is; entry 1 goes to the end.
  EXPECT_EQ(plan.moves[0].newOffset == plan.moves[0].oldOffset, entry == 2);
  EXPECT_TRUE(a.check.errors.empty()) << errorsOf(a.check.errors);
  for (const int e : {1, 2}) {
    for (int n = 1; n <= s.results.subfileCount(e); ++n) {
      const SharedTextTable before = s.results.textTable(e, n), after = a.after.textTable(e, n);
      ASSERT_EQ(after->size(), before->size()) << e << "_" << n;
      for (size_t i = 0; i < before->size(); ++i) {
        const bool translated = e == entry && n == subfile && i == 0;
        EXPECT_EQ(testing::textAt(*after, i),
                  translated ? "\x01" + longer : testing::textAt(*before, i));
      }
      const int32_t grown = e == entry && n == subfile ? plan.growth[0].bytes : 0;
      EXPECT_EQ(a.after.subfile(e, n).size, s.results.subfile(e, n).size + grown);
    }
  }
  // Made a piece at a time, the old bytes read from memory or through the
  // file, the new archive is the one made whole.
  const BytesSource file(view(s.bytes));
  for (const ArchiveSource* from :
       {static_cast<const ArchiveSource*>(nullptr), static_cast<const ArchiveSource*>(&file)}) {
    const PatchedArchive pieces(view(s.bytes), s.results, plan, from);
    for (const size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
      std::vector<uint8_t> made(a.patched.size());
      for (size_t at = 0; at < made.size(); at += piece)
        ASSERT_TRUE(pieces.read(int64_t(at), std::min(piece, made.size() - at), made.data() + at));
      EXPECT_EQ(made, a.patched) << "pieces of " << piece << (from ? ", through the file" : "");
    }
  }
  // Written into a file, the old bytes from memory or from the archive's own
  // file (whose long unchanged runs the system copies), it is that archive too.
  const testing::TempDir dir;
  ASSERT_TRUE(testing::writeFile(dir.file("old.wad"), s.bytes));
  const std::unique_ptr<ArchiveSource> old = openArchiveSource(dir.file("old.wad"));
  ASSERT_TRUE(old);
  for (const ArchiveSource* from :
       {static_cast<const ArchiveSource*>(nullptr), static_cast<const ArchiveSource*>(old.get())}) {
    for (const bool ownFile : {false, true}) {
      const PatchedArchive pieces(view(s.bytes), s.results, plan, from);
      const std::string path = dir.file("new.wad");
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(writeArchive(pieces, fd, ownFile, {}), Written::kWhole);
      ::close(fd);
      EXPECT_EQ(testing::readFile(path), a.patched) << (from ? "through the file" : "from memory")
                                                    << (ownFile ? ", into a file of its own" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchGrowth,
                         ::testing::Values(GrowthCase{"first_subfile", 1, 1},
                                           GrowthCase{"middle_subfile", 1, 2},
                                           GrowthCase{"last_subfile", 1, 3},
                                           // The spans after it stay on words.
                                           GrowthCase{"subfile_of_a_size_off_words", 1, 1, 302},
                                           GrowthCase{"entry_at_the_end", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new archive past 2 GiB, where the directory's offsets end, is refused only
// when an entry is written again there. Each archive read ends in a hole of a
// sparse file, mapped, so no memory or disk holds it: just under 2 GiB, where
// entry 1, grown, would go after it; and past 2 GiB, where a translation in
// place moves nothing.
struct GrowthLimitCase {
  const char* name;
  int64_t size;  // of the archive
  const char* translation;
  bool refused;
};

void PrintTo(const GrowthLimitCase& c, std::ostream* os) { *os << c.name; }

class PatchGrowthLimit : public ::testing::TestWithParam<GrowthLimitCase> {};

TEST_P(PatchGrowthLimit, ANewArchivePastTwoGibIsRefusedOnlyWhenAnEntryMovesThere) {
  const GrowthLimitCase& c = GetParam();
  const std::vector<uint8_t> built = build::buildArchive({{1, true, {withTexts({"\x01one"})}},
                                                          {2, false, {withTexts({"\x01six"})}}})
                                         .bytes;
  const testing::TempDir dir;
  const std::string path = dir.file("sparse.wad");
  ASSERT_TRUE(testing::writeFile(path, built));
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const off_t size = off_t(c.size);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  const Bytes bytes(static_cast<const uint8_t*>(mapped), size_t(size));
  ScanResults results;
  ASSERT_EQ(WadScanner().scan(std::make_unique<BytesSource>(bytes), results).outcome,
            ScanOutcome::kComplete);
  Scanned small = scanned(built);  // the same texts, for the file's sources
  const PlanOutcome outcome =
      makePlan(results, bytes, translationOf(small, {{"1_1:0", c.translation}}), cp1251(),
               {"sparse.wad", false, true});
  ::munmap(mapped, size_t(size));
  if (c.refused) {
    EXPECT_FALSE(outcome.plan);
    EXPECT_NE(errorsOf(outcome.errors).find("past the 2 GiB where the directory's offsets end"),
              std::string::npos)
        << errorsOf(outcome.errors);
    return;
  }
  ASSERT_TRUE(outcome.plan) << errorsOf(outcome.errors);
  ASSERT_EQ(outcome.plan->texts.size(), 1u);
  EXPECT_EQ(outcome.plan->texts[0].placement, Placement::kInPlace);
  EXPECT_TRUE(outcome.plan->moves.empty());
  EXPECT_EQ(outcome.plan->newSize, c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchGrowthLimit,
    ::testing::Values(GrowthLimitCase{"grown_past_two_gib", int64_t(INT32_MAX) - 64,
                                      "a translation longer than any room", true},
                      GrowthLimitCase{"in_place_in_an_archive_past_two_gib",
                                      int64_t(INT32_MAX) + 4097, "uno", false}),
    [](const auto& info) { return std::string(info.param.name); });

// One text named by two contexts ("1_1:0" and "game.wad:1_1:0"): two
// translations that would both apply are refused, by the plan and in the
// window's states alike; one that would not apply leaves the other to apply.
struct NamedTwiceCase {
  const char* name;
  std::string first, second;  // translations, in file order; "" untranslated
  bool fuzzySecond;
  const char* applied;  // nullptr: refused
};

void PrintTo(const NamedTwiceCase& c, std::ostream* os) { *os << c.name; }

class PatchNamedTwice : public ::testing::TestWithParam<NamedTwiceCase> {};

TEST_P(PatchNamedTwice, TwoTranslationsOfOneTextAreRefusedOneAppliesAlone) {
  const NamedTwiceCase& c = GetParam();
  const Scanned s = scanned(build::buildArchive({{1, true, {withTexts({"\x01Hello"})}}}).bytes);
  TranslationFile file = translationOf(s, {{"1_1:0", c.first}});
  file.add("game.wad:1_1:0", "Hello", c.second, c.fuzzySecond, 9);
  const PlanOptions options{"game.wad", false, false};
  const PlanOutcome planned = makePlan(s.results, view(s.bytes), file, cp1251(), options);
  const TranslationStates states =
      translationStates(s.results, view(s.bytes), file, cp1251(), options);
  const TextState state = states.find(1, 1)->states[0];
  if (!c.applied) {
    ASSERT_FALSE(planned.plan);
    EXPECT_EQ(errorsOf(planned.errors),
              "context \"game.wad:1_1:0\" (line 9): names the text that context \"1_1:0\" "
              "(line 1) names; both are translated\n");
    EXPECT_EQ(state, TextState::kConflict);
    EXPECT_EQ(states.find(1, 1)->notes.at(0).reason,
              "context \"game.wad:1_1:0\" (line 9) names it too; both are translated");
    return;
  }
  ASSERT_TRUE(planned.plan) << errorsOf(planned.errors);
  ASSERT_EQ(planned.plan->texts.size(), 1u);
  EXPECT_EQ(std::string(planned.plan->texts[0].bytes), std::string("\x01") + c.applied);
  EXPECT_EQ(state, TextState::kInPlace);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchNamedTwice,
    ::testing::Values(NamedTwiceCase{"both_translated_alike", "Hallo", "Hallo", false, nullptr},
                      NamedTwiceCase{"both_translated_apart", "Hallo", "Hola", false, nullptr},
                      NamedTwiceCase{"second_untranslated", "Hallo", "", false, "Hallo"},
                      NamedTwiceCase{"first_untranslated", "", "Hola", false, "Hola"},
                      NamedTwiceCase{"second_fuzzy", "Hallo", "Hola", true, "Hallo"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Refusals ------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::string translation;
  std::string reason;  // part of the error
  bool grow = false;
  bool stale = false;  // the file's source differs from the archive's
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PatchRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PatchRefusal, NamesTheContextAndTheReason) {
  const RefusalCase& c = GetParam();
  const Scanned s =
      scanned(build::buildArchive({{1, true, {withTexts({"\x01Hello", "Hi there"})}}}).bytes);
  const std::string context = c.name == std::string("malformed_escape") ? "1_1:1" : "1_1:0";
  TranslationFile file = translationOf(s, {{context, c.translation}});
  if (c.stale) file.messages[0].source = "Hullo";
  const Applied a = apply(s, file, c.grow);
  ASSERT_FALSE(a.outcome.plan);
  const std::string errors = errorsOf(a.outcome.errors);
  EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchRefusal,
    ::testing::Values(
        RefusalCase{"unencodable", "ab\u4E2D",
                    "has no character \"\u4E2D\" (U+4E2D) at character 3"},
        RefusalCase{"zero_byte", std::string("a[$00]b"), "a 0 byte at byte 2"},
        RefusalCase{"too_long", std::string(1024, 'x'), "1025 bytes, longer than the 1024"},
        RefusalCase{"malformed_escape", "Hi$2", "\"$\" at character 3 that starts no escape"},
        RefusalCase{"does_not_fit", "Hello, world", "needs 16 more bytes (--grow lets it grow)"},
        RefusalCase{"stale", "x", "the file's text is \"Hullo\", the archive's is \"Hello\"", false,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// A subfile a text of which the scan reads past its end cannot grow: the room
// it would grow by would be read instead. With --grow or without, the error
// says so, not that --grow would help.
TEST(PatchRefusalCannotGrow, SaysWhyWithOrWithoutGrow) {
  SubfilePlan first = withTexts({"\x01Hello", "\x01" "abc"});
  first.extraRegion = {'A', 'B', 'C', 'D'};  // the subfile's last word
  build::Archive archive = build::buildArchive({{1, true, {first, withTexts({"\x01xyz"})}}});
  const build::SubfileLayout& l = archive.entries[0].subfiles[0];
  // Text 1 is that last word and what follows it, in the next subfile.
  archive.setSubfileWord(0, 0, l.secondPointerWords[1], l.size - 4);
  const Scanned s = scanned(archive.bytes);
  ASSERT_EQ(s.results.textTable(1, 1)->size(), 2u);
  const subsublist_& past = s.results.textTable(1, 1)->record(1);
  ASSERT_GT(int64_t(past.textOffset) + past.textLength + 1, l.size);
  for (const bool grow : {false, true}) {
    const Applied a = apply(s, translationOf(s, {{"1_1:0", "a translation longer than its room"}}),
                            grow);
    ASSERT_FALSE(a.outcome.plan) << grow;
    const std::string errors = errorsOf(a.outcome.errors);
    EXPECT_NE(errors.find("entry 1, subfile 1: 1 text does not fit, and the subfile cannot grow: "
                          "a text or pointer found in it is read past its end"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("--grow lets it grow"), std::string::npos) << errors;
    // Without --grow the translation over its room is named.
    EXPECT_EQ(errors.find("1_1:0: 35 bytes and a 0, room 7") != std::string::npos, !grow) << errors;
  }
}

TEST(PatchRefusalShort, AnEscapedTextOfOneByteIsRefused) {
  const Scanned s = scanned(build::buildArchive({{1, true, {withTexts({"Hi there"})}}}).bytes);
  const Applied a = apply(s, translationOf(s, {{"1_1:0", "$41"}}));
  ASSERT_FALSE(a.outcome.plan);
  EXPECT_NE(errorsOf(a.outcome.errors).find("fewer than two bytes"), std::string::npos);
}

TEST(PatchContexts, OtherArchivesSkippedUnknownOnesRefused) {
  const Scanned s = scanned(build::buildArchive({{1, true, {withTexts({"\x01Hello"})}}}).bytes);
  TranslationFile file = translationOf(s, {{"1_1:0", "Hallo"}});
  file.messages.push_back({"other.wad:1_1:0", "x", "y", false, 9});
  file.messages.push_back({"game.wad:1_1:0", "Hello", "", false, 12});
  file.messages.push_back({"1_1:0", "Hello", "fuzzy one", true, 15});
  file.messages[2].context = "/data/game.wad:1_1:0";  // not ours: another path
  PlanOutcome ok = makePlan(s.results, view(s.bytes), file, cp1251(), {"game.wad", false, false});
  // The same context twice is the reader's error; here the last is fuzzy and
  // is counted, not applied.
  ASSERT_TRUE(ok.plan) << errorsOf(ok.errors);
  EXPECT_EQ(ok.plan->skipped.otherArchives, 2u);
  EXPECT_EQ(ok.plan->skipped.untranslated, 0u);
  EXPECT_EQ(ok.plan->skipped.fuzzy, 1u);
  file.messages.push_back({"1_1:5", "x", "y", false, 20});
  const PlanOutcome bad =
      makePlan(s.results, view(s.bytes), file, cp1251(), {"game.wad", false, false});
  ASSERT_FALSE(bad.plan);
  EXPECT_NE(errorsOf(bad.errors).find("\"1_1:5\" (line 20): this archive has no such text"),
            std::string::npos);
}

}  // namespace
}  // namespace wad::patch

namespace wad::patch {
namespace {

// The check finds a byte changed outside the plan, and a text that does not
// read back as planned.
TEST(PatchCheck, FindsWhatThePlanDidNotSay) {
  const Scanned s =
      scanned(build::buildArchive({{1, true, {withTexts({"\x01Hello", "\x01other"})}}}).bytes);
  const Applied a = apply(s, translationOf(s, {{"1_1:0", "Hallo"}}));
  ASSERT_TRUE(a.outcome.plan) << errorsOf(a.outcome.errors);
  ASSERT_TRUE(a.check.errors.empty()) << errorsOf(a.check.errors);
  const Plan& plan = *a.outcome.plan;
  const int64_t text = s.results.subfile(1, 1).offset + plan.texts[0].newOffset;

  std::vector<uint8_t> outside = a.patched;
  outside[100] ^= 1;  // in the directory, no row of which changes
  const CheckOutcome o = checkPatched(view(s.bytes), s.results, plan, view(outside));
  EXPECT_NE(errorsOf(o.errors).find("byte 100 changed"), std::string::npos) << errorsOf(o.errors);

  std::vector<uint8_t> wrongText = a.patched;
  wrongText[size_t(text) + 1] = 'J';
  const CheckOutcome t = checkPatched(view(s.bytes), s.results, plan, view(wrongText));
  EXPECT_NE(errorsOf(t.errors).find("reads \"$01Jallo\""), std::string::npos) << errorsOf(t.errors);
}

}  // namespace
}  // namespace wad::patch

namespace wad::patch {
namespace {

// A grown translation seen by the difference: the entry moved, the text
// changed; a pointer cleared is a text gone, and back again one appeared.
TEST(ArchiveDifferenceTest, ListsMovedEntriesAndChangedGoneAndNewTexts) {
  build::Archive archive =
      build::buildArchive({{1, true, {withTexts({"\x01Hello", "\x01other"})}}, {2, true, {}}});
  const Scanned s = scanned(archive.bytes);
  const Applied a = apply(s, translationOf(s, {{"1_1:0", "Hello, world"}}), true);
  ASSERT_TRUE(a.outcome.plan) << errorsOf(a.outcome.errors);
  const ArchiveDifference d = differenceOf(s.results, view(s.bytes), a.after, view(a.patched));
  ASSERT_EQ(d.entries.size(), 1u);
  EXPECT_EQ(d.entries[0].kind, EntryDifference::Kind::kMoved);
  EXPECT_EQ(d.entries[0].entry, 1);
  EXPECT_EQ(d.entries[0].newOffset, int64_t(s.bytes.size()));
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].kind, TextDifference::Kind::kChanged);
  EXPECT_EQ(d.texts[0].after, "\x01Hello, world");
  EXPECT_EQ(differenceLines(d, cp1251(), true).substr(0, 45),
            "{\"type\":\"entry_moved\",\"entry\":1,\"old_offset\":");

  archive.setSubfileWord(0, 0, archive.entries[0].subfiles[0].pointerWords[1], 0);
  const Scanned cleared = scanned(archive.bytes);
  const ArchiveDifference gone =
      differenceOf(s.results, view(s.bytes), cleared.results, view(cleared.bytes));
  ASSERT_EQ(gone.texts.size(), 1u);
  EXPECT_EQ(gone.texts[0].kind, TextDifference::Kind::kWent);
  EXPECT_EQ(gone.texts[0].before, "\x01other");
  const ArchiveDifference back =
      differenceOf(cleared.results, view(cleared.bytes), s.results, view(s.bytes));
  ASSERT_EQ(back.texts.size(), 1u);
  EXPECT_EQ(back.texts[0].kind, TextDifference::Kind::kAppeared);
  EXPECT_EQ(differenceLines(back, cp1251(), false),
            "entry 1, subfile 1, pointer 264: appeared\n  now: $01other\n       \\x01other\n");
}

}  // namespace
}  // namespace wad::patch
