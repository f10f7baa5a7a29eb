// One whole scan of an archive: open it, read its directory, validate every
// entry, then search each accepted entry's subfiles for texts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "archive_file.h"
#include "archive_source.h"
#include "scan_observer.h"
#include "scan_progress.h"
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
  kCancelled,             // "Scan cancelled"; listed entries stay, as for a read failure
};

extern const char kOpenFailedMessage[];
extern const char kHeaderReadFailedMessage[];
extern const char kValidationReadFailedMessage[];
extern const char kCancelledMessage[];

struct ScanReport {
  ScanOutcome outcome = ScanOutcome::kComplete;
  std::string message;  // empty when complete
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
  // and a message that names the entry and subfile. A file that maps is
  // searched in its mapping when a subfile is larger than this limit, or at
  // least as large as setMapFrom says (which takes address space, not
  // memory). Otherwise a subfile up to this size is held in memory while it is
  // searched, and a larger one is searched in two windows of half this size at
  // a time, so that a scan takes at most about twice this limit, and the
  // 64 MiB at most that a large subfile's candidates take
  // (CandidateSweep::kMaxCandidates). Either way it reads in proportion to the
  // archive's size (TextSearch::readBound).
  void setTextMemoryLimit(size_t bytes) { textMemoryLimit_ = bytes; }
  // The smallest subfile searched in the file's mapping (TextSearch::setMapFrom,
  // 512 MiB by default); tests lower it to map small archives.
  void setMapFrom(size_t bytes) { search_.setMapFrom(bytes); }
  // The largest subfile held in memory while it is searched, when it does not
  // map (TextSearch::setHoldLimit); larger ones are searched in windows of
  // half this size. By default it follows the text memory limit.
  // TextSearch::kHoldNothing reads every subfile through the file's cache, as
  // when the memory for held bytes cannot be had; tests use it, and small
  // limits, to run one archive through each way of searching.
  void setHoldLimit(size_t bytes) { holdLimit_ = bytes; }
  static constexpr size_t kDefaultTextMemoryLimit = size_t(1) << 30;

  // A flag another thread (or a signal handler: it is lock-free) sets to stop
  // the scan: the scan checks it at least every few milliseconds and ends with
  // kCancelled, like a failure in the search phase. A flag already set when a
  // scan starts ends it right after the file opens (fileOpened is still sent
  // and the results reset). Null, the default: no cancel.
  // REQUIRES: the flag outlives every scan that reads it.
  void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag_ = flag; }

  // The least time between two progress reports (tests shorten it to see every
  // checkpoint).
  void setProgressInterval(std::chrono::milliseconds interval) { progressInterval_ = interval; }

 private:
  ScanReport run(ScanResults& results, ScanObserver* observer);
  ScanReport validate(ScanResults& results, ScanProgress& progress);
  ScanReport search(ScanResults& results, ScanObserver* observer, ScanProgress& progress);

  ArchiveFile file_;
  TextSearch search_;
  size_t textMemoryLimit_ = kDefaultTextMemoryLimit;
  std::optional<size_t> holdLimit_;
  const std::atomic<bool>* cancelFlag_ = nullptr;
  std::chrono::milliseconds progressInterval_ = ScanProgress::kReportInterval;
};

}  // namespace wad
