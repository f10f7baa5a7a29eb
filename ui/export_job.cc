#include "export_job.h"

#include <optional>
#include <vector>

#include "csv_writer.h"
#include "output.h"
#include "po_writer.h"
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
    std::optional<ex::PoWriter> po;
    std::optional<ex::CsvWriter> csv;
    if (request_.format == ExportFormat::kPo)
      po.emplace(names, page_, out);
    else
      csv.emplace(names, page_, out);
    // One subfile at a time, so that a cancel is seen between them; the file
    // is the same as with one call for the whole selection.
    ex::forEachShown(
        *results_, request_.selection, [](int) {},
        [&](int entry, int n) {
          if (cancelRequested()) return;
          const ex::Selection one{entry, n};
          if (po)
            po->write(*results_, request_.archive, one);
          else
            csv->write(*results_, request_.archive, one);
        });
    if (cancelRequested()) {
      cancelled_ = true;
      return;  // the temporary file goes
    }
    if (!out.finish()) {
      error_ = ex::cannotWrite(request_.path, out.error());
      return;
    }
  }
  if (!file.commit()) error_ = file.error();
}

}  // namespace wadui
