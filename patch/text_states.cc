/*
 * Finds the state of each text by narrowing in steps. StateMaker::resolve starts every text as
 * untranslated and leads each message to its text; check then takes out translations that disagree
 * or cannot be spelled; makePlan gets what is left, and its placements become the final states.
 * Until the plan is made, kRefused means "translated, no problem so far", so a text the plan does
 * not place ends as refused without a further step. The steps fill one shared TranslationStates
 * and must run in this order.
 */
#include "text_states.h"

#include <algorithm>

#include "text_notes.h"
#include "translation_bytes.h"
#include "translation_context.h"

namespace wad::patch {

const char* stateName(TextState state) {
  switch (state) {
    case TextState::kUntranslated:
      return "untranslated";
    case TextState::kInPlace:
      return placementName(Placement::kInPlace);
    case TextState::kMoved:
      return placementName(Placement::kMoved);
    case TextState::kGrown:
      return placementName(Placement::kGrown);
    case TextState::kFuzzy:
      return "fuzzy";
    case TextState::kNotEncodable:
      return "cannot be encoded";
    case TextState::kStale:
      return "stale";
    case TextState::kConflict:
      return "conflicts";
    case TextState::kRefused:
      return "refused";
  }
  return "";
}

// Fuzzy and untranslated are not problems: such texts are skipped and do not stop the file from
// being written.
bool isProblem(TextState state) {
  return state == TextState::kNotEncodable || state == TextState::kStale ||
         state == TextState::kConflict || state == TextState::kRefused;
}

SubfileStates* TranslationStates::find(int entry, int subfile) {
  const auto* self = this;
  return const_cast<SubfileStates*>(self->find(entry, subfile));
}

// A binary search, so subfiles must already be sorted by entry, then subfile. lower_bound can land
// on the next key: with (7, 1) and (7, 3) listed, (7, 2) lands on (7, 3), and the test of both
// numbers turns that into null.
const SubfileStates* TranslationStates::find(int entry, int subfile) const {
  const auto at = std::lower_bound(subfiles.begin(), subfiles.end(), std::pair(entry, subfile),
                                   [](const SubfileStates& s, const std::pair<int, int>& key) {
                                     return std::pair(s.entry, s.subfile) < key;
                                   });
  return at != subfiles.end() && at->entry == entry && at->subfile == subfile ? &*at : nullptr;
}

namespace {

TextState stateOf(Placement placement) {
  switch (placement) {
    case Placement::kInPlace:
      return TextState::kInPlace;
    case Placement::kMoved:
      return TextState::kMoved;
    case Placement::kGrown:
      return TextState::kGrown;
  }
  return TextState::kRefused;
}

// Texts of a subfile by their index, as many as a million.
using TextList = std::vector<uint32_t, LargeAllocator<uint32_t>>;

std::string lineOf(const exporting::TranslationMessage& m) {
  return "context \"" + std::string(m.context) + "\" (line " + std::to_string(m.line) + ")";
}

// Keeps references to its arguments, which must outlive it. Call resolve() once, then check() for
// each subfile with that subfile's own list.
class StateMaker {
 public:
  StateMaker(const ScanResults& results, const exporting::TranslationFile& file,
             const text::CodePage& page, const PlanOptions& options, TranslationStates& out)
      : results_(results),
        file_(file),
        page_(page),
        source_(page, exporting::appendSourceCharacter),
        options_(options),
        out_(out) {}

