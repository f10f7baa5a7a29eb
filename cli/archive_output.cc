#include "archive_output.h"

#include <filesystem>

#include "explain_writer.h"
#include "json_writer.h"
#include "lines_writer.h"
#include "summary_writer.h"
#include "text_notes.h"

namespace wad::cli {
namespace {

// A path as a person reads it on a terminal.
std::string shownPath(const std::string& path) { return exporting::printableName(path); }

// Why a scan that read no directory or no subfile table failed, after its
// fixed message: the file does not look like a WAD archive.
std::string failureDetail(const std::string& path, const ArchiveScan& scan) {
  switch (scan.report.outcome) {
    case ScanOutcome::kOpenFailed: {
      const std::string why = whyCannotOpen(path);
      return why.empty() ? "" : " (" + why + ")";
    }
    case ScanOutcome::kHeaderReadFailed: {
      std::error_code error;
      const auto size = std::filesystem::file_size(path, error);
      if (error) return "";
      return " (does not look like a WAD archive: it holds " + std::to_string(size) +
             " bytes, fewer than the " + std::to_string(kDirectoryBytes) + " of a directory)";
    }
    case ScanOutcome::kValidationReadFailed:
      for (int row = 1; row <= kDirectoryRows; ++row) {
        const RowReason why = scan.results.rowReason(row);
        if (why.check == RowCheck::kTableReadFailed)
          return " (does not look like a WAD archive: row " + std::to_string(row) + ": " +
                 describe(why) + ")";
      }
      return "";
    default:
      return "";
  }
}

bool directoryWasRead(ScanOutcome outcome) {
  return outcome != ScanOutcome::kOpenFailed && outcome != ScanOutcome::kHeaderReadFailed;
}

}  // namespace

ArchiveOutput::ArchiveOutput(const Options& options, const text::CodePage& page,
                             exporting::Output& out, const std::atomic<bool>* cancel)
    : options_(options), page_(page), out_(out), names_(options.archives), cancel_(cancel) {
  if (options.json) json_.emplace(page, out, options.decoded);
  if (options.po) po_.emplace(names_, page, out);
  if (options.csv) csv_.emplace(names_, page, out);
  if (!options.find.empty())
    find_.emplace(QString::fromUtf8(options.find), options.regex, options.caseSensitive);
}

exporting::Selection ArchiveOutput::selection() {
  exporting::Selection selection{options_.entry, options_.subfile, {}};
  if (find_) {
    selection.keepsText = [this](Bytes text) {
      return !(cancel_ && cancel_->load()) && find_->textMatches(text, page_);
    };
  }
  return selection;
}

void ArchiveOutput::begin(size_t index) {
  if (begun_ == index) return;
  begun_ = index;
  rowsWritten_ = 0;
  if (options_.archives.size() <= 1) return;
  const std::string& path = options_.archives.at(index);
  if (json_)
    json_->writeArchive(path);
  else if (!po_ && !csv_)
    out_.buffer() += "archive " + shownPath(path) + "\n";
}

void ArchiveOutput::writeRows(size_t index, const ScanResults& results, std::optional<int> endRow) {
  const std::string& path = options_.archives.at(index);
  exporting::Selection shown = selection();
  shown.firstRow = rowsWritten_;
  shown.endRow = endRow;
  if (json_) {
    json_->writeEntries(results, shown);
  } else if (po_) {
    po_->write(results, path, shown);
  } else if (csv_) {
    csv_->write(results, path, shown);
  } else {
    const auto form = options_.body      ? exporting::TextForm::kBody
                      : options_.decoded ? exporting::TextForm::kDecoded
                                         : exporting::TextForm::kEscaped;
    exporting::writeLines(results, shown, form, page_, out_);
  }
  rowsWritten_ = endRow ? *endRow : results.listedCount();
}

void ArchiveOutput::writeSettled(size_t index, const ScanResults& results, int settledRows) {
  if (options_.summary) return;
  begin(index);
  if (settledRows > rowsWritten_) writeRows(index, results, settledRows);
}

void ArchiveOutput::write(size_t index, const ArchiveScan& scan) {
  begin(index);
  if (options_.summary)
    exporting::writeSummary(scan.results, selection(), out_);
  else
    writeRows(index, scan.results, std::nullopt);
  if (json_) {
    if (options_.explain) exporting::writeReasonsJson(scan.results, selection(), out_);
    json_->writeOutcome(scan.report);
  } else if (!po_ && !csv_ && options_.explain) {
    exporting::writeReasonsLines(scan.results, selection(), page_, out_);
  }
}

std::vector<std::string> notesOn(const Options& o, const std::string& path,
                                 const ArchiveScan& scan) {
  std::vector<std::string> notes;
  const std::string head = "wadtexts: " + shownPath(path) + ": ";
  const ScanOutcome outcome = scan.report.outcome;
  if (outcome != ScanOutcome::kComplete)
    notes.push_back(head + scan.report.message + failureDetail(path, scan) + "\n");
  if (!o.entry || !directoryWasRead(outcome)) return notes;

  const int entry = *o.entry;
  const RowReason row = scan.results.rowReason(entry);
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

bool selectionNotListed(const Options& o, const ArchiveScan& scan) {
  if (!o.entry || !directoryWasRead(scan.report.outcome)) return false;
  if (scan.results.rowReason(*o.entry).check != RowCheck::kListed) return true;
  return o.subfile && *o.subfile > scan.results.subfileCount(*o.entry);
}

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
