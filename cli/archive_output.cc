/*
 * Prints the listed rows of one or more scanned archives through a single printer, and words the
 * notes and exit status that go with a scan. Rows can go out in parts while a scan is still
 * running: writeSettled prints those that are final so far, and write prints the rest and closes
 * the archive. Both go through begin, which creates the printer on first use and opens each
 * archive once. The count of rows already written links the calls, so each part starts where the
 * last one stopped.
 */
#include "archive_output.h"

#include <filesystem>

#include "archive_hash.h"
#include "scan_failure.h"
#include "text_forms.h"
#include "text_notes.h"

namespace wad::cli {
namespace {

// A path as a person reads it on a terminal.
std::string shownPath(const std::string& path) { return exporting::printableName(path); }

// Any other outcome counts as read, a cancelled or failed scan included, so a selected entry can
// still be looked up in its results.
bool directoryWasRead(ScanOutcome outcome) {
  return outcome != ScanOutcome::kOpenFailed && outcome != ScanOutcome::kHeaderReadFailed;
}

}  // namespace

ArchiveOutput::ArchiveOutput(const Options& options, const text::CodePage& page,
                             exporting::Output& out, const std::atomic<bool>* cancel)
    : options_(options), page_(page), out_(out), cancel_(cancel) {
  // A translator's file names each archive by its file name (the path as
  // typed would change the contexts with the folder they were made in).
  const bool translators =
      options.form == exporting::Form::kPo || options.form == exporting::Form::kCsv;
  // Names are kept in the order of options.archives, since the index given to begin picks the
  // archive by position.
  for (const std::string& path : options.archives)
    names_.push_back(translators ? exporting::archiveFileName(path) : path);
  if (!options.find.empty())
    find_.emplace(QString::fromUtf8(options.find), options.regex, options.caseSensitive);
}

// Without a search text keepsText stays empty. With one, it captures `this`, so the selection must
// not outlive this object.
exporting::Selection ArchiveOutput::selection() {
  exporting::Selection selection{options_.entry, options_.subfile, {}};
  if (find_) {
    // Once cancelled, it rejects every text without searching it, so a long listing ends quickly.
    selection.keepsText = [this](Bytes text) {
      return !(cancel_ && cancel_->load()) && text::foundIn(*find_, text, &page_).has_value();
    };
  }
  return selection;
}

void ArchiveOutput::begin(size_t index) {
  // Lets writeSettled run many times for one archive, and write after it, without starting the
  // archive again or resetting the row count.
  if (begun_ == index) return;
  if (!printer_) {
    // The printer writes its header now, while the scan goes on: a template of
    // one archive names its hash, read here in the meantime.
    exporting::PrinterSettings settings{names_, options_.explain, {}};
    // With several archives the hash stays empty, as the setting holds only one.
    if (options_.form == exporting::Form::kPo && names_.size() == 1)
      settings.archiveSha256 = exporting::fileSha256Hex(options_.archives.front(), cancel_);
    printer_ = exporting::makePrinter(options_.form, settings, page_, out_);
  }
  begun_ = index;
  rowsWritten_ = 0;
  printer_->beginArchive(index);
}

// Prints from the first unwritten row up to but not including `endRow`, or to the end of the list
// when it is null. After calls with 40 and then 100, the second has covered rows 40 to 99.
void ArchiveOutput::writeRows(const ScanResults& results, std::optional<int> endRow) {
  exporting::Selection shown = selection();
  shown.firstRow = rowsWritten_;
  shown.endRow = endRow;
  printer_->writeRows(results, shown);
  rowsWritten_ = endRow ? *endRow : results.listedCount();
}

void ArchiveOutput::writeSettled(size_t index, const ScanResults& results, int settledRows) {
  begin(index);
  // A count that has not grown prints no rows, though begin has already opened the archive.
  if (settledRows > rowsWritten_) writeRows(results, settledRows);
}

void ArchiveOutput::write(size_t index, const ArchiveScan& scan) {
  begin(index);
  writeRows(scan.results, std::nullopt);
  // Takes a fresh selection with no row limits, so the closing part covers the whole archive and
  // not just the last rows written.
  printer_->endArchive(scan.results, selection(), scan.report);
}

std::vector<std::string> notesOn(const Options& o, const std::string& path,
                                 const ArchiveScan& scan) {
  std::vector<std::string> notes;
  const std::string head = "wadtexts: " + shownPath(path) + ": ";
  const ScanOutcome outcome = scan.report.outcome;
  if (outcome != ScanOutcome::kComplete) {
    const std::string why = failureReason(path, scan.report, scan.results);
    notes.push_back(head + scan.report.message + (why.empty() ? "" : " (" + why + ")") + "\n");
  }
  // Without a directory nothing is known of the entry, so the failure note above stands alone.
  if (!o.entry || !directoryWasRead(outcome)) return notes;

  const int entry = *o.entry;
  const RowReason row = scan.results.rowReason(entry);
  // Subfile numbers count from 1: in an entry with 3 subfiles, 3 is listed and 4 gets the note.
  if (row.check != RowCheck::kListed) {
    notes.push_back(head + "entry " + std::to_string(entry) + " is not listed: " + describe(row) +
                    "\n");
  } else if (o.subfile && *o.subfile > scan.results.subfileCount(entry)) {
    const int count = scan.results.subfileCount(entry);
    notes.push_back(head + "subfile " + std::to_string(*o.subfile) + " of entry " +
                    std::to_string(entry) + " is not listed: the entry has " +
                    (count == 0 ? std::string("no subfiles")
                                : std::to_string(count) + (count == 1 ? " subfile" : " subfiles")) +
                    " (its subfile walk stops at the first empty span)\n");
  }
  return notes;
}

// Makes the same tests as the entry and subfile notes in notesOn; change both together, or the
// result and the notes will disagree.
bool selectionNotListed(const Options& o, const ArchiveScan& scan) {
  if (!o.entry || !directoryWasRead(scan.report.outcome)) return false;
  if (scan.results.rowReason(*o.entry).check != RowCheck::kListed) return true;
  return o.subfile && *o.subfile > scan.results.subfileCount(*o.entry);
}

// Only a complete scan gives success; any outcome not named here, including one added later,
// counts as failed.
int exitStatus(const ScanReport& report) {
  switch (report.outcome) {
    case ScanOutcome::kComplete:
      return kCompleteStatus;
    case ScanOutcome::kCancelled:
      return kInterruptedStatus;
    default:
      return kFailedStatus;
  }
}

}  // namespace wad::cli
