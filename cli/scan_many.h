// Several archives scanned at once: worker threads scan them while the calling
// thread hands each one's results on, whole and in the order given.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scan_results.h"
#include "wad_scanner.h"

namespace wad::cli {

struct ArchiveScan {
  ScanResults results;
  ScanReport report;
};

struct ScanManySettings {
  size_t threads = 1;  // scanning threads; at least 1
  // Set (from a signal handler, say) to stop: running scans end as cancelled,
  // archives not yet begun are not scanned. May be null.
  const std::atomic<bool>* cancel = nullptr;
  // Any thread: how far archive i is.
  std::function<void(size_t index, int64_t done, int64_t total)> onProgress;
  // Any thread: archive i is scanned.
  std::function<void(size_t index)> onScanned;
  // The calling thread, while it waits for archive i (the next to hand on)
  // and the scan of it goes on: rows [0, settledRows) of its results are
  // settled (ScanObserver::entryListed) and may be read, not the others. Each
  // call has more rows settled than the one before.
  std::function<void(size_t index, const ScanResults& results, int settledRows)> onSettled;
};

// Scans `paths` and calls onResult(i, scan) on the calling thread for i = 0,
// 1, ... in order, each as soon as it and all before it are scanned; before
// that, onSettled (when set) as the scan of archive i settles its rows. At most
// threads + 1 archives' results are held at once (those being scanned and the
// one being handed on), so memory does not grow with the number of archives.
// Stops early, after the last archive handed on, when `cancel` is set before
// all were begun. Returns how many were handed on.
size_t scanInOrder(const std::vector<std::string>& paths, const ScanManySettings& settings,
                   const std::function<void(size_t index, const ArchiveScan& scan)>& onResult);

}  // namespace wad::cli
