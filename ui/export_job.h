// One export of a scan's results to a PO or CSV file on a thread of its own, so
// that the window keeps answering while a million texts are written.
//
// The file is written whole or not at all (ReplacingFile): a failed or
// cancelled export leaves any earlier file of that name as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "background_job.h"
#include "code_page.h"
#include "printer.h"
#include "scan_results.h"
#include "selection.h"

namespace wadui {

// The window exports the translators' forms: Form::kPo or Form::kCsv.
using ExportFormat = wad::exporting::Form;

class ExportJob : public BackgroundJob {
  Q_OBJECT

 public:
  struct Request {
    std::string path;     // the file to write
    std::string archive;  // the archive as the file names it
    ExportFormat format = ExportFormat::kPo;
    wad::exporting::Selection selection;
  };

  // REQUIRES: `results` never changes while the job runs (the window's are a
  // finished scan's, never changed again).
  ExportJob(std::shared_ptr<const wad::ScanResults> results, wad::text::CodePage page,
            Request request, QObject* parent = nullptr);
  // Cancels the export and waits for its thread; the file is not written.
  // (A cancel stops the export before the next entry.)
  ~ExportJob() override = default;

  const Request& request() const { return request_; }
  // The texts the export writes (its progress counts to this).
  int64_t total() const { return total_; }
  bool cancelled() const { return cancelled_; }
  // "cannot write PATH: REASON" when the file could not be written.
  const std::string& error() const { return error_; }

 signals:
  // After each piece handed to the file.
  void progressed(qint64 textsWritten, qint64 total);

 private:
  void work() override;
  JobThread& thread() override { return thread_; }

  std::shared_ptr<const wad::ScanResults> results_;
  wad::text::CodePage page_;
  Request request_;
  int64_t total_;
  bool cancelled_ = false;
  std::string error_;
  JobThread thread_;  // last: joined before the members above go
};

}  // namespace wadui
