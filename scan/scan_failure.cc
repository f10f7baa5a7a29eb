/*
 * Turns the outcome of a failed scan into an explanation by going back to the file itself or to
 * the row reasons the scan recorded; other outcomes give an empty string.
 */
#include "scan_failure.h"

#include <filesystem>

#include "archive_format.h"
#include "archive_source.h"
#include "scan_reasons.h"

namespace wad {

std::string failureReason(const std::string& path, const ScanReport& report,
                          const ScanResults& results) {
  switch (report.outcome) {
    case ScanOutcome::kOpenFailed:
      return whyCannotOpen(path);
    case ScanOutcome::kHeaderReadFailed: {
      std::error_code error;
      // The error_code overload reports failure without throwing; a size that cannot be had leaves
      // nothing to say.
      const auto size = std::filesystem::file_size(path, error);
      if (error) return "";
      return "does not look like a WAD archive: it holds " + std::to_string(size) +
             " bytes, fewer than the " + std::to_string(kDirectoryBytes) + " of a directory";
    }
    case ScanOutcome::kValidationReadFailed:
      // Rows are tried in ascending order, so the lowest-numbered one with an unread table is
      // named.
      for (int row = 1; row <= kDirectoryRows; ++row) {
        const RowReason why = results.rowReason(row);
        if (why.check == RowCheck::kTableReadFailed)
          return "does not look like a WAD archive: row " + std::to_string(row) + ": " +
                 describe(why);
      }
      return "";
    default:
      return "";
  }
}

}  // namespace wad
