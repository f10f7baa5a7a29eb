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
  if (options.po) po_.emplace(names_, page, out);
  if (options.csv) csv_.emplace(names_, page, out);
  if (!options.find.empty()) find_.emplace(QString::fromUtf8(options.find), options.regex);
}

void ArchiveOutput::write(size_t index, const ArchiveScan& scan) {
  const Options& o = options_;
  const std::string& path = o.archives.at(index);
  exporting::Selection selection{o.entry, o.subfile, {}};
  if (find_) {
    selection.keepsText = [this](Bytes text) {
      return !(cancel_ && cancel_->load()) && find_->textMatches(text, page_);
    };
  }
  const bool many = o.archives.size() > 1;
  if (o.json) {
    if (many) exporting::writeJsonArchive(path, out_);
    exporting::writeJson(
        scan.results, scan.report, selection, page_, out_,
        [&] {
          if (o.explain) exporting::writeReasonsJson(scan.results, selection, out_);
        },
        o.decoded);
    return;
  }
  if (po_) return po_->write(scan.results, path, selection);
  if (csv_) return csv_->write(scan.results, path, selection);
  if (many) {
    out_.buffer() += "archive " + shownPath(path) + "\n";
  }
  if (o.summary) {
    exporting::writeSummary(scan.results, selection, out_);
  } else {
    const auto form = o.body      ? exporting::TextForm::kBody
                      : o.decoded ? exporting::TextForm::kDecoded
                                  : exporting::TextForm::kEscaped;
    exporting::writeLines(scan.results, selection, form, page_, out_);
  }
  if (o.explain) exporting::writeReasonsLines(scan.results, selection, page_, out_);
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