  // Every text untranslated; then each message to its text.
  std::vector<TextList> resolve() {
    for (int row = 0; row < results_.listedCount(); ++row) {
      const int entry = results_.listedEntryAt(row);
      // Subfiles count from 1. One without a text table gets no SubfileStates, so a message naming
      // it ends in `unresolved`.
      for (int n = 1; n <= results_.subfileCount(entry); ++n) {
        if (!results_.hasTextTable(entry, n)) continue;
        const size_t size = results_.textTable(entry, n)->size();
        SubfileStates s;
        s.entry = entry;
        s.subfile = n;
        s.states.assign(size, TextState::kUntranslated);
        s.messages.assign(size, kNone);
        s.planned.assign(size, kNone);
        out_.subfiles.push_back(std::move(s));
      }
    }
    // Must come before the first find(). From here on the vector must not change: s, tableOf_ and
    // the places in `translated` all rely on it.
    std::sort(out_.subfiles.begin(), out_.subfiles.end(), [](const auto& a, const auto& b) {
      return std::pair(a.entry, a.subfile) < std::pair(b.entry, b.subfile);
    });
    std::vector<TextList> translated(out_.subfiles.size());
    for (size_t k = 0; k < file_.messages.size(); ++k) {
      const exporting::TranslationMessage& m = file_.messages[k];
      std::string_view name;
      TextId id;
      if (!parseContext(m.context, name, id)) {
        out_.unresolved.push_back(lineOf(m) + ": names no text of an archive");
        continue;
      }
      if (!namesArchive(name, options_.archiveName)) {
        ++out_.otherArchives;
        continue;
      }
      SubfileStates* s = out_.find(id.entry, id.subfile);
      if (!s || id.index >= s->states.size()) {
        out_.unresolved.push_back(lineOf(m) + ": this archive has no such text");
        continue;
      }
      const uint32_t i = uint32_t(id.index);
      // The table is fetched only when the subfile changes; tableOf_ starts null and s is not null
      // here, so the first message to get this far fetches one.
      if (s != tableOf_) {
        table_ = results_.textTable(id.entry, id.subfile);
        tableOf_ = s;
      }
      const std::string& ours = sourceTextIn(table_->text(i), source_, ours_);
      const bool stale = ours != m.source;
      const bool applies = !stale && !m.translation.empty() && (!m.fuzzy || options_.useFuzzy);
      if (s->messages[i] != kNone && !stale) {
        // A text named twice ("1_1:0" and "game.wad:1_1:0"): two translations
        // that both apply are refused, as the plan refuses them; one that
        // does not apply leaves the other as it is.
        TextState& state = s->states[i];
        // A message that gets past this line applies. If the text is kRefused, an earlier message
        // applies too and the two conflict; if it is fuzzy or untranslated, this message takes it
        // over. A third one that applies stops here at kConflict, the note unchanged.
        if (!applies || state == TextState::kStale || state == TextState::kConflict) continue;
        if (state == TextState::kRefused) {
          state = TextState::kConflict;
          s->notes[i].reason = lineOf(m) + " names it too; both are translated";
          continue;
        }
      }
      s->messages[i] = uint32_t(k);
      if (stale) {
        s->states[i] = TextState::kStale;
        s->notes[i].reason =
            "the file's text is \"" + std::string(m.source) + "\", the archive's is \"" + ours + "\"";
      } else if (m.translation.empty()) {
        // untranslated, as it was
      } else if (m.fuzzy && !options_.useFuzzy) {
        s->states[i] = TextState::kFuzzy;
      } else {
        s->states[i] = TextState::kRefused;  // until the plan places it
        // The pointer difference is the subfile's place in out_.subfiles, which `translated`
        // matches one for one. A text is pushed at most once: after kRefused, later messages lead
        // only to conflict or stale.
        translated[size_t(s - out_.subfiles.data())].push_back(i);
      }
    }
    return translated;
  }

  // Translations of one text that differ, and translations that cannot be
  // spelled, are problems; the rest are left for the plan.
  void check(SubfileStates& s, TextList& texts) {
    const SharedTextTable table = results_.textTable(s.entry, s.subfile);
    const auto pointer = [&](uint32_t i) { return table->record(i).firstPointer; };
    const auto translation = [&](uint32_t i) -> std::string_view {
      return file_.messages[s.messages[i]].translation;
    };
    // Brings texts with the same second pointer side by side; the index breaks ties, so the order
    // is fixed. Texts 3 and 8, both at pointer 512, become neighbours.
    std::sort(texts.begin(), texts.end(), [&](uint32_t a, uint32_t b) {
      return std::pair(pointer(a), a) < std::pair(pointer(b), b);
    });
    // Each run from `from` up to `to` shares one pointer. Comparing with the run's first text is
    // enough: if any two differ, one of them differs from the first. The whole run is then marked,
    // as nothing tells which translation is right.
    for (size_t from = 0; from < texts.size();) {
      size_t to = from + 1;
      bool differ = false;
      for (; to < texts.size() && pointer(texts[to]) == pointer(texts[from]); ++to)
        differ = differ || translation(texts[to]) != translation(texts[from]);
      for (size_t k = from; differ && k < to; ++k) {
        s.states[texts[k]] = TextState::kConflict;
        s.notes[texts[k]].reason = "texts reached through the second pointer at " +
                                   std::to_string(pointer(texts[from])) +
                                   " are one text in the archive, but their translations differ";
      }
      from = to;
    }
    std::string bytes, reason;
    for (uint32_t i : texts) {
      if (s.states[i] != TextState::kRefused) continue;  // a conflict, or stale since
      // The bytes serve only to learn whether they can be made; the plan is given the message
      // itself.
      if (translationBytes(table->text(i), translation(i), page_, bytes, reason)) continue;
      s.states[i] = TextState::kNotEncodable;
      StateNote& note = s.notes[i];
      note.reason = reason;
      note.badCharacters = page_.unspellable(text::charactersOfUtf8(translation(i)));
    }
  }

