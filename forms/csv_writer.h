// The texts as CSV for translators, in the column order of translate-toolkit
// and Weblate:
//   location,source,target,id,fuzzy,context,translator_comments,developer_comments
// A header row, then one row per text: `location` and `context` as the PO
// file's reference and msgctxt, `source` as its msgid (the body decoded from
// the chosen code page, or the escaped form when there is no body),
// `developer_comments` its extracted comments, one per line (a body's bytes
// that are no printable character are "[$XX]" in both). UTF-8, RFC 4180:
// every field quoted (so leading spaces, commas, quotes and line breaks read
// back exactly, whatever a reader's dialect sniffing guesses), quotes doubled,
// rows ended by CR LF.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"
#include "text_renderer.h"

namespace wad::exporting {

class CsvWriter {
 public:
  // Writes the header row. `archives` names, as the file will name them, every
  // archive whose rows follow. REQUIRES: `page` and `out` outlive this writer.
  CsvWriter(std::span<const std::string> archives, const text::CodePage& page, Output& out);

  // One row per text that `selection` keeps, in listed order.
  // REQUIRES: `archive` is one of the names given to the constructor.
  void write(const ScanResults& results, std::string_view archive, const Selection& selection);

 private:
  Output& out_;
  TextRenderer source_;
  ByteForms<3> escapedCsv_;  // an escaped form as a source field
  bool archiveInContext_;
};

}  // namespace wad::exporting
