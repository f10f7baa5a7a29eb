#include "translation_job.h"

namespace wadui {

TranslationJob::TranslationJob(std::string path, std::string archive, wad::text::CodePage fallback,
                               QObject* parent)
    : BackgroundJob(parent),
      path_(std::move(path)),
      archive_(std::move(archive)),
      fallback_(std::move(fallback)) {}

void TranslationJob::work() {
  std::optional<wad::exporting::TranslationFile> file =
      wad::patch::readTranslationFile(path_, error_);
  if (!file) return;
  // The page or table the file names, as --apply takes it (a table only the
  // window's, by its hash); else the window's.
  const wad::text::Encoding* table = fallback_.table() ? &fallback_ : nullptr;
  std::optional<wad::text::CodePage> page =
      file->codePage.empty() && file->table.empty() && !table
          ? std::optional(fallback_)
          : wad::patch::translationEncoding(*file, path_, {}, table, error_);
  if (!page || cancelRequested()) return;
  auto loaded = std::make_shared<LoadedTranslation>(
      LoadedTranslation{path_, archive_, std::move(*file), std::move(*page), {}, {}, false});
  // A file that names the archive's hash has it checked by the plan: read
  // here, beside the scan, rather than from the mapping's pages.
  if (!wad::patch::scanArchiveFile(archive_, &cancelFlag(), loaded->scanned, error_,
                                   !loaded->file.archiveSha256.empty()) ||
      cancelRequested())
    return;
  loaded->states =
      wad::patch::translationStates(loaded->scanned.results, loaded->scanned.view(), loaded->file,
                                    loaded->page, {archive_, loaded->useFuzzy, false},
                                    loaded->scanned.sha256);
  // A read let go frees what it made here, not on the window's thread.
  if (!cancelRequested()) result_ = std::move(loaded);
}

}  // namespace wadui
