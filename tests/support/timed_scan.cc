/*
 * Scans on a second thread and waits for a limited time. Even after a timeout it joins that thread
 * before returning, because the scan uses the caller's results and recorder.
 */
#include "timed_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace wad::testing {

bool scanWithTimeout(const std::string& path, ScanResults& results, ScanReport& report,
                     ScanRecorder& recorder, int timeoutSeconds) {
  WadScanner scanner;
  auto done =
      std::async(std::launch::async, [&] { return scanner.scan(path, results, &recorder); });
  if (done.wait_for(std::chrono::seconds(timeoutSeconds)) != std::future_status::ready) {
    // O_NONBLOCK keeps this open from blocking when the FIFO has no reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.wait();
    return false;
  }
  report = done.get();
  return true;
}

}  // namespace wad::testing
