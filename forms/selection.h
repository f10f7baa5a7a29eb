// Which part of a scan's results an output shows, and the one walk over it that
// every writer uses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "scan_results.h"

namespace wad::exporting {

// Everything listed, one entry, or one subfile of one entry; and with a find,
// only the texts it keeps.
struct Selection {
  std::optional<int> entry = std::nullopt;
  std::optional<int> subfile = std::nullopt;  // only with entry
  // When set, only the texts (their raw bytes) for which this is true are
  // shown, and only the entries and subfiles that have one. Called once per
  // text of the chosen subfiles, in listed order.
  std::function<bool(Bytes text)> keepsText = nullptr;
  // Only the listed rows [firstRow, endRow) (0-based, in listed order); when
  // endRow is not set, up to the last listed row. A scan still running may be
  // read this way up to the rows it has settled (ScanObserver::entryListed),
  // so that an output is written in pieces while the scan goes on.
  // REQUIRES: 0 <= firstRow, endRow <= the rows listed.
  int firstRow = 0;
  std::optional<int> endRow = std::nullopt;
};

inline bool wantEntry(const Selection& s, int entry) { return !s.entry || *s.entry == entry; }
inline bool wantSubfile(const Selection& s, int subfile) {
  return !s.subfile || *s.subfile == subfile;
}
// With a subfile chosen, an entry is shown only when it has that subfile.
inline bool showEntry(const ScanResults& r, const Selection& s, int entry) {
  return wantEntry(s, entry) && (!s.subfile || *s.subfile <= r.subfileCount(entry));
}

// The texts of one subfile that an output shows, by their index in its text
// table, ascending: all of them, or those a find kept.
class ShownTexts {
 public:
  static ShownTexts all(size_t count) { return ShownTexts(count, nullptr); }
  // REQUIRES: `kept` outlives the ShownTexts.
  static ShownTexts only(const std::vector<uint32_t>& kept) { return ShownTexts(0, &kept); }

  size_t size() const { return kept_ ? kept_->size() : count_; }
  // The index of the k-th text shown. REQUIRES: k < size().
  size_t operator[](size_t k) const { return kept_ ? (*kept_)[k] : k; }

 private:
  ShownTexts(size_t count, const std::vector<uint32_t>* kept) : count_(count), kept_(kept) {}
  size_t count_;
  const std::vector<uint32_t>* kept_;
};

namespace internal {
// Calls onSubfile(entry, n, texts), or onSubfile(entry, n) when it takes no texts.
template <class OnSubfile>
void visitSubfile(OnSubfile& onSubfile, int entry, int n, const ShownTexts& texts) {
  if constexpr (std::is_invocable_v<OnSubfile&, int, int, const ShownTexts&>)
    onSubfile(entry, n, texts);
  else
    onSubfile(entry, n);
}
}  // namespace internal

// Visits what the selection keeps, in listed order: onEntry(entry), then
// onSubfile(entry, n, texts) for each of its subfiles that is kept, with the
// texts shown of it (or onSubfile(entry, n)). With a find, an entry or
// subfile with no text kept is left out.
template <class OnEntry, class OnSubfile>
void forEachShown(const ScanResults& r, const Selection& s, OnEntry onEntry, OnSubfile onSubfile) {
  std::vector<std::vector<uint32_t>> kept;  // with a find: per subfile of the entry
  // Listed rows are the first accepted ones. With endRow given, the listed
  // count (which a running scan moves) is not read.
  const int endRow = s.endRow ? std::min(*s.endRow, r.acceptedCount()) : r.listedCount();
  for (int row = std::max(s.firstRow, 0); row < endRow; ++row) {
    const int entry = r.acceptedEntryAt(row);
    if (!showEntry(r, s, entry)) continue;
    const int subfiles = r.subfileCount(entry);
    if (!s.keepsText) {
      onEntry(entry);
      for (int n = 1; n <= subfiles; ++n) {
        if (wantSubfile(s, n))
          internal::visitSubfile(onSubfile, entry, n,
                                 ShownTexts::all(r.textTable(entry, n)->size()));
      }
      continue;
    }
    kept.assign(size_t(subfiles), {});
    bool any = false;
    for (int n = 1; n <= subfiles; ++n) {
      if (!wantSubfile(s, n)) continue;
      const SharedTextTable table = r.textTable(entry, n);
      std::vector<uint32_t>& texts = kept[size_t(n - 1)];
      for (size_t i = 0; i < table->size(); ++i)
        if (s.keepsText(table->text(i))) texts.push_back(uint32_t(i));
      any = any || !texts.empty();
    }
    if (!any) continue;
    onEntry(entry);
    for (int n = 1; n <= subfiles; ++n) {
      if (!kept[size_t(n - 1)].empty())
        internal::visitSubfile(onSubfile, entry, n, ShownTexts::only(kept[size_t(n - 1)]));
    }
  }
}

// One text an output shows, as forEachShownText hands it on.
struct ShownText {
  int entry;
  int subfile;
  size_t index;  // in its subfile's text table
  const Subfile& place;
  const subsublist_& record;
  Bytes text;
};

// The walk every form's texts take: forEachShown's, with onText(text) for each
// text shown, in order, after its subfile's onSubfile.
template <class OnEntry, class OnSubfile, class OnText>
void forEachShownText(const ScanResults& r, const Selection& s, OnEntry onEntry,
                      OnSubfile onSubfile, OnText onText) {
  forEachShown(r, s, onEntry, [&](int entry, int n, const ShownTexts& texts) {
    internal::visitSubfile(onSubfile, entry, n, texts);
    const Subfile place = r.subfile(entry, n);
    const SharedTextTable table = r.textTable(entry, n);
    for (size_t k = 0; k < texts.size(); ++k) {
      const size_t i = texts[k];
      onText(ShownText{entry, n, i, place, table->record(i), table->text(i)});
    }
  });
}

// Only onText, for forms that print nothing per entry or subfile.
template <class OnText>
void forEachShownText(const ScanResults& r, const Selection& s, OnText onText) {
  forEachShownText(
      r, s, [](int) {}, [](int, int) {}, onText);
}

// The number of texts the selection keeps (a window's progress counts them).
inline int64_t shownTextCount(const ScanResults& r, const Selection& s) {
  int64_t count = 0;
  forEachShown(
      r, s, [](int) {}, [&](int, int, const ShownTexts& texts) { count += int64_t(texts.size()); });
  return count;
}

}  // namespace wad::exporting
