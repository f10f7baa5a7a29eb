#include "scan_job.h"

namespace wadui {

ScanJob::ScanJob(std::string path, ArchiveOpener open, QObject* parent)
    : BackgroundJob(parent), path_(std::move(path)), open_(std::move(open)) {
  qRegisterMetaType<std::shared_ptr<const wad::EntryRecord>>();
  scanner_.setCancelFlag(&cancelFlag());
}

void ScanJob::work() {
  report_ =
      open_ ? scanner_.scan(open_(path_), *results_, this) : scanner_.scan(path_, *results_, this);
  reportSearched();
}

ScanJob::~ScanJob() { stop(); }

void ScanJob::fileOpened() { emit fileOpenedSignal(); }

void ScanJob::entryListed(int entryNumber) {
  reportSearched();
  lastListed_ = entryNumber;
  emit entryListedSignal(entryNumber);
}

void ScanJob::reportSearched() {
  if (lastListed_ == 0) return;
  const wad::EntryRecord* record = results_->entry(lastListed_);
  if (record) emit entrySearched(lastListed_, std::make_shared<const wad::EntryRecord>(*record));
  lastListed_ = 0;
}

void ScanJob::progress(int64_t bytesDone, int64_t bytesTotal) {
  emit progressSignal(bytesDone, bytesTotal);
}

}  // namespace wadui
