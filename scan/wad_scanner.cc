/*
 * Runs one scan in two phases over one open file: validate() checks the directory's rows and hands
 * the accepted entries to the results, then search() lists those entries one by one and looks for
 * texts in their subfiles. Both scan() overloads open a source and meet in run(), which resets the
 * results and closes the file however the scan ends. A phase that stops early returns its report
 * at once, so search() starts only when validate() got through every row.
 */
#include "wad_scanner.h"

#include <algorithm>

#include "entry_validation.h"
#include "little_endian.h"

namespace wad {

const char kOpenFailedMessage[] = "Can`t open WAD";
const char kHeaderReadFailedMessage[] = "Header read error!";
const char kValidationReadFailedMessage[] = "Sufiles read error!";
const char kCancelledMessage[] = "Scan cancelled";

// An atomic built on a lock could deadlock when the handler interrupts the thread that holds it.
static_assert(std::atomic<bool>::is_always_lock_free,
              "the cancel flag is set from signal handlers");

namespace {

// Releases the file on every way out of a scan.
class FileCloser {
 public:
  FileCloser(ArchiveFile& file, TextSearch& search) : file_(file), search_(search) {}
  ~FileCloser() {
    file_.close();
    // The search object outlives the scan, so scratch from a very large subfile would otherwise
    // stay held between scans.
    search_.releaseScratch();
  }

