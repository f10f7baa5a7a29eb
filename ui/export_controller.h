// "Export...": what a scope means for the archive shown, the file name the
// save dialog starts at, the ExportJob that writes it and what the window
// says once it has ended.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "code_page.h"
#include "dialogs.h"
#include "export_job.h"
#include "scan_results.h"
#include "selection.h"

class QWidget;

namespace wadui {

// kShown: the chosen subfile's texts that the filter shows; the caller adds
// the filter to the selection.
enum class ExportScope { kSubfile, kEntry, kArchive, kShown };

class ExportController : public QObject {
  Q_OBJECT

 public:
  // Asks through `dialogs`, over `window`; both must outlive the controller.
  ExportController(Dialogs* dialogs, QWidget* window);
  ~ExportController() override;

  // Exports from `results` of the archive at `path` from now on; null while
  // there is nothing to export (before a scan has opened its file, or while
  // one runs).
  void setResults(std::shared_ptr<const wad::ScanResults> results, const QString& path);
  // What `scope` means with entry `entry` and its subfile `subfile` chosen
  // (0: none); nothing when there is nothing to export or one already runs.
  std::optional<wad::exporting::Selection> selection(ExportScope scope, int entry,
                                                     int subfile) const;
  // Asks for a file (beside the archive, named after it and what is exported)
  // and starts writing `selection` to it, its bodies decoded from `page`.
  // False when the dialog was cancelled.
  bool start(const wad::exporting::Selection& selection, const wad::text::CodePage& page);
  void cancel();
  bool isRunning() const { return job_ != nullptr; }

 signals:
  // Thousandths of the texts written.
  void progressed(int permille);
  // The export has ended: `note` says how, for the status line, or `error`
  // why the file could not be written ("cannot write PATH: REASON").
  void ended(const QString& note, const QString& error);

 private:
  void finish();

  Dialogs* dialogs_;
  QWidget* window_;
  std::shared_ptr<const wad::ScanResults> results_;
  QString path_;
  std::unique_ptr<ExportJob> job_;
};

}  // namespace wadui
