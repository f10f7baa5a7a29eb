#include "patch_plan.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <span>
#include <tuple>
#include <set>
#include <thread>

#include "archive_hash.h"
#include "little_endian.h"
#include "text_notes.h"
#include "translation_bytes.h"
#include "translation_context.h"

namespace wad::patch {
namespace {

using exporting::TranslationMessage;

// The planner's arrays, a million texts long in a large subfile: in large
// pages, as a fresh 4 KiB page costs a page fault.
template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// A half-open range of a subfile's bytes, counted from its start.
struct Range {
  int64_t start = 0, end = 0;
};

int64_t alignUp(int64_t v) { return (v + 3) & ~int64_t(3); }

// A message resolved to its text.
struct Resolved {
  int entry = 0, subfile = 0;
  size_t index = 0;
  const TranslationMessage* message = nullptr;
};

// The texts reached through one second pointer: records of the subfile's
// table, those of `order` from `first` on, in the order of their index.
struct Group {
  int32_t secondPointer = 0;
  std::span<const uint32_t> records;
};

// Where a text starts in its subfile: the room it has, how many second
// pointers reach it and how many of those move away.
struct RoomAt {
  int32_t start = 0;
  Range room;
  int pointers = 0, movedAway = 0;
};

class Planner {
 public:
  Planner(const ScanResults& results, Bytes archive, const text::CodePage& page,
          const PlanOptions& options, PlanOutcome& outcome)
      : results_(results),
        archive_(archive),
        archiveSize_(int64_t(archive.size())),
        page_(page),
        source_(page, exporting::appendSourceCharacter),
        options_(options),
        errors_(outcome.errors) {
    plan_.oldSize = archiveSize_;
  }

  std::optional<Plan> run(const exporting::TranslationFile& file) {
    resolve(file);
    if (!errors_.empty()) return std::nullopt;
    plan_.texts.reserve(resolved_.size());  // at most one planned text per message
    for (size_t from = 0; from < resolved_.size();) {
      size_t to = from + 1;
      while (to < resolved_.size() && resolved_[to].entry == resolved_[from].entry &&
             resolved_[to].subfile == resolved_[from].subfile)
        ++to;
      planSubfile(resolved_[from].entry, resolved_[from].subfile,
                  std::span(resolved_).subspan(from, to - from));
      from = to;
    }
    if (!errors_.empty()) return std::nullopt;
    placeGrowth();
    if (!errors_.empty()) return std::nullopt;
    plan_.arena = std::move(arena_);
    return std::move(plan_);
  }

 private:
  bool ourName(std::string_view name) const { return namesArchive(name, options_.archiveName); }

  static std::string contextLine(const TranslationMessage& m) {
    return "context \"" + std::string(m.context) + "\" (line " + std::to_string(m.line) + ")";
  }

  // Each message to its text; stale and foreign contexts are errors.
  void resolve(const exporting::TranslationFile& file) {
    resolved_.reserve(file.messages.size());
    for (const TranslationMessage& m : file.messages) {
      std::string_view name;
      TextId id;
      if (!parseContext(m.context, name, id)) {
        errors_.push_back(contextLine(m) + ": names no text of an archive");
        continue;
      }
      if (!ourName(name)) {
        ++plan_.skipped.otherArchives;
        continue;
      }
      const TextTable* table = tableOf(id.entry, id.subfile);
      if (id.index >= table->size()) {
        errors_.push_back(contextLine(m) + ": this archive has no such text; the file's text is \"" +
                          std::string(m.source) + "\"");
        continue;
      }
      const std::string& ours = sourceTextIn(table->text(id.index), source_, ours_);
      if (ours != m.source) {
        errors_.push_back(contextLine(m) + ": the file's text is \"" + std::string(m.source) +
                          "\", the archive's is \"" + ours + "\"");
        continue;
      }
      if (m.translation.empty()) {
        ++plan_.skipped.untranslated;
        continue;
      }
      if (m.fuzzy && !options_.useFuzzy) {
        ++plan_.skipped.fuzzy;
        continue;
      }
      resolved_.push_back({id.entry, id.subfile, id.index, &m});
    }
    // By text, in file order where two name one text. A file in the
    // template's order is in that order already.
    const auto byText = [](const Resolved& a, const Resolved& b) {
      return std::tie(a.entry, a.subfile, a.index) < std::tie(b.entry, b.subfile, b.index);
    };
    if (!std::is_sorted(resolved_.begin(), resolved_.end(), byText))
      std::stable_sort(resolved_.begin(), resolved_.end(), byText);
    // Two spellings of one context ("1_1:0" and "game.wad:1_1:0"), both
    // translated, are the context given twice: neither is chosen silently.
    for (size_t k = 1; k < resolved_.size(); ++k) {
      const Resolved &a = resolved_[k - 1], &b = resolved_[k];
      if (!byText(a, b))
        errors_.push_back(contextLine(*b.message) + ": names the text that " +
                          contextLine(*a.message) + " names; both are translated");
    }
  }

