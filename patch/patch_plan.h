// The plan of a new archive that holds a translation: which text goes where,
// decided from the archive's own scan, text by text, the same every time for
// the same inputs.
//
// Placement of each translated text (all texts reached through one second
// pointer are one text):
// - in place, when its bytes and their 0 fit the room the text has (its bytes
//   and its 0, inside the subfile) and nothing else the scan reads lies there
//   (another text's bytes, a pointer word); the rest of the room becomes 0;
// - else moved to free room in the same subfile (room of texts that moved
//   away that nothing found reaches any more), its second pointer rewritten;
// - else, when growing is allowed, at the end of its subfile, which grows by
//   whole words; the entry is written again at the end of the new archive
//   (in place when it already ends the archive), the spans after the subfile
//   shifted and its directory row updated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "large_memory.h"
#include "plan_arena.h"
#include "scan_results.h"
#include "text_escape.h"
#include "translation_file.h"

namespace wad::patch {

enum class Placement { kInPlace, kMoved, kGrown };

// A planned text's new bytes, which its plan holds: a view that reads as a
// string where one is wanted.
struct PlannedBytes : std::string_view {
  operator std::string() const { return std::string(data(), size()); }
};

// The views of a planned text lie in its plan's arena (Plan::arena).
struct PlannedText {
  int entry = 0, subfile = 0;
  std::span<const uint32_t> records;  // the table's records reached through its second pointer
  std::span<const std::string_view> contexts;   // the translated ones
  std::span<const std::string_view> followers;  // untranslated ones that take the same bytes
  int32_t secondPointer = 0;                    // from the subfile's start
  int32_t oldOffset = 0, newOffset = 0;
  size_t oldLength = 0;
  size_t room = 0;     // bytes the text may take in place, its 0 included
  PlannedBytes bytes;  // the new text, without its 0
  Placement placement = Placement::kInPlace;
  bool unchanged = false;  // the translation gives the bytes the text has: nothing is written
};

struct SubfileGrowth {
  int entry = 0, subfile = 0;
  int32_t bytes = 0;  // a multiple of 4
};

// An entry written again, grown.
struct EntryMove {
  int entry = 0;
  int64_t oldOffset = 0;
  int32_t oldSize = 0;
  int64_t newOffset = 0;
  int32_t newSize = 0;
};

struct Skipped {
  size_t fuzzy = 0, untranslated = 0, otherArchives = 0;
};

struct Plan {
  // By entry, subfile, first record; a plan of many texts in large pages.
  std::vector<PlannedText, LargeAllocator<PlannedText>> texts;
  std::vector<SubfileGrowth> growth;  // by entry, subfile
  std::vector<EntryMove> moves;       // in the order they are written
  Skipped skipped;
  int64_t oldSize = 0, newSize = 0;
  // What the texts' views hold; copies of the plan share it.
  std::shared_ptr<const PlanArena> arena;
};

struct PlanOptions {
  // The archive as the template's contexts may name it (the path as typed;
  // its file name is taken too).
  std::string archiveName;
  bool useFuzzy = false;
  bool grow = false;
};

struct PlanOutcome {
  std::optional<Plan> plan;         // none when refused
  std::vector<std::string> errors;  // every reason it is refused
  std::vector<std::string> warnings;
};

// `archiveSha256` is the archive's SHA-256 when it is known already
// (ScannedArchive::sha256); else, when the file names one, it is worked out
// from `archive`. REQUIRES: `results` is a complete scan of `archive`, its
// whole bytes.
PlanOutcome makePlan(const ScanResults& results, Bytes archive,
                     const exporting::TranslationFile& file, const text::CodePage& page,
                     const PlanOptions& options, const std::string& archiveSha256 = {});
// The same, the archive's SHA-256 asked of `archiveSha256` once the plan is
// made, and only when the file names one: a hash read on a thread of its own
// (ArchiveHashing) goes on beside the planning.
PlanOutcome makePlan(const ScanResults& results, Bytes archive,
                     const exporting::TranslationFile& file, const text::CodePage& page,
                     const PlanOptions& options, const std::function<std::string()>& archiveSha256);

// "in place", "moved", "grown".
const char* placementName(Placement placement);

}  // namespace wad::patch
