/*
 * Keeps a scan's notifications as they come and remembers the first that broke the order. Each
 * handler tests the order against what earlier calls recorded, then records its own call. The
 * whenListed and whenProgress hooks run last, so they see their notification already stored. A
 * broken order stops nothing: recording goes on.
 */
#include "scan_recorder.h"

namespace wad::testing {

void ScanRecorder::fileOpened() {
  if (orderProblem.empty() && (opened > 0 || !listed.empty()))
    orderProblem = "file opened again after " + std::to_string(listed.size()) + " listings";
  ++opened;
  if (source_) readsWhenOpened = source_->readCalls();
  log.push_back("opened");
}

void ScanRecorder::entryListed(int entryNumber) {
  if (orderProblem.empty() && opened != 1)
    orderProblem = "entry " + std::to_string(entryNumber) + " listed with the file opened " +
                   std::to_string(opened) + " times";
  listed.push_back(entryNumber);
  log.push_back("listed " + std::to_string(entryNumber) + (describe ? describe() : ""));
  if (whenListed) whenListed(entryNumber);
}

void ScanRecorder::progress(int64_t bytesDone, int64_t bytesTotal) {
  const std::string report =
      "progress " + std::to_string(bytesDone) + " of " + std::to_string(bytesTotal);
  if (orderProblem.empty()) {
    if (opened != 1) {
      orderProblem = report + " with the file opened " + std::to_string(opened) + " times";
    } else if (bytesDone < 0 || bytesDone > bytesTotal) {
      orderProblem = report + ": done out of bounds";
    } else if (!progressReports.empty() && (bytesDone < progressReports.back().first ||
                                            bytesTotal < progressReports.back().second)) {
      // Reached when either number fell: 50 of 100 may be followed by 50 of 120, but not by 40 of
      // 120.
      orderProblem = report + " after " + std::to_string(progressReports.back().first) + " of " +
                     std::to_string(progressReports.back().second);
    }
  }
  progressReports.emplace_back(bytesDone, bytesTotal);
  if (whenProgress) whenProgress(bytesDone, bytesTotal);
}

}  // namespace wad::testing
