// The scan's side of progress and cancel: counts the bytes done of the bytes
// the scan will read, passes them to the observer at most 5 times a second,
// and reads the cancel flag. The scan calls checkpoint() once per block of
// work (a block of words, a chunk read, a batch of texts), never per word: it
// costs a relaxed atomic load and a clock read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "scan_observer.h"

namespace wad {

class ScanProgress {
 public:
  // REQUIRES: observer and cancelFlag (either may be null) outlive this.
  ScanProgress(ScanObserver* observer, const std::atomic<bool>* cancelFlag,
               std::chrono::milliseconds reportInterval = kReportInterval);

  bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

  // More bytes the scan will read.
  void addToTotal(int64_t bytes);
  // A part of the work of `bytes` bytes begins (the directory, a subfile);
  // checkpoints count within it until endPart(), which counts it done whole.
  void beginPart(int64_t bytes);
  void endPart();
  // `doneInPart` bytes of the current part are done. Tells the observer when
  // its last report is old enough. False when the scan is to stop.
  bool checkpoint(int64_t doneInPart);

  static constexpr std::chrono::milliseconds kReportInterval{200};

 private:
  using Clock = std::chrono::steady_clock;

  ScanObserver* observer_;
  const std::atomic<bool>* cancel_;
  std::chrono::milliseconds interval_;
  int64_t total_ = 0;
  int64_t partStart_ = 0;
  int64_t partBytes_ = 0;
  int64_t reported_ = 0;
  Clock::time_point lastReport_;
};

}  // namespace wad
