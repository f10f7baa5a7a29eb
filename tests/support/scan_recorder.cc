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

}  // namespace wad::testing
