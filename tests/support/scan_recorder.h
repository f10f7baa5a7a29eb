// An observer that records what a scan tells it, in order, and notes the first
// notification that comes out of order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "memory_source.h"
#include "wad_scanner.h"

namespace wad::testing {

class ScanRecorder : public ScanObserver {
 public:
  // REQUIRES: `source`, when given, outlives the scan; the recorder then notes
  // how many reads it had answered when the file was opened.
  explicit ScanRecorder(const MemorySource* source = nullptr) : source_(source) {}

  void fileOpened() override;
  void entryListed(int entryNumber) override;
  void progress(int64_t bytesDone, int64_t bytesTotal) override;

  int opened = 0;
  std::vector<int> listed;
  // "opened", then "listed N" and whatever `describe` adds, one line each.
  std::vector<std::string> log;
  // Adds to each "listed N" line (the state of the results at that moment, say).
  std::function<std::string()> describe;
  // Runs after each listing is recorded: lets a test act in the middle of a scan.
  std::function<void(int entryNumber)> whenListed;
  // Every progress report, in order: (bytes done, bytes total).
  std::vector<std::pair<int64_t, int64_t>> progressReports;
  // Runs after each progress report is recorded.
  std::function<void(int64_t bytesDone, int64_t bytesTotal)> whenProgress;
  // The watched source's reads when the file was opened; SIZE_MAX without one.
  size_t readsWhenOpened = SIZE_MAX;
  // The first notification out of order (the file opened twice or after a
  // listing, an entry listed or progress before the file was opened, progress
  // that goes back, or done over total); empty if none.
  std::string orderProblem;

 private:
  const MemorySource* source_;
};

}  // namespace wad::testing
