// What hovering tells about what a scan did not show, in the words of the
// dumper's --explain (the sentences of scan_reasons.h):
//   "7_2 no text table: leading chunk 1 of 12, length word at 526408: length 0 is below 4"
//   "row 30 not listed: size 4096 is too small for a subfile table (it must exceed 524288)"
#pragma once

#include <QString>

#include "scan_reasons.h"
#include "scan_results.h"

namespace wadui {

QString noTextTableTip(int entry, int subfile, const wad::SubfileReason& reason);

// Every directory row that `results` does not list, a line each; rows that
// share a reason share a line ("rows 1-6, 8 not listed: empty row (offset 0,
// size 0)"), in the order of their first row. At most kMaxReasonLines lines,
// then how many more there are.
inline constexpr int kMaxReasonLines = 24;
QString rowsNotListedTip(const wad::ScanResults& results);

}  // namespace wadui
