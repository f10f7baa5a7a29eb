#include "apply_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apply_steps.h"
#include "options.h"
#include "patch_plan.h"
#include "plan_report.h"

namespace wad::cli {
namespace {

class Reporter {
 public:
  explicit Reporter(bool json) : json_(json) {}
  int refuse(const std::string& message) {
    say("error", message);
    return kFailedStatus;
  }
  // Ctrl+C: nothing is written, and the exit status says so as a scan's does.
  int interrupted() {
    say("error", "interrupted; nothing written");
    return kInterruptedStatus;
  }
  void say(std::string_view type, std::string_view message) {
    std::fputs(patch::messageLine(type, message, json_).c_str(), stderr);
  }

 private:
  bool json_;
};

}  // namespace

int runApply(const Options& options, const text::Encoding& given, const std::atomic<bool>* cancel,
             const std::function<void(const std::string&)>& onTemporary) {
  std::string error;
  const std::string& archivePath = options.archives.front();
  if (!options.output.empty() && patch::sameFile(options.output, archivePath)) {
    std::fprintf(stderr, "wadtexts: -o %s names the archive read; it is never changed\n%s",
                 options.output.c_str(), kTryHelp);
    return kUsageStatus;
  }
  Reporter report((options.form == exporting::Form::kJson));

  // The translation file is read while the archive is scanned; its errors
  // come first, as when it was read before the scan. The archive's hash,
  // which only a file that names one needs, is read from the end of the scan
  // on, beside the file's reading and the plan: at hundreds of MiB it takes
  // longer than either. It stops when the file names none.
  std::optional<exporting::TranslationFile> file;
  patch::ScannedArchive scanned;
  std::string scanError;
  patch::ArchiveHashing hashing;  // after `scanned`, which it reads: it ends first
  const bool scannedWhole = patch::readTranslationBesideScan(options.apply, file, error, archivePath,
                                                             cancel, scanned, scanError, &hashing);
  if (!file) return report.refuse(error);
  const std::optional<text::Encoding> page = patch::translationEncoding(
      *file, options.apply, options.encoding, options.table.empty() ? nullptr : &given, error);
  if (!page) return report.refuse(error);

  const auto stopped = [&] { return cancel && cancel->load(); };
  if (!scannedWhole) {
    report.say("error", scanError);
    return stopped() ? kInterruptedStatus : kFailedStatus;
  }
  const Bytes bytes = scanned.view();
  const ScanResults& results = scanned.results;

  const patch::PlanOutcome planned =
      patch::makePlan(results, bytes, *file, *page, {archivePath, options.useFuzzy, options.grow},
                      [&] { return hashing.get(cancel); });
  // A hash stopped by Ctrl+C is no archive's: no warning of it.
  if (stopped()) return report.interrupted();
  for (const std::string& w : planned.warnings) report.say("warning", w);
  if (!planned.plan) {
    for (const std::string& e : planned.errors) report.say("error", e);
    report.say("error", "nothing written");
    return kFailedStatus;
  }
  if (options.plan) {
    bool whole = true;
    patch::writePlanLines(
        *planned.plan, (options.form == exporting::Form::kJson), [&whole](std::string_view piece) {
          whole = whole && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
        });
    return whole && std::fflush(stdout) == 0 ? kCompleteStatus : kFailedStatus;
  }

  const patch::WriteOutcome written = patch::writePatchedArchive(
      bytes, results, *planned.plan, options.output, cancel,
      {scanned.file.get(), onTemporary, [&] { return scanned.cut(); }, {}});
  for (const std::string& w : written.warnings) report.say("warning", w);
  if (!written.errors.empty()) {
    for (const std::string& e : written.errors) report.say("error", e);
    return kFailedStatus;
  }
  if (written.cancelled) return report.interrupted();
  std::fputs(patch::reportLines(*planned.plan, options.output, written.bytes,
                                (options.form == exporting::Form::kJson))
                 .c_str(),
             stderr);
  return kCompleteStatus;
}

}  // namespace wad::cli
