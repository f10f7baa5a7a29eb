// How long a scan takes to stop once another thread asks it to: the time from
// setting the cancel flag to the scan's return, for cancels spread over the
// scan. Run it on the largest archive at hand (bench/run uses the noisy 1 GiB
// one), warm in the page cache.
//
//   cancel_latency ARCHIVE [CANCELS] [TEXT_MEMORY_LIMIT_MIB]
//
// First times whole scans, then cancels CANCELS scans (default 9) at evenly
// spread points of it and prints min, median and max of the latency. A text
// memory limit smaller than the archive's subfiles has them searched in windows.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "scan_results.h"
#include "wad_scanner.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: cancel_latency ARCHIVE [CANCELS] [TEXT_MEMORY_LIMIT_MIB]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int cancels = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  wad::WadScanner scanner;
  if (argc > 3) scanner.setTextMemoryLimit(size_t(std::atoll(argv[3])) << 20);
  std::atomic<bool> cancel{false};
  scanner.setCancelFlag(&cancel);

  // The fastest of three whole scans (the first one also warms the scanner's
  // buffers), so that every cancel comes before the scan would end.
  wad::ScanResults results;
  Clock::duration scanTime = Clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point start = Clock::now();
    const wad::ScanReport whole = scanner.scan(path, results);
    scanTime = std::min(scanTime, Clock::now() - start);
    if (whole.outcome != wad::ScanOutcome::kComplete) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), whole.message.c_str());
      return 1;
    }
  }
  std::printf("whole scan: %.1f ms (fastest of 3)\n", ms(scanTime));

  std::vector<double> latencies;
  int stoppedEarly = 0;
  for (int i = 1; i <= cancels; ++i) {
    cancel = false;
    const Clock::duration delay = scanTime * i / (cancels + 1);
    Clock::time_point set{}, returned{};
    wad::ScanReport report;
    std::thread scan([&] {
      report = scanner.scan(path, results);
      returned = Clock::now();
    });
    std::this_thread::sleep_for(delay);
    set = Clock::now();
    cancel = true;
    scan.join();
    if (report.outcome != wad::ScanOutcome::kCancelled) {
      ++stoppedEarly;  // it finished before the flag was set
      continue;
    }
    latencies.push_back(ms(returned - set));
  }
  if (latencies.empty()) {
    std::printf("every scan ended before its cancel\n");
    return 0;
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("cancel to return: min %.2f ms, median %.2f ms, max %.2f ms (%zu cancels",
              latencies.front(), latencies[latencies.size() / 2], latencies.back(),
              latencies.size());
  if (stoppedEarly) std::printf(", %d scans ended first", stoppedEarly);
  std::printf(")\n");
  return 0;
}