  // The table of a subfile, kept from message to message: taking one from
  // the scan's results copies a shared pointer, two atomic operations.
  const TextTable* tableOf(int entry, int n) {
    if (!table_ || entry != tableEntry_ || n != tableSubfile_) {
      table_ = results_.textTable(entry, n);
      tableEntry_ = entry;
      tableSubfile_ = n;
    }
    return table_.get();
  }

  void planSubfile(int entry, int n, std::span<const Resolved> messages) {
    const TextTable& table = *tableOf(entry, n);
    const SharedTextTable keep = table_;
    const Subfile subfile = results_.subfile(entry, n);
    // Each record's message, and every record by second pointer: one text
    // per second pointer, its records in the order of their index.
    messageOf_.assign(table.size(), nullptr);
    for (const Resolved& r : messages) messageOf_[r.index] = r.message;
    order_.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) order_[i] = uint32_t(i);
    std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
      return table.record(a).firstPointer < table.record(b).firstPointer;
    });
    groups_.clear();
    for (size_t from = 0; from < order_.size();) {
      const int32_t p = table.record(order_[from]).firstPointer;
      size_t to = from + 1;
      while (to < order_.size() && table.record(order_[to]).firstPointer == p) ++to;
      groups_.push_back({p, std::span<const uint32_t>(order_).subspan(from, to - from)});
      from = to;
    }
    // The room of each text start (texts at one start are the same bytes),
    // with how many second pointers reach it; and every pointer word.
    LargeVector<RoomAt> rooms;
    rooms.reserve(groups_.size());
    LargeVector<int64_t> words, firstWords;
    words.reserve(groups_.size() + table.size());
    firstWords.reserve(table.size());
    for (const Group& g : groups_) {
      const subsublist_& r = table.record(g.records.front());
      rooms.push_back({r.textOffset, roomOf(subfile, r), 1, 0});
      words.push_back(g.secondPointer);
      for (uint32_t i : g.records) firstWords.push_back(table.record(i).pointerOffset);
    }
    // One per start; where several groups start there, the last one's room.
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const RoomAt& a, const RoomAt& b) { return a.start < b.start; });
    size_t kept = 0;
    for (size_t i = 0; i < rooms.size(); ++i) {
      if (kept > 0 && rooms[kept - 1].start == rooms[i].start) {
        rooms[kept - 1].room = rooms[i].room;
        ++rooms[kept - 1].pointers;
      } else {
        rooms[kept++] = rooms[i];
      }
    }
    rooms.resize(kept);
    // Sorted (the records mostly come in the order of their words already),
    // then the second pointers, in order, and the first ones merged.
    if (!std::is_sorted(firstWords.begin(), firstWords.end()))
      std::sort(firstWords.begin(), firstWords.end());
    firstWords.erase(std::unique(firstWords.begin(), firstWords.end()), firstWords.end());
    const size_t seconds = words.size();
    words.insert(words.end(), firstWords.begin(), firstWords.end());
    std::inplace_merge(words.begin(), words.begin() + ptrdiff_t(seconds), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());

    // The subfile's texts go straight to the plan, whose room was made once.
    const size_t first = plan_.texts.size();
    for (const Group& g : groups_) {
      const int32_t p = g.secondPointer;
      // Made where it stays (the plan's room holds one per message: no
      // text without one is made), and taken back when it is refused.
      if (std::none_of(g.records.begin(), g.records.end(),
                       [&](uint32_t i) { return messageOf_[i] != nullptr; }))
        continue;  // untranslated
      PlannedText& t = plan_.texts.emplace_back();
      if (!translate(entry, n, table, g, t)) {
        plan_.texts.pop_back();
        continue;
      }
      RoomAt& at = *roomAt(rooms, t.oldOffset);
      const Range room = at.room;
      t.room = size_t(room.end - room.start);
      const Bytes old = table.text(g.records.front());
      // Compared as bytes: a char above 0x7F is negative and never equals
      // the archive's byte.
      t.unchanged = std::equal(old.begin(), old.end(), t.bytes.begin(), t.bytes.end(),
                               [](uint8_t a, char b) { return a == uint8_t(b); });
      if (t.unchanged) {
        // Nothing to write: the text stays as it is, whatever shares it.
        continue;
      }
      const bool fits = int64_t(t.bytes.size()) + 1 <= room.end - room.start;
      const bool inside = room.start >= 0 && room.end <= subfile.size;
      t.placement = fits && inside && !shared(room, t.oldOffset, rooms, words) ? Placement::kInPlace
                                                                               : Placement::kMoved;
      // A text moves by its second pointer, which must then be nothing else
      // the scan reads: not a first pointer, not in another text.
      if (t.placement == Placement::kMoved &&
          (p + kWordBytes > subfile.size ||
           shared({p, p + kWordBytes}, t.oldOffset, rooms, firstWords))) {
        errors_.push_back("context \"" + std::string(t.contexts.front()) +
                          "\": the translation does not fit in place, and the text cannot move: "
                          "its second pointer (at " +
                          std::to_string(p) +
                          ") is also read as another text or pointer, or lies past the subfile");
        plan_.texts.pop_back();
        continue;
      }
      if (t.placement == Placement::kMoved) ++at.movedAway;
    }
    placeMoved(entry, n, subfile, rooms, words, std::span(plan_.texts).subspan(first));
  }

  // The room that starts at `start`. REQUIRES: there is one.
  static RoomAt* roomAt(LargeVector<RoomAt>& rooms, int32_t start) {
    return &*std::lower_bound(rooms.begin(), rooms.end(), start,
                              [](const RoomAt& r, int32_t s) { return r.start < s; });
  }

  // The bytes a text may take in place: its bytes and, when the scan found
  // one there, its 0.
  Range roomOf(const Subfile& subfile, const subsublist_& r) const {
    const int64_t position = wrappingAdd(subfile.offset, r.textOffset);
    const bool zero = r.textLength < kMaxTextBytes && position + r.textLength < archiveSize_;
    return {r.textOffset, int64_t(r.textOffset) + r.textLength + (zero ? 1 : 0)};
  }

  // True when another text's bytes or any pointer word lie in `room`.
  static bool shared(const Range& room, int32_t start, const LargeVector<RoomAt>& rooms,
                     const LargeVector<int64_t>& words) {
    const auto word = std::lower_bound(words.begin(), words.end(), room.start - 3);
    if (word != words.end() && *word < room.end) return true;
    // Rooms are at most 1025 bytes, and start on words: few can reach here.
    const int32_t from = int32_t(std::max<int64_t>(INT32_MIN, room.start - 1025));
    for (auto it = std::lower_bound(rooms.begin(), rooms.end(), from,
                                    [](const RoomAt& r, int32_t s) { return r.start < s; });
         it != rooms.end() && it->start < room.end; ++it) {
      // The text's own room is shared only when another second pointer reaches it.
      if (it->room.end > room.start && (it->start != start || it->pointers > 1)) return true;
    }
    return false;
  }

  // The group's one translation, encoded; false when it has none or it is refused.
  bool translate(int entry, int n, const TextTable& table, const Group& g, PlannedText& t) {
    const TranslationMessage* first = nullptr;
    for (uint32_t i : g.records) {
      if (messageOf_[i]) {
        first = messageOf_[i];
        break;
      }
    }
    if (!first) return false;
    bool differ = false;
    size_t translated = 0;
    for (uint32_t i : g.records) {
      const TranslationMessage* m = messageOf_[i];
      if (!m) continue;
      ++translated;
      if (m->translation != first->translation) differ = true;
    }
    if (differ) {
      std::string list;
      for (uint32_t i : g.records) {
        const TranslationMessage* m = messageOf_[i];
        if (!m) continue;
        list += "\n  " + std::string(m->context) + ": \"" + std::string(m->translation) + "\"";
      }
      errors_.push_back("entry " + std::to_string(entry) + ", subfile " + std::to_string(n) +
                        ": texts reached through the second pointer at " +
                        std::to_string(g.secondPointer) +
                        " are one text in the archive, but their translations differ:" + list);
      return false;
    }
    const subsublist_& r = table.record(g.records.front());
    const Bytes old = table.text(g.records.front());
    if (first->translation == first->source) {
      // The text as the file was given it: its own bytes, also where the
      // code page spells one of its characters other bytes (Shift_JIS's two
      // rows of the same kanji).
      encoded_.assign(reinterpret_cast<const char*>(old.data()), old.size());
    } else if (!translationBytes(old, first->translation, page_, encoded_, reason_)) {
      errors_.push_back(contextLine(*first) + ": " + reason_);
      return false;
    }
    // The text's views, in the plan's arena.
    PlanArena& arena = *arena_;
    const std::span<std::string_view> contexts = arena.make<std::string_view>(translated);
    const std::span<std::string_view> followers =
        arena.make<std::string_view>(g.records.size() - translated);
    size_t c = 0, f = 0;
    for (uint32_t i : g.records) {
      if (const TranslationMessage* m = messageOf_[i]) {
        contexts[c++] = arena.keep(m->context);
      } else {
        followers[f++] =
            arena.keep(std::to_string(entry) + "_" + std::to_string(n) + ":" + std::to_string(i));
      }
    }
    const std::span<uint32_t> records = arena.make<uint32_t>(g.records.size());
    std::copy(g.records.begin(), g.records.end(), records.begin());
    t.contexts = contexts;
    t.followers = followers;
    t.records = records;
    t.bytes = {arena.keep(encoded_)};
    t.entry = entry;
    t.subfile = n;
    t.secondPointer = g.secondPointer;
    t.oldOffset = t.newOffset = r.textOffset;
    t.oldLength = r.textLength;
    return true;
  }

  // Texts that do not fit in place take free room, smallest that fits first;
  // those that find none wait for growth.
  void placeMoved(int entry, int n, const Subfile& subfile, const LargeVector<RoomAt>& rooms,
                  const LargeVector<int64_t>& words, std::span<PlannedText> texts) {
    LargeVector<Range> freed, kept;
    for (const RoomAt& at : rooms) (at.movedAway == at.pointers ? freed : kept).push_back(at.room);
    // Rooms of texts that share bytes overlap: free room is their union.
    LargeVector<Range> merged;
    for (const Range& f : freed) {
      if (!merged.empty() && f.start <= merged.back().end)
        merged.back().end = std::max(merged.back().end, f.end);
      else
        merged.push_back(f);
    }
    freed = std::move(merged);
    // The rooms kept and the words, both sorted by start, merged (the order
    // of ranges with one start does not matter below).
    LargeVector<Range> blocked;
    blocked.reserve(kept.size() + words.size());
    size_t w = 0;
    for (const Range& r : kept) {
      for (; w < words.size() && words[w] < r.start; ++w)
        blocked.push_back({words[w], words[w] + kWordBytes});
      blocked.push_back(r);
    }
    for (; w < words.size(); ++w) blocked.push_back({words[w], words[w] + kWordBytes});
    // freed minus blocked, inside the subfile; both sorted by start.
    std::set<std::pair<int64_t, int64_t>> free;  // (size, start), words aligned
    size_t b = 0;
    int64_t blockedEnd = INT64_MIN;  // the furthest end of the blocked ranges passed
    for (const Range& f : freed) {
      int64_t at = std::max<int64_t>(f.start, 0);
      const int64_t end = std::min<int64_t>(f.end, subfile.size);
      while (at < end) {
        while (b < blocked.size() && blocked[b].start <= at) {
          blockedEnd = std::max(blockedEnd, blocked[b].end);
          ++b;
        }
        if (blockedEnd > at) {
          at = blockedEnd;
          continue;
        }
        const int64_t stop = std::min(end, b < blocked.size() ? blocked[b].start : end);
        const int64_t aligned = alignUp(at);
        if (stop > aligned) free.insert({stop - aligned, aligned});
        at = stop;
      }
    }
    std::vector<PlannedText*> waiting;
    for (PlannedText& t : texts) {
      if (t.placement != Placement::kMoved) continue;
      const int64_t need = int64_t(t.bytes.size()) + 1;
      const auto it = free.lower_bound({need, INT64_MIN});
      if (it == free.end()) {
        waiting.push_back(&t);
        continue;
      }
      const auto [size, start] = *it;
      free.erase(it);
      t.newOffset = int32_t(start);
      const int64_t next = alignUp(start + need);
      if (start + size > next) free.insert({start + size - next, next});
    }
    if (waiting.empty()) return;
    int64_t at = alignUp(subfile.size), needed = 0;
    for (PlannedText* t : waiting) {
      t->placement = Placement::kGrown;
      t->newOffset = int32_t(std::min<int64_t>(at, INT32_MAX));
      at = alignUp(at + int64_t(t->bytes.size()) + 1);
    }
    // By whole words, whatever the subfile's size: what follows it in its
    // entry moves by as much, and its text regions stay on words.
    needed = alignUp(at - subfile.size);
    // What the scan reads past the subfile's end would read the room it
    // grows by instead.
    const bool readsPastEnd = (!words.empty() && words.back() + kWordBytes > subfile.size) ||
                              std::any_of(rooms.begin(), rooms.end(), [&](const RoomAt& at) {
                                return at.room.end > subfile.size;
                              });
    if (readsPastEnd || !options_.grow) {
      // Without --grow, each by its context: the check a translator runs
      // names every translation over its room, whatever tool dropped the
      // template's flags.
      std::string over;
      for (const PlannedText* t : waiting) {
        if (options_.grow) break;
        over += "\n  " + std::string(t->contexts.front()) + ": " + std::to_string(t->bytes.size()) +
                " bytes and a 0, room " + std::to_string(t->room);
      }
      errors_.push_back(
          "entry " + std::to_string(entry) + ", subfile " + std::to_string(n) + ": " +
          std::to_string(waiting.size()) + (waiting.size() == 1 ? " text does" : " texts do") +
          (readsPastEnd ? " not fit, and the subfile cannot grow: a text or pointer found in it "
                          "is read past its end"
                        : " not fit; the subfile needs " + std::to_string(needed) +
                              " more bytes (--grow lets it grow)") +
          (over.empty() ? "" : ":" + over));
      return;
    }
    plan_.growth.push_back({entry, n, int32_t(std::min<int64_t>(needed, INT32_MAX))});
  }

  // Grown entries are written again at the archive's end.
  void placeGrowth() {
    std::map<int, int64_t> byEntry;
    for (const SubfileGrowth& g : plan_.growth) byEntry[g.entry] += g.bytes;
    std::vector<EntryMove> moves;
    for (const auto& [entry, grow] : byEntry) {
      EntryMove m;
      m.entry = entry;
      m.oldOffset = entryOffset(entry);
      m.oldSize = entrySize(entry);
      if (m.oldOffset + m.oldSize > archiveSize_) {
        errors_.push_back("entry " + std::to_string(entry) +
                          " runs past the end of the archive: it cannot be written again grown");
        continue;
      }
      const int64_t size = int64_t(m.oldSize) + grow;
      if (size > INT32_MAX) {
        errors_.push_back("entry " + std::to_string(entry) + " would be " + std::to_string(size) +
                          " bytes, more than a directory row can hold");
        continue;
      }
      m.newSize = int32_t(size);
      moves.push_back(m);
    }
    // The entry that ends the archive grows where it is; the others follow.
    std::stable_partition(moves.begin(), moves.end(), [&](const EntryMove& m) {
      return m.oldOffset + m.oldSize == archiveSize_;
    });
    int64_t end = archiveSize_;
    for (EntryMove& m : moves) {
      if (m.oldOffset + m.oldSize == archiveSize_) {
        m.newOffset = m.oldOffset;
      } else {
        // The same place within a word, so that word regions stay on words.
        m.newOffset = end + (((m.oldOffset - end) % 4) + 4) % 4;
      }
      end = m.newOffset + m.newSize;
    }
    plan_.moves = moves;
    plan_.newSize = end;
    // An archive already past 2 GiB keeps its size when no entry moves.
    if (!moves.empty() && end > INT32_MAX) {
      errors_.push_back("the new archive would be " + std::to_string(end) +
                        " bytes, past the 2 GiB where the directory's offsets end");
    }
  }

  // A directory row's words. The entry was accepted, so its row is there.
  int64_t entryOffset(int entry) const {
    return decodeInt32(archive_.data() + size_t(entry - 1) * kDirectoryRowBytes);
  }
  int32_t entrySize(int entry) const {
    return decodeInt32(archive_.data() + size_t(entry - 1) * kDirectoryRowBytes + kWordBytes);
  }

  const ScanResults& results_;
  Bytes archive_;
  int64_t archiveSize_;
  const text::CodePage& page_;
  exporting::TextRenderer source_;  // the texts as the file's messages hold them
  const PlanOptions& options_;
  std::vector<std::string>& errors_;
  Plan plan_;
  std::string ours_;                // the archive's text as a msgid, room used again
  // A translation's bytes and the reason it is refused, room used again; the
  // bytes kept go to the arena.
  std::string encoded_, reason_;
  std::shared_ptr<PlanArena> arena_ = std::make_shared<PlanArena>();
  std::vector<Resolved, LargeAllocator<Resolved>> resolved_;  // by entry, subfile and index
  // The table of the subfile planned, and its entry and number.
  SharedTextTable table_;
  int tableEntry_ = 0, tableSubfile_ = 0;
  // Of the subfile planned, kept from one to the next: each record's message
  // (or null), the records by second pointer and their groups.
  LargeVector<const TranslationMessage*> messageOf_;
  LargeVector<uint32_t> order_;
  LargeVector<Group> groups_;
};

}  // namespace

