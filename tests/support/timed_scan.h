// A scan of a path that may block (a FIFO, a device): it runs on another thread
// and is given up after a timeout, so that a scan that blocks fails its test
// instead of hanging the suite.
#pragma once

#include <string>

#include "scan_recorder.h"
#include "scan_results.h"
#include "wad_scanner.h"

namespace wad::testing {

// False when the scan did not end within timeoutSeconds. A FIFO that blocked
// it is then opened for writing, which releases it.
bool scanWithTimeout(const std::string& path, ScanResults& results, ScanReport& report,
                     ScanRecorder& recorder, int timeoutSeconds = 20);

}  // namespace wad::testing
