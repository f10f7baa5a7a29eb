#include "translation_job.h"

namespace wadui {

TranslationJob::TranslationJob(std::string path, std::string archive, wad::text::CodePage fallback,
                               QObject* parent)
    : BackgroundJob(parent),
      path_(std::move(path)),
      archive_(std::move(archive)),
      fallback_(std::move(fallback)) {}

void TranslationJob::work() {
  // The file is read while the archive is scanned; its errors come first.
  auto loaded = std::make_shared<LoadedTranslation>(
      LoadedTranslation{path_, archive_, {}, fallback_, {}, {}, false});
  std::optional<wad::exporting::TranslationFile> file;
  std::string scanError;
  // The archive's hash, which a file that names one has checked by the plan,
  // is read from the end of the scan on, beside the file's reading and the
  // states, and kept for a write.
  wad::patch::ArchiveHashing hashing;  // after `loaded`, which it reads: it ends first
  const bool scanned = wad::patch::readTranslationBesideScan(
      path_, file, error_, archive_, &cancelFlag(), loaded->scanned, scanError, &hashing);
  if (!file) return;
  // The page or table the file names, as --apply takes it (a table only the
  // window's, by its hash); else the window's.
  const wad::text::Encoding* table = fallback_.table() ? &fallback_ : nullptr;
  std::optional<wad::text::CodePage> page =
      file->codePage.empty() && file->table.empty() && !table
          ? std::optional(fallback_)
          : wad::patch::translationEncoding(*file, path_, {}, table, error_);
  if (!page || cancelRequested()) return;
  if (!scanned) {
    error_ = std::move(scanError);
    return;
  }
  loaded->file = std::move(*file);
  loaded->page = std::move(*page);
  loaded->states = wad::patch::translationStates(
      loaded->scanned.results, loaded->scanned.view(), loaded->file, loaded->page,
      {archive_, loaded->useFuzzy, false},
      [&] { return loaded->scanned.sha256 = hashing.get(&cancelFlag()); });
  // A read let go frees what it made here, not on the window's thread.
  if (!cancelRequested()) result_ = std::move(loaded);
}

}  // namespace wadui
