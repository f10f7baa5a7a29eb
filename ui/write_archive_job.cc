/*
 * Makes a patched archive from a loaded translation in two steps: a plan drawn from the scan
 * results, then a write that carries it out. The write gets the job's cancel flag and a progress
 * callback. Warnings, errors and the byte count collect in the job's fields as the steps finish.
 */
#include "write_archive_job.h"

#include <algorithm>

#include "patch_plan.h"

namespace wadui {
namespace {

QStringList listed(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& line : lines) out << QString::fromStdString(line);
  return out;
}

}  // namespace

WriteArchiveJob::WriteArchiveJob(std::shared_ptr<const LoadedTranslation> translation,
                                 std::string output, bool grow, QObject* parent)
    : BackgroundJob(parent),
      translation_(std::move(translation)),
      output_(std::move(output)),
      grow_(grow) {}

void WriteArchiveJob::work() {
  const LoadedTranslation& t = *translation_;
  const wad::patch::PlanOutcome planned =
      wad::patch::makePlan(t.scanned.results, t.scanned.view(), t.file, t.page,
                           {t.archive, t.useFuzzy, grow_}, t.scanned.sha256);
  warnings_ = listed(planned.warnings);
  if (!planned.plan) {
    errors_ = listed(planned.errors);
    // Added last, so errors_ is not empty even if the plan gave no reason.
    errors_ << QStringLiteral("nothing written");
    return;
  }
  if (cancelRequested()) {
    cancelled_ = true;
    return;
  }
  notify([this] { emit progressed(300); });
  const wad::patch::WriteOutcome written = wad::patch::writePatchedArchive(
      t.scanned.view(), t.scanned.results, *planned.plan, output_, &cancelFlag(),
      {t.scanned.file.get(), nullptr, [&t] { return t.scanned.cut(); },
       [this](int64_t done, int64_t total) {
         // The plan took the first 300 of the thousand; the check takes the last.
         const int permille = 300 + int(done * 600 / std::max<int64_t>(total, 1));
         notify([this, permille] { emit progressed(permille); });
       }});
  // Appended, so the plan's warnings stay ahead of the write's.
  warnings_ << listed(written.warnings);
  errors_ = listed(written.errors);
  cancelled_ = written.cancelled;
  // A stopped write's warnings are not shown: freed here, not on the window's thread.
  if (cancelled_) warnings_.clear();
  bytes_ = written.bytes;
  // A failed or cancelled write does not report 1000.
  if (errors_.isEmpty() && !cancelled_) notify([this] { emit progressed(1000); });
}

}  // namespace wadui
