// What the dumper prints for each archive scanned: its results in the chosen
// form on the output, and the notes on standard error (a failure with the
// system's reason, a chosen entry or subfile that is not listed).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "code_page.h"
#include "options.h"
#include "output.h"
#include "printer.h"
#include "scan_many.h"
#include "text_matcher.h"

namespace wad::cli {

class ArchiveOutput {
 public:
  // Once `cancel` (when given) is set, a find keeps no more texts: a regular
  // expression that backtracks long on every text ends with Ctrl+C like a scan.
  // REQUIRES: all four outlive this object; a --regex pattern is valid
  // (parseOptions checks it).
  ArchiveOutput(const Options& options, const text::CodePage& page, exporting::Output& out,
                const std::atomic<bool>* cancel = nullptr);

  // Archive `index` of options.archives, in order. With --find, only the texts
  // that hold the text (or match the expression) in one of their three forms,
  // and the entries and subfiles they are in. With several archives, the
  // JSON form puts {"type":"archive","path":...} before each one's lines and
  // the people's lines and summary an "archive PATH" line.
  void write(size_t index, const ArchiveScan& scan);
  // The first `settledRows` listed rows of archive `index` while it is still
  // scanned (ScanManySettings::onSettled); write() then writes the rest. The
  // output is the same as write()'s alone. The summary waits for write(): its
  // totals need the whole archive.
  void writeSettled(size_t index, const ScanResults& results, int settledRows);

 private:
  // Opens archive `index`'s output, once.
  void begin(size_t index);
  // The listed rows not yet written, up to endRow (all when not set).
  void writeRows(const ScanResults& results, std::optional<int> endRow);
  exporting::Selection selection();

  const Options& options_;
  const text::CodePage& page_;
  exporting::Output& out_;
  std::vector<std::string> names_;               // the archives as the output names them
  std::unique_ptr<exporting::Printer> printer_;  // made when the first archive begins
  std::optional<size_t> begun_;                  // the archive being written
  int rowsWritten_ = 0;                          // of its listed rows
  std::optional<text::TextMatcher> find_;        // with --find
  const std::atomic<bool>* cancel_;
};

// The lines (each ending in "\n") that standard error gets for one archive:
//   wadtexts: /tmp: Can`t open WAD (Is a directory)
//   wadtexts: notes.txt: Sufiles read error! (does not look like a WAD archive: row 1: ...)
//   wadtexts: game.wad: entry 5 is not listed: size 4096 is too small ...
std::vector<std::string> notesOn(const Options& options, const std::string& path,
                                 const ArchiveScan& scan);

// Whether --entry (with --subfile) names what the archive's directory, once
// read, does not list: the dumper then exits 1.
bool selectionNotListed(const Options& options, const ArchiveScan& scan);

// 0 complete, 1 failed, 130 cancelled.
int exitStatus(const ScanReport& report);

}  // namespace wad::cli