PlanOutcome makePlan(const ScanResults& results, Bytes archive,
                     const exporting::TranslationFile& file, const text::CodePage& page,
                     const PlanOptions& options,
                     const std::function<std::string()>& archiveSha256) {
  PlanOutcome outcome;
  outcome.plan = Planner(results, archive, page, options, outcome).run(file);
  if (!file.archiveSha256.empty()) {
    const std::string hash = archiveSha256();
    if (file.archiveSha256 != hash) {
      outcome.warnings.push_back("the file was made from an archive whose SHA-256 is " +
                                 file.archiveSha256 + "; this one's is " + hash);
    }
  }
  return outcome;
}

PlanOutcome makePlan(const ScanResults& results, Bytes archive,
                     const exporting::TranslationFile& file, const text::CodePage& page,
                     const PlanOptions& options, const std::string& archiveSha256) {
  if (!archiveSha256.empty() || file.archiveSha256.empty())
    return makePlan(results, archive, file, page, options, [&] { return archiveSha256; });
  // The hash is a pass over the whole archive: it runs on a thread of its own
  // while the plan is made.
  std::string hash;
  std::jthread hashing([&hash, archive] { hash = exporting::sha256Hex(archive); });
  return makePlan(results, archive, file, page, options, [&] {
    hashing.join();
    return hash;
  });
}

const char* placementName(Placement placement) {
  switch (placement) {
    case Placement::kInPlace:
      return "in place";
    case Placement::kMoved:
      return "moved";
    case Placement::kGrown:
      return "grown";
  }
  return "";
}

}  // namespace wad::patch
