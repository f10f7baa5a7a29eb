// Per entry its layout and the text count of each subfile, and a total line.
#pragma once

#include "output.h"
#include "scan_results.h"
#include "selection.h"

namespace wad::exporting {

// With a find, only the entries and subfiles that have a text it keeps, and
// those texts counted.
void writeSummary(const ScanResults& results, const Selection& selection, Output& out);

}  // namespace wad::exporting
