// JSON Lines: one object per entry, subfile and text, and a last outcome line.
// A stable form for scripts (the README shows it).
#pragma once

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"
#include "wad_scanner.h"

namespace wad::exporting {

// Bodies are decoded from `page` with their exact characters; a byte the code
// page cannot map is "$XX".
void writeJson(const ScanResults& results, const ScanReport& report, const Selection& selection,
               const text::CodePage& page, Output& out);

// The name a script sees for an outcome: "complete", "open-failed", ...
const char* outcomeName(ScanOutcome outcome);

}  // namespace wad::exporting
