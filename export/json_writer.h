// JSON Lines: one object per entry, subfile and text, and a last outcome line.
// A stable form for scripts (the README shows it).
#pragma once

#include <functional>
#include <string_view>

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"
#include "wad_scanner.h"

namespace wad::exporting {

// Bodies are decoded from `page` with their exact characters; a byte the code
// page cannot map is "$XX".
// `beforeOutcome`, when given, writes more lines (--explain's) before the
// outcome line, which stays the last. With `withDecoded`, each text line also
// has "decoded": the decoded form (people_escape.h) as a JSON string.
void writeJson(const ScanResults& results, const ScanReport& report, const Selection& selection,
               const text::CodePage& page, Output& out,
               const std::function<void()>& beforeOutcome = {}, bool withDecoded = false);

// {"type":"archive","path":"..."}: the archive whose lines follow, when one
// output holds several. A path that is not UTF-8 is shown as printableName does.
void writeJsonArchive(std::string_view path, Output& out);

// The name a script sees for an outcome: "complete", "open-failed", ...
const char* outcomeName(ScanOutcome outcome);

}  // namespace wad::exporting
