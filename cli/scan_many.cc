#include "scan_many.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace wad::cli {
namespace {

class ProgressForwarder final : public ScanObserver {
 public:
  // onListed(rows): `rows` entries are listed so far.
  ProgressForwarder(const ScanManySettings& settings, size_t index,
                    std::function<void(int rows)> onListed)
      : settings_(settings), index_(index), onListed_(std::move(onListed)) {}
  void progress(int64_t done, int64_t total) override {
    if (settings_.onProgress) settings_.onProgress(index_, done, total);
  }
  void entryListed(int) override { onListed_(++listed_); }

 private:
  const ScanManySettings& settings_;
  size_t index_;
  std::function<void(int)> onListed_;
  int listed_ = 0;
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
  // Rows listed of each archive's scan: all but the last listed are settled.
  std::vector<int> listed(count, 0);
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
        scans[i] = std::make_unique<ArchiveScan>();
      }
      // The calling thread reads the settled rows of scans[i] while it is
      // scanned; the slot itself stays put until the scan is done.
      ArchiveScan& scan = *scans[i];
      ProgressForwarder observer(settings, i, [&](int rows) {
        std::lock_guard lock(mutex);
        listed[i] = rows;
        changed.notify_all();
      });
      scan.report = scanner.scan(paths[i], scan.results, &observer);
      if (settings.onScanned) settings.onScanned(i);
      std::lock_guard lock(mutex);
      state[i] = State::kDone;
      changed.notify_all();
    }
  };

  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  size_t i = 0;
  for (; i < count; ++i) {
    int settledHandedOn = 0;  // settled rows of archive i handed on
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] {
        return state[i] == State::kDone || state[i] == State::kSkipped ||
               (settings.onSettled && listed[i] - 1 > settledHandedOn);
      });
      if (state[i] != State::kScanning) break;
      settledHandedOn = listed[i] - 1;
      const ArchiveScan& scanning = *scans[i];
      lock.unlock();
      settings.onSettled(i, scanning.results, settledHandedOn);
      lock.lock();
    }
    if (state[i] == State::kSkipped) break;
    std::unique_ptr<ArchiveScan> scan = std::move(scans[i]);
    lock.unlock();
    onResult(i, *scan);
    scan.reset();
    lock.lock();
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