 private:
  const ScanResults& results_;
  const exporting::TranslationFile& file_;
  const text::CodePage& page_;
  exporting::TextRenderer source_;  // the texts as the file's messages hold them
  std::string ours_;                // a text as a msgid, room used again
  // The table of the last message's subfile, kept from message to message.
  const SubfileStates* tableOf_ = nullptr;
  SharedTextTable table_;
  const PlanOptions& options_;
  TranslationStates& out_;
};

}  // namespace

TranslationStates translationStates(const ScanResults& results, Bytes archive,
                                    const exporting::TranslationFile& file,
                                    const text::CodePage& page, const PlanOptions& options,
                                    const std::function<std::string()>& archiveSha256) {
  TranslationStates out;
  StateMaker maker(results, file, page, options, out);
  std::vector<TextList> translated = maker.resolve();
  // The plan of the translations without a problem.
  exporting::TranslationFile placed;
  placed.codePage = file.codePage;
  placed.archiveSha256 = file.archiveSha256;
  size_t translatedCount = 0;
  for (const TextList& texts : translated) translatedCount += texts.size();
  placed.messages.reserve(translatedCount);  // a copy each, made once
  for (size_t k = 0; k < out.subfiles.size(); ++k) {
    SubfileStates& s = out.subfiles[k];
    // check() must come first, as it settles which texts keep kRefused, and only their messages go
    // to the plan.
    maker.check(s, translated[k]);
    for (uint32_t i : translated[k])
      if (s.states[i] == TextState::kRefused)
        placed.messages.push_back(file.messages[s.messages[i]]);
  }
  PlanOptions grow = options;
  // Set whatever `options` says, so that a text needing a larger subfile is planned as grown.
  grow.grow = true;
  PlanOutcome planned = archiveSha256
                            ? makePlan(results, archive, placed, page, grow, archiveSha256)
                            : makePlan(results, archive, placed, page, grow);
  out.warnings = std::move(planned.warnings);
  out.planErrors = std::move(planned.errors);
  out.plan = std::move(planned.plan);
  // Without a plan, the texts still waiting stay kRefused and every `planned` stays kNone.
  if (out.plan) {
    for (size_t t = 0; t < out.plan->texts.size(); ++t) {
      const PlannedText& p = out.plan->texts[t];
      SubfileStates& s = *out.find(p.entry, p.subfile);
      for (size_t i : p.records) {
        // Each record gets its index in plan.texts, but only a waiting one changes state: an
        // untranslated record listed here stays untranslated.
        s.planned[i] = uint32_t(t);
        if (s.states[i] == TextState::kRefused) s.states[i] = stateOf(p.placement);
      }
    }
  }
  for (SubfileStates& s : out.subfiles) {
    for (size_t i = 0; i < s.states.size(); ++i) {
      // Indexed by the enum's value, so kTextStateCount must keep up with TextState.
      ++out.counts[size_t(s.states[i])];
      if (isProblem(s.states[i])) ++s.problems;
    }
    out.problems += s.problems;
  }
  // Unresolved messages belong to no subfile and are added to the total alone: subfiles with 2 and
  // 1 problems and 4 unresolved messages make 7.
  out.problems += out.unresolved.size();
  return out;
}

}  // namespace wad::patch