 private:
  ArchiveFile& file_;
  TextSearch& search_;
};

ScanReport cancelledReport() { return {ScanOutcome::kCancelled, kCancelledMessage}; }

// The bytes the search of a subfile may read, as far as progress tells.
int64_t searchBytes(const Subfile& subfile) { return std::max<int64_t>(subfile.size, 0); }

std::string memoryAmount(size_t bytes) {
  // Whole MiB, rounded down: 1572864 bytes give "1 MiB".
  if (bytes >= (size_t(1) << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

ScanReport WadScanner::scan(const std::string& path, ScanResults& results, ScanObserver* observer) {
  if (!file_.open(path)) return {ScanOutcome::kOpenFailed, kOpenFailedMessage};
  return run(results, observer);
}

ScanReport WadScanner::scan(std::unique_ptr<ArchiveSource> source, ScanResults& results,
                            ScanObserver* observer) {
  if (!source) return {ScanOutcome::kOpenFailed, kOpenFailedMessage};
  file_.open(std::move(source));
  return run(results, observer);
}

ScanReport WadScanner::run(ScanResults& results, ScanObserver* observer) {
  FileCloser closer(file_, search_);
  if (observer) observer->fileOpened();
  results.reset();
  ScanProgress progress(observer, cancelFlag_, progressInterval_);
  if (progress.cancelled()) return cancelledReport();
  ScanReport report = validate(results, progress);
  if (report.outcome != ScanOutcome::kComplete) return report;
  return search(results, observer, progress);
}

ScanReport WadScanner::validate(ScanResults& results, ScanProgress& progress) {
  uint8_t directory[kDirectoryBytes];
  progress.addToTotal(kDirectoryBytes);
  progress.beginPart(kDirectoryBytes);
  file_.seek(0);
  if (!file_.readExact(directory, sizeof directory))
    return {ScanOutcome::kHeaderReadFailed, kHeaderReadFailedMessage};
  progress.endPart();
  // This first pass only counts the tables to read, so the progress total covers them all before
  // the first is read.
  for (int row = 1; row <= kDirectoryRows; ++row) {
    const uint8_t* fields = directory + kDirectoryRowBytes * size_t(row - 1);
    if (isCandidateRow(decodeInt32(fields), decodeInt32(fields + kWordBytes)))
      progress.addToTotal(kSubfileTableBytes);
  }

  for (int row = 1; row <= kDirectoryRows; ++row) {
    const uint8_t* fields = directory + kDirectoryRowBytes * size_t(row - 1);
    const int32_t entryOffset = decodeInt32(fields);
    const int32_t entrySize = decodeInt32(fields + kWordBytes);
    if (!isCandidateRow(entryOffset, entrySize)) {
      results.setRowReason(row, whyNotCandidate(entryOffset, entrySize));
      continue;
    }
    // Validation stops like a failed read: no entry is listed.
    if (!progress.checkpoint(0)) return cancelledReport();

    uint8_t table[kSubfileTableBytes];
    progress.beginPart(kSubfileTableBytes);
    file_.seek(entryOffset);
    if (!file_.readExact(table, sizeof table)) {
      // The failed read does not tell how much was there, so the table is read again to count its
      // bytes for the row's reason; the scan fails whatever this read gets.
      file_.seek(entryOffset);
      const size_t there = file_.readUpTo(table, sizeof table);
      results.setRowReason(row, {RowCheck::kTableReadFailed, 0, entryOffset, int64_t(there)});
      // Entries accepted so far stay unlisted, so the window shows none of them.
      return {ScanOutcome::kValidationReadFailed, kValidationReadFailedMessage};
    }
    progress.endPart();
    RowReason why{RowCheck::kListed};
    if (auto entry = validateSubfileTable(entryOffset, entrySize, table, &why)) {
      // Subfile sizes join the total here, so it is complete before search() begins. A negative
      // size counts as 0: 100, -1 and 50 add 150.
      for (int n = 0; n < entry->subfileCount; ++n)
        progress.addToTotal(searchBytes(entry->subfiles[size_t(n)]));
      results.acceptEntry(
          row, entry->extendedLayout,
          std::span<const Subfile>(entry->subfiles.data(), size_t(entry->subfileCount)));
    }
    results.setRowReason(row, why);
  }
  return {};
}

ScanReport WadScanner::search(ScanResults& results, ScanObserver* observer,
                              ScanProgress& progress) {
  // One budget for all tables of the scan: with 100 MiB and a first table of 30 MiB, the next
  // search may take 70.
  size_t memoryLeft = textMemoryLimit_;
  // A text memory limit of 0 still holds what it can (windows): only a hold
  // limit set to kHoldNothing reads everything through the file.
  search_.setHoldLimit(holdLimit_ ? *holdLimit_ : std::max<size_t>(textMemoryLimit_, 1));
  // Each entry is listed before its subfiles are searched, so it stays in the results when the
  // search stops halfway.
  while (results.listedCount() < results.acceptedCount()) {
    const int entryNumber = results.beginListingNext();
    if (observer) observer->entryListed(entryNumber);
    const int subfiles = results.subfileCount(entryNumber);
    const bool extended = results.extendedLayout(entryNumber);
    for (int n = 1; n <= subfiles; ++n) {
      results.clearTextTable(entryNumber, n);
      const Subfile subfile = results.subfile(entryNumber, n);
      if (!progress.checkpoint(0)) return cancelledReport();
      progress.beginPart(searchBytes(subfile));
      SharedTextTable table;
      const SearchEnd found = search_.run(subfile, extended, memoryLeft, progress, table);
      progress.endPart();
      switch (found) {
        case SearchEnd::kFinished:
          // The size is read before the table is moved away. The subtraction is unsigned and
          // relies on run() finishing only with a table within the budget it was given.
          memoryLeft -= table->memoryBytes();
          results.storeTextTable(entryNumber, n, std::move(table));
          break;
        case SearchEnd::kNoTextTable:
          // Not a failure of the scan: the reason is kept and the next subfile is searched.
          results.setNoTableReason(entryNumber, n, search_.noTableReason());
          break;
        case SearchEnd::kReadFailed:
          // The error text is taken while the file is still open; run() closes it afterwards.
          return {ScanOutcome::kSearchReadFailed, file_.error()};
        case SearchEnd::kCancelled:
          return cancelledReport();
        case SearchEnd::kOverBudget:
          return {ScanOutcome::kTextMemoryLimit,
                  "Too many texts: entry " + std::to_string(entryNumber) + ", subfile " +
                      std::to_string(n) + " would take the texts over " +
                      memoryAmount(textMemoryLimit_) + "; the scan stops here"};
      }
    }
  }
  return {};
}

}  // namespace wad
