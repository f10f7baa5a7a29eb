// One face for every output form: the dumper and the window choose a form once,
// get a printer for it, and from then on only say what to print, never which
// form it is in.
//
// A printer is fed one archive at a time, in order:
//   beginArchive(i)                      the line that opens archive i, if any
//   writeRows(results, selection) ...    the listed rows the selection keeps,
//                                        whole or in pieces (Selection::firstRow,
//                                        endRow) while the scan goes on
//   endArchive(results, selection, report)  what needs the whole archive (the
//                                        summary, --explain's reasons) and the
//                                        outcome
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"
#include "wad_scanner.h"

namespace wad::exporting {

// Every form a scan's results can be printed in.
enum class Form {
  kLines,         // people's lines, each text in its escaped form
  kBodyLines,     // people's lines, each text's body
  kDecodedLines,  // people's lines, each whole text decoded
  kJson,          // JSON Lines
  kJsonDecoded,   // JSON Lines whose texts also carry their decoded form
  kSummary,       // per entry the text count of each subfile, and a total
  kPo,            // a gettext template for translators
  kCsv,           // CSV for translators
};

struct PrinterSettings {
  // Every archive printed, in order, as the output names them (a PO or CSV
  // file names them all in its header or contexts).
  std::span<const std::string> archives;
  // With `explain`, each archive ends with why its rows are not listed and its
  // subfiles have no text table (people's lines, JSON and the summary; the
  // translators' forms hold texts only).
  bool explain = false;
  // PO with one archive: its SHA-256, which the header names; empty for none.
  std::string archiveSha256 = {};
};

class Printer {
 public:
  virtual ~Printer() = default;

  // Opens archive `index` of the settings' archives. With several archives,
  // JSON writes {"type":"archive","path":...} and people's lines and the
  // summary an "archive PATH" line.
  virtual void beginArchive(size_t index) = 0;
  // The listed rows of the open archive that `selection` keeps. Called for
  // consecutive pieces of rows, or once for all; the output is the same.
  virtual void writeRows(const ScanResults& results, const Selection& selection) = 0;
  // Closes the open archive, whose rows are all written (all listed rows).
  virtual void endArchive(const ScanResults& results, const Selection& selection,
                          const ScanReport& report) = 0;
};

// The printer of `form`. The translators' forms write their header here.
// REQUIRES: `page`, `out` and the settings' archives outlive the printer.
std::unique_ptr<Printer> makePrinter(Form form, const PrinterSettings& settings,
                                     const text::CodePage& page, Output& out);

}  // namespace wad::exporting
