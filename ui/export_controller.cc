/*
 * Takes an export from the chosen scope to the closing note, one at a time. The window hands over
 * the results, turns a scope into a selection, and passes that to start(), which asks for a file
 * and sets a job going. job_ both owns the job and marks that one is running; finish() empties it
 * on the window's thread before `ended` is emitted.
 */
#include "export_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

namespace wadui {

ExportController::ExportController(Dialogs* dialogs, QWidget* window)
    : QObject(window), dialogs_(dialogs), window_(window) {}

ExportController::~ExportController() = default;

// A running job is not disturbed: it shares ownership of the results it began with and has its own
// copy of the path.
void ExportController::setResults(std::shared_ptr<const wad::ScanResults> results,
                                  const QString& path) {
  results_ = std::move(results);
  path_ = path;
}

std::optional<wad::exporting::Selection> ExportController::selection(ExportScope scope, int entry,
                                                                     int subfile) const {
  if (!results_ || job_) return std::nullopt;  // one export at a time
  if (scope == ExportScope::kArchive) return wad::exporting::Selection{};
  if (entry == 0) return std::nullopt;
  if (scope == ExportScope::kEntry) return wad::exporting::Selection{entry, std::nullopt};
  // kSubfile and kShown
  if (subfile < 1 || subfile > results_->subfileCount(entry)) return std::nullopt;
  return wad::exporting::Selection{entry, subfile};
}

// REQUIRES: results are set and no export runs, as selection() checks; the job's constructor reads
// the results at once.
bool ExportController::start(const wad::exporting::Selection& selection,
                             const wad::text::CodePage& page) {
  // Beside the archive, named after it and what is exported: "GAME_7_1.pot".
  const QFileInfo archive(path_);
  QString name = archive.completeBaseName();
  if (selection.entry) name += QStringLiteral("_%1").arg(*selection.entry);
  if (selection.subfile) name += QStringLiteral("_%1").arg(*selection.subfile);
  const QStringList filters = {QStringLiteral("PO template (*.pot *.po)"),
                               QStringLiteral("CSV (*.csv)")};
  const std::optional<SaveChoice> choice = dialogs_->chooseSaveFile(
      window_, archive.dir().filePath(name + QStringLiteral(".pot")), filters);
  if (!choice || choice->path.isEmpty()) return false;
  // The file's suffix says the form; without one, the filter chosen.
  const QString suffix = QFileInfo(choice->path).suffix().toLower();
  // "a.CSV" is CSV whichever filter is chosen, "a.po" is PO even with the CSV filter, and "a.txt"
  // follows the filter. The 1 is CSV's position in `filters`, so the two must change together.
  const bool csv =
      suffix == QLatin1String("csv") ||
      (suffix != QLatin1String("pot") && suffix != QLatin1String("po") && choice->filter == 1);
  ExportJob::Request request{QFile::encodeName(choice->path).toStdString(),
                             QFile::encodeName(path_).toStdString(),
                             csv ? ExportFormat::kCsv : ExportFormat::kPo, selection};
  job_ = std::make_unique<ExportJob>(results_, page, std::move(request));
  connect(job_.get(), &ExportJob::progressed, this, [this](qint64 written, qint64 total) {
    // Multiplying first keeps the fraction: 1500 of 4000 gives 375. An export of no texts reports
    // 0 instead of dividing by zero.
    emit progressed(total > 0 ? int(written * 1000 / total) : 0);
  });
  connect(job_.get(), &ExportJob::finished, this, &ExportController::finish);
  job_->start();
  return true;
}

void ExportController::cancel() {
  // This only asks: job_ stays set, and isRunning() true, until finish() has run.
  if (job_) job_->cancel();
}

void ExportController::finish() {
  // Taken out first, so that a slot on `ended` finds no export running and may start the next one.
  std::unique_ptr<ExportJob> job = std::move(job_);
  job->wait();
  if (!job->error().empty()) {
    emit ended({}, QString::fromStdString(job->error()));
    return;
  }
  const QString file = QFileInfo(QFile::decodeName(job->request().path.c_str())).fileName();
  // This tells what the work did, not what was asked: a cancel that comes after its last check
  // still ends as a finished export.
  if (job->cancelled()) {
    emit ended(QStringLiteral("Export cancelled: %1 not written").arg(file), {});
    return;
  }
  // The file name goes in last, so that a "%1" within it is not taken for a placeholder.
  emit ended(QStringLiteral("%1 %2 exported to %3")
                 .arg(job->total())
                 .arg(job->total() == 1 ? QStringLiteral("text") : QStringLiteral("texts"))
                 .arg(file),
             {});
}

}  // namespace wadui
