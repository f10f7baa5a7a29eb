#include "export_job.h"

#include <vector>

#include "archive_hash.h"
#include "output.h"
#include "printer.h"
#include "replacing_file.h"

namespace wadui {

namespace ex = wad::exporting;

ExportJob::ExportJob(std::shared_ptr<const wad::ScanResults> results, wad::text::CodePage page,
                     Request request, QObject* parent)
    : BackgroundJob(parent),
      results_(std::move(results)),
      page_(std::move(page)),  // a copy: the export decodes beside the window
      request_(std::move(request)),
      total_(ex::shownTextCount(*results_, request_.selection)) {}

void ExportJob::work() {
  ex::ReplacingFile file(request_.path);
  if (!file.isOpen()) {
    error_ = file.error();
    return;
  }
  {
    ex::Output out(file.file());
    out.setOnFlush(
        [this](int64_t texts) { notify([this, texts] { emit progressed(texts, total_); }); });
    const std::vector<std::string> names{request_.archive};
    ex::PrinterSettings settings{names};
    // A template names its archive's hash, which --apply compares, as the
    // dumper's does.
    if (request_.format == ExportFormat::kPo)
      settings.archiveSha256 = ex::fileSha256Hex(request_.archive, &cancelFlag());
    const std::unique_ptr<ex::Printer> printer =
        ex::makePrinter(request_.format, settings, page_, out);
    printer->beginArchive(0);
    // One row at a time, so that a cancel is seen between entries; the file
    // is the same as with one piece for all rows.
    ex::Selection rows = request_.selection;
    for (int row = 0; row < results_->listedCount() && !cancelRequested(); ++row) {
      rows.firstRow = row;
      rows.endRow = row + 1;
      printer->writeRows(*results_, rows);
    }
    if (cancelRequested()) {
      cancelled_ = true;
      return;  // the temporary file goes
    }
    // The translators' forms print no outcome: the report is never read.
    printer->endArchive(*results_, request_.selection, wad::ScanReport{});
    if (!out.finish()) {
      error_ = ex::cannotWrite(request_.path, out.error());
      return;
    }
  }
  if (!file.commit()) error_ = file.error();
}

}  // namespace wadui
