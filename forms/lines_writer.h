// People's lines: each entry, its subfiles, and one line per text with the
// pointer chain that led to it.
#pragma once

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"
#include "text_forms.h"

namespace wad::exporting {

using text::TextForm;

// Bodies and decoded forms are decoded from `page` and escaped as
// people_escape.h says. With a find, a subfile's line also says how many of
// its texts were found.
void writeLines(const ScanResults& results, const Selection& selection, TextForm form,
                const text::CodePage& page, Output& out);

}  // namespace wad::exporting
