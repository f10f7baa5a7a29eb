#include "scan_many.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace wad::cli {
namespace {

class ProgressForwarder final : public ScanObserver {
 public:
  ProgressForwarder(const ScanManySettings& settings, size_t index)
      : settings_(settings), index_(index) {}
  void progress(int64_t done, int64_t total) override {
    if (settings_.onProgress) settings_.onProgress(index_, done, total);
  }

 private:
  const ScanManySettings& settings_;
  size_t index_;
};

}  // namespace

size_t scanInOrder(const std::vector<std::string>& paths, const ScanManySettings& settings,
                   const std::function<void(size_t, const ArchiveScan&)>& onResult) {
  const size_t count = paths.size();
  const size_t threads = std::max<size_t>(1, std::min(settings.threads, count));
  const size_t window = threads + 1;  // archives begun but not yet handed on

  enum class State { kWaiting, kScanning, kDone, kSkipped };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<State> state(count, State::kWaiting);
  std::vector<std::unique_ptr<ArchiveScan>> scans(count);
  size_t nextToBegin = 0, handedOn = 0;

  auto cancelled = [&] { return settings.cancel && settings.cancel->load(); };
  auto work = [&] {
    WadScanner scanner;  // one per thread: it keeps its read cache
    scanner.setCancelFlag(settings.cancel);
    for (;;) {
      size_t i;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return nextToBegin >= count || nextToBegin < handedOn + window; });
        if (nextToBegin >= count) return;
        if (cancelled()) {
          for (size_t j = nextToBegin; j < count; ++j) state[j] = State::kSkipped;
          nextToBegin = count;
          changed.notify_all();
          return;
        }
        i = nextToBegin++;
        state[i] = State::kScanning;
      }
      auto scan = std::make_unique<ArchiveScan>();
      ProgressForwarder observer(settings, i);
      scan->report = scanner.scan(paths[i], scan->results, &observer);
      if (settings.onScanned) settings.onScanned(i);
      std::lock_guard lock(mutex);
      scans[i] = std::move(scan);
      state[i] = State::kDone;
      changed.notify_all();
    }
  };

  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  size_t i = 0;
  for (; i < count; ++i) {
    std::unique_ptr<ArchiveScan> scan;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return state[i] == State::kDone || state[i] == State::kSkipped; });
      if (state[i] == State::kSkipped) break;
      scan = std::move(scans[i]);
    }
    onResult(i, *scan);
    scan.reset();
    std::lock_guard lock(mutex);
    handedOn = i + 1;
    changed.notify_all();
  }
  {
    // Archives not handed on (after a cancel) release their workers' waits.
    std::lock_guard lock(mutex);
    handedOn = count;
    changed.notify_all();
  }
  for (std::thread& t : workers) t.join();
  return i;
}

}  // namespace wad::cli
