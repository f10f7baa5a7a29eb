// One whole scan of an archive: open it, read its directory, validate every
// entry, then search each accepted entry's subfiles for texts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "archive_file.h"
#include "archive_source.h"
#include "scan_results.h"
#include "text_search.h"

namespace wad {

enum class ScanOutcome {
  kComplete,
  kOpenFailed,            // "Can`t open WAD"; results untouched
  kHeaderReadFailed,      // "Header read error!"
  kValidationReadFailed,  // "Sufiles read error!"; no entry listed
  kSearchReadFailed,      // the file layer's read-error text; listed entries stay
  kTextMemoryLimit,       // "Too many texts: ..."; listed entries stay, as for a read failure
};

extern const char kOpenFailedMessage[];
extern const char kHeaderReadFailedMessage[];
extern const char kValidationReadFailedMessage[];

struct ScanReport {
  ScanOutcome outcome = ScanOutcome::kComplete;
  std::string message;  // empty when complete
};

// What a scan tells its caller while it runs.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // The file is open; nothing has been read yet.
  virtual void fileOpened() {}
  // An accepted entry is listed, before its subfiles are searched.
  virtual void entryListed(int entryNumber) { (void)entryNumber; }
};

class WadScanner {
 public:
  WadScanner() : search_(file_) {}

  ScanReport scan(const std::string& path, ScanResults& results, ScanObserver* observer = nullptr);
  // Scans an already opened archive (tests, fuzzing); null counts as a failed open.
  ScanReport scan(std::unique_ptr<ArchiveSource> source, ScanResults& results,
                  ScanObserver* observer = nullptr);

  // The memory all text tables of one scan may take together. An archive whose
  // texts would need more ends the scan in the search phase with kTextMemoryLimit
  // and a message that names the entry and subfile.
  void setTextMemoryLimit(size_t bytes) { textMemoryLimit_ = bytes; }
  static constexpr size_t kDefaultTextMemoryLimit = size_t(1) << 30;

 private:
  ScanReport run(ScanResults& results, ScanObserver* observer);
  ScanReport validate(ScanResults& results);
  ScanReport search(ScanResults& results, ScanObserver* observer);

  ArchiveFile file_;
  TextSearch search_;
  size_t textMemoryLimit_ = kDefaultTextMemoryLimit;
};

}  // namespace wad
