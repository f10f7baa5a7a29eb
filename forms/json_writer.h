// JSON Lines: one object per entry, subfile and text, and a last outcome line.
// A stable form for scripts (the README shows it).
#pragma once

#include <string_view>

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"
#include "text_renderer.h"
#include "wad_scanner.h"

namespace wad::exporting {

// Text that is ASCII or UTF-8 already, inside a JSON string (without its
// quotes): every form and report that writes JSON Lines escapes with this.
void appendJsonText(std::string_view text, std::string& out);

// Bodies are decoded from `page` with their exact characters; a byte the code
// page cannot map is "$XX". With `withDecoded`, each text line also has
// "decoded": the decoded form (people_escape.h) as a JSON string.
class JsonWriter {
 public:
  // REQUIRES: `page` and `out` outlive this writer.
  JsonWriter(const text::CodePage& page, Output& out, bool withDecoded = false);

  // {"type":"archive","path":"..."}: the archive whose lines follow, when one
  // output holds several. A path that is not UTF-8 is shown as printableName does.
  void writeArchive(std::string_view path);
  // The entry, subfile and text lines of what `selection` keeps. An archive's
  // lines may be written in pieces of rows (Selection::firstRow, endRow).
  void writeEntries(const ScanResults& results, const Selection& selection);
  // The last line of an archive's lines.
  void writeOutcome(const ScanReport& report);

 private:
  Output& out_;
  bool withDecoded_;
  TextRenderer body_;
  TextRenderer decoded_;
  ByteForms<3> escaped_;
};

// The name a script sees for an outcome: "complete", "open-failed", ...
const char* outcomeName(ScanOutcome outcome);

}  // namespace wad::exporting
