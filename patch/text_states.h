// What a translation would do to each text of an archive, before anything is
// written: the state of every text, in the words of the plan (--apply --plan),
// and the reason for every problem. Where makePlan refuses a whole file for
// one bad translation, this tells each text's own state, so that a translator
// can walk the problems; the placements are makePlan's own, from a plan of the
// translations that have no problem, with growth allowed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "code_page.h"
#include "large_memory.h"
#include "patch_plan.h"
#include "scan_results.h"
#include "text_escape.h"
#include "translation_file.h"

namespace wad::patch {

enum class TextState : uint8_t {
  kUntranslated,  // no translation (or none in the file): the archive's bytes stay
  kInPlace,       // fits its room
  kMoved,         // moves to free room in its subfile
  kGrown,         // needs its subfile to grow
  kFuzzy,         // fuzzy: skipped unless fuzzy ones are used
  kNotEncodable,  // refused: a character the code page lacks, a 0 byte, too short or long
  kStale,         // the archive's text is no longer the file's
  kConflict,      // a text sharing its second pointer is translated differently
  kRefused,       // the plan refuses it for a reason of its subfile or entry
};
inline constexpr int kTextStateCount = 9;

// "untranslated", "in place", "moved", "grown" (the plan's words), "fuzzy",
// "cannot be encoded", "stale", "conflicts", "refused".
const char* stateName(TextState state);
// The states that stop the file from being written as it is.
bool isProblem(TextState state);

inline constexpr uint32_t kNone = UINT32_MAX;

// Why a text has a problem state.
struct StateNote {
  std::string reason;
  std::vector<uint32_t> badCharacters;  // places (in characters) the encoding cannot spell
};

// The texts of one subfile with a text table.
struct SubfileStates {
  int entry = 0, subfile = 0;
  // Per text of the table, a million in a large one: in large pages.
  std::vector<TextState, LargeAllocator<TextState>> states;
  std::vector<uint32_t, LargeAllocator<uint32_t>> messages;  // its message in the file, or kNone
  std::vector<uint32_t, LargeAllocator<uint32_t>> planned;   // its PlannedText in `plan`, or kNone
  std::map<uint32_t, StateNote> notes;                       // of the texts with a problem
  uint32_t problems = 0;
};

struct TranslationStates {
  std::vector<SubfileStates> subfiles;  // by entry, then subfile
  // Texts per state, over the whole archive.
  std::vector<size_t> counts = std::vector<size_t>(kTextStateCount, 0);
  size_t problems = 0;                  // texts with a problem, and messages of `unresolved`
  size_t otherArchives = 0;             // messages of other archives, left out
  std::vector<std::string> unresolved;  // messages that name no text of this archive
  std::optional<Plan> plan;             // of the texts placed, growth allowed
  std::vector<std::string> planErrors;  // why the plan refused the texts in kRefused
  std::vector<std::string> warnings;    // the plan's (another archive's hash)

  // Null when the subfile has no text table.
  const SubfileStates* find(int entry, int subfile) const;
  SubfileStates* find(int entry, int subfile);
};

// REQUIRES: `results` is a complete scan of `archive`, its whole bytes.
// `options.grow` is not used: growth is a state of its own. `archiveSha256`
// as makePlan takes it; none: worked out from `archive` when the file names
// one.
TranslationStates translationStates(const ScanResults& results, Bytes archive,
                                    const exporting::TranslationFile& file,
                                    const text::CodePage& page, const PlanOptions& options,
                                    const std::function<std::string()>& archiveSha256 = {});

}  // namespace wad::patch
