// Which part of a scan's results an output shows, and the one walk over it that
// every writer uses.
#pragma once

#include <cstdint>
#include <optional>

#include "scan_results.h"

namespace wad::exporting {

// Everything listed, one entry, or one subfile of one entry.
struct Selection {
  std::optional<int> entry;
  std::optional<int> subfile;  // only with entry
};

inline bool wantEntry(const Selection& s, int entry) { return !s.entry || *s.entry == entry; }
inline bool wantSubfile(const Selection& s, int subfile) {
  return !s.subfile || *s.subfile == subfile;
}
// With a subfile chosen, an entry is shown only when it has that subfile.
inline bool showEntry(const ScanResults& r, const Selection& s, int entry) {
  return wantEntry(s, entry) && (!s.subfile || *s.subfile <= r.subfileCount(entry));
}

// Visits what the selection keeps, in listed order: onEntry(entry), then
// onSubfile(entry, n) for each of its subfiles that is kept.
template <class OnEntry, class OnSubfile>
void forEachShown(const ScanResults& r, const Selection& s, OnEntry onEntry, OnSubfile onSubfile) {
  for (int row = 0; row < r.listedCount(); ++row) {
    const int entry = r.listedEntryAt(row);
    if (!showEntry(r, s, entry)) continue;
    onEntry(entry);
    for (int n = 1; n <= r.subfileCount(entry); ++n) {
      if (wantSubfile(s, n)) onSubfile(entry, n);
    }
  }
}

// The number of texts the selection keeps (a window's progress counts them).
inline int64_t shownTextCount(const ScanResults& r, const Selection& s) {
  int64_t count = 0;
  forEachShown(
      r, s, [](int) {}, [&](int entry, int n) { count += int64_t(r.textTable(entry, n)->size()); });
  return count;
}

}  // namespace wad::exporting
