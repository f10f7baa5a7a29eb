#include "wad_scanner.h"

#include "entry_validation.h"
#include "little_endian.h"

namespace wad {

const char kOpenFailedMessage[] = "Can`t open WAD";
const char kHeaderReadFailedMessage[] = "Header read error!";
const char kValidationReadFailedMessage[] = "Sufiles read error!";

namespace {

// Releases the file on every way out of a scan.
class FileCloser {
 public:
  FileCloser(ArchiveFile& file, TextSearch& search) : file_(file), search_(search) {}
  ~FileCloser() {
    file_.close();
    search_.releaseScratch();
  }

 private:
  ArchiveFile& file_;
  TextSearch& search_;
};

std::string memoryAmount(size_t bytes) {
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
  ScanReport report = validate(results);
  if (report.outcome != ScanOutcome::kComplete) return report;
  return search(results, observer);
}

ScanReport WadScanner::validate(ScanResults& results) {
  uint8_t directory[kDirectoryBytes];
  file_.seek(0);
  if (!file_.readExact(directory, sizeof directory))
    return {ScanOutcome::kHeaderReadFailed, kHeaderReadFailedMessage};

  for (int row = 1; row <= kDirectoryRows; ++row) {
    const uint8_t* fields = directory + kDirectoryRowBytes * size_t(row - 1);
    const int32_t entryOffset = decodeInt32(fields);
    const int32_t entrySize = decodeInt32(fields + kWordBytes);
    if (!isCandidateRow(entryOffset, entrySize)) continue;

    uint8_t table[kSubfileTableBytes];
    file_.seek(entryOffset);
    if (!file_.readExact(table, sizeof table)) {
      // Entries accepted so far stay unlisted, so the window shows none of them.
      return {ScanOutcome::kValidationReadFailed, kValidationReadFailedMessage};
    }
    if (auto entry = validateSubfileTable(entryOffset, entrySize, table)) {
      results.acceptEntry(
          row, entry->extendedLayout,
          std::span<const Subfile>(entry->subfiles.data(), size_t(entry->subfileCount)));
    }
  }
  return {};
}

ScanReport WadScanner::search(ScanResults& results, ScanObserver* observer) {
  size_t memoryLeft = textMemoryLimit_;
  while (results.listedCount() < results.acceptedCount()) {
    const int entryNumber = results.beginListingNext();
    if (observer) observer->entryListed(entryNumber);
    const int subfiles = results.subfileCount(entryNumber);
    const bool extended = results.extendedLayout(entryNumber);
    for (int n = 1; n <= subfiles; ++n) {
      results.clearTextTable(entryNumber, n);
      SharedTextTable table;
      switch (search_.run(results.subfile(entryNumber, n), extended, memoryLeft, table)) {
        case SearchResult::kTextTable:
          memoryLeft -= table->memoryBytes();
          results.storeTextTable(entryNumber, n, std::move(table));
          break;
        case SearchResult::kNoTextTable:
          break;
        case SearchResult::kReadFailed:
          return {ScanOutcome::kSearchReadFailed, file_.error()};
        case SearchResult::kOverBudget:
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
