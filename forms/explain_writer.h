// --explain: why a directory row is not listed and why a listed subfile has no
// text table, in the words of scan_reasons.h, as JSON Lines objects of their own
// types or as people's lines. Only rows and subfiles the selection keeps.
#pragma once

#include <string>

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"

namespace wad::exporting {

// {"type":"row","entry":3,"check":"too-small","value":4096,"limit":524288,
//  "reason":"size 4096 is too small for a subfile table (it must exceed 524288)"}
// {"type":"no-text-table","entry":1,"subfile":2,"check":"chunk-too-short",
//  "chunk":"leading","chunkNumber":1,"position":526408,"value":0,"limit":4,"reason":"..."}
// Numbers a check does not use are left out.
void writeReasonsJson(const ScanResults& results, const Selection& selection, Output& out);

// "row 3 not listed: size 4096 is too small ...", "rows 6-256: empty" for a
// run of empty rows, and "1_2 no text table: leading chunk 1 of 12, ...",
// escaped for people as the texts are (the sentences are ASCII).
void writeReasonsLines(const ScanResults& results, const Selection& selection,
                       const text::CodePage& page, Output& out);

// The walk both use: onRow(entry, reason) for each row not listed, then
// onSubfile(entry, n, reason) for each listed subfile without a text table.
template <class OnRow, class OnSubfile>
void forEachReason(const ScanResults& r, const Selection& s, OnRow onRow, OnSubfile onSubfile) {
  for (int entry = 1; entry <= kDirectoryRows; ++entry) {
    if (!wantEntry(s, entry)) continue;
    const RowReason why = r.rowReason(entry);
    if (why.check != RowCheck::kListed) onRow(entry, why);
  }
  for (int row = 0; row < r.listedCount(); ++row) {
    const int entry = r.listedEntryAt(row);
    if (!wantEntry(s, entry)) continue;
    for (int n = 1; n <= r.subfileCount(entry); ++n) {
      if (!wantSubfile(s, n)) continue;
      const SubfileReason why = r.noTableReason(entry, n);
      if (why.check != SubfileCheck::kTextTable) onSubfile(entry, n, why);
    }
  }
}

}  // namespace wad::exporting
