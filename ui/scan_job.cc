/*
 * Runs the scanner on the job's thread and turns its callbacks into signals sent through notify().
 * An entry counts as searched once the next one is listed or the scan returns.
 */
#include "scan_job.h"

namespace wadui {

ScanJob::ScanJob(std::string path, ArchiveOpener open, QObject* parent)
    : BackgroundJob(parent), path_(std::move(path)), open_(std::move(open)) {
  qRegisterMetaType<std::shared_ptr<const wad::EntryRecord>>();
  scanner_.setCancelFlag(&cancelFlag());
}

void ScanJob::work() {
  report_ = open_ ? scanner_.scan(open_(path_), *results_, &observer_)
                  : scanner_.scan(path_, *results_, &observer_);
  // No further entry follows the last one, so its record is sent here.
  observer_.reportSearched();
}

void ScanJob::Observer::fileOpened() {
  job_.notify([job = &job_] { emit job->fileOpened(); });
}

void ScanJob::Observer::entryListed(int entryNumber) {
  // The previous entry's record goes out before the new number replaces it in lastListed_.
  reportSearched();
  lastListed_ = entryNumber;
  job_.notify([job = &job_, entryNumber] { emit job->entryListed(entryNumber); });
}

void ScanJob::Observer::reportSearched() {
  if (lastListed_ == 0) return;
  if (const wad::EntryRecord* record = job_.results_->entry(lastListed_)) {
    // A copy, because the scan goes on changing results_ while the window reads the record.
    auto shared = std::make_shared<const wad::EntryRecord>(*record);
    job_.notify(
        [job = &job_, entry = lastListed_, shared] { emit job->entrySearched(entry, shared); });
  }
  lastListed_ = 0;
}

void ScanJob::Observer::progress(int64_t bytesDone, int64_t bytesTotal) {
  job_.notify(
      [job = &job_, bytesDone, bytesTotal] { emit job->progressed(bytesDone, bytesTotal); });
}

}  // namespace wadui
