/*
 * Tracks one position over the whole scan, finished parts plus the clamped progress of the current
 * part, so that reports stay within the total.
 */
#include "scan_progress.h"

#include <algorithm>

namespace wad {

ScanProgress::ScanProgress(ScanObserver* observer, const std::atomic<bool>* cancelFlag,
                           std::chrono::milliseconds reportInterval)
    : observer_(observer),
      cancel_(cancelFlag),
      interval_(reportInterval),
      lastReport_(Clock::now()) {}

void ScanProgress::addToTotal(int64_t bytes) { total_ += std::max<int64_t>(bytes, 0); }

void ScanProgress::beginPart(int64_t bytes) {
  // Capped at what the total has left, so addToTotal() comes first: with 80 of 100 bytes done, a
  // part of 50 counts as 20.
  partBytes_ = std::clamp<int64_t>(bytes, 0, total_ - partStart_);
}

void ScanProgress::endPart() {
  partStart_ += partBytes_;
  partBytes_ = 0;
}

bool ScanProgress::checkpoint(int64_t doneInPart) {
  if (cancelled()) return false;
  if (!observer_) return true;
  const Clock::time_point now = Clock::now();
  if (now - lastReport_ < interval_) return true;
  lastReport_ = now;
  const int64_t done = partStart_ + std::clamp<int64_t>(doneInPart, 0, partBytes_);
  reported_ = std::max(reported_, done);
  observer_->progress(reported_, total_);
  return true;
}

}  // namespace wad
