// One scan on a thread of its own, so that the window keeps answering while
// it runs.
//
// The job scans into results of its own, which nothing else reads until the
// scan has ended. What the window needs meanwhile comes through its signals,
// on the window's thread: each listed entry's number, and each entry's record
// (its subfiles and finished text tables, shared and never changed again) once
// its search is over, so that the window can show the entries already searched
// without touching the results being built.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "background_job.h"
#include "scan_results.h"
#include "wad_scanner.h"

namespace wadui {

// Opens the archive a path names; null when it cannot be opened.
using ArchiveOpener = std::function<std::unique_ptr<wad::ArchiveSource>(const std::string& path)>;

class ScanJob : public BackgroundJob {
  Q_OBJECT

 public:
  // A scan of `path`; `open` (when set) opens it instead of the file system.
  ScanJob(std::string path, ArchiveOpener open, QObject* parent = nullptr);
  // Cancels the scan and waits for its thread (the scan ends within 50 ms of
  // a cancel, with wad::ScanOutcome::kCancelled).
  ~ScanJob() override = default;

  // After wait(), final.
  const wad::ScanReport& report() const { return report_; }
  std::unique_ptr<wad::ScanResults> takeResults() { return std::move(results_); }

 signals:
  void fileOpened();
  void entryListed(int entryNumber);
  // The entry's search is over (the scan went on to the next, or ended).
  void entrySearched(int entryNumber, std::shared_ptr<const wad::EntryRecord> record);
  void progressed(qint64 bytesDone, qint64 bytesTotal);

 private:
  // What the scanner tells, on the scan's thread, passed on as notices.
  class Observer : public wad::ScanObserver {
   public:
    explicit Observer(ScanJob& job) : job_(job) {}
    void fileOpened() override;
    void entryListed(int entryNumber) override;
    void progress(int64_t bytesDone, int64_t bytesTotal) override;
    // Tells of the last listed entry's record, if not told yet.
    void reportSearched();

   private:
    ScanJob& job_;
    int lastListed_ = 0;
  };

  void work() override;
  JobThread& thread() override { return thread_; }

  wad::WadScanner scanner_;
  std::unique_ptr<wad::ScanResults> results_ = std::make_unique<wad::ScanResults>();
  wad::ScanReport report_;
  std::string path_;
  ArchiveOpener open_;
  Observer observer_{*this};
  JobThread thread_;  // last: joined before the members above go
};

}  // namespace wadui
