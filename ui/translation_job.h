// A translation file read for the archive shown, beside the window: the file
// read and the archive read and scanned as --apply reads them, then each
// text's state worked out, so that a translation of a million texts never
// holds up the window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "apply_steps.h"
#include "background_job.h"
#include "code_page.h"
#include "text_states.h"
#include "translation_file.h"

namespace wadui {

// What the window knows of a translation once it is read; never changed
// after, and shared with a write.
struct LoadedTranslation {
  std::string path;     // the translation file
  std::string archive;  // the archive's path as scanned
  wad::exporting::TranslationFile file;
  wad::text::CodePage page;
  wad::patch::ScannedArchive scanned;
  wad::patch::TranslationStates states;
  bool useFuzzy = false;
};

class TranslationJob : public BackgroundJob {
  Q_OBJECT

 public:
  // `fallback`: the code page used when the file names none (the window's).
  TranslationJob(std::string path, std::string archive, wad::text::CodePage fallback,
                 QObject* parent = nullptr);
  ~TranslationJob() override = default;

  // After wait(): the translation, or null with error() saying why.
  std::shared_ptr<const LoadedTranslation> result() const { return result_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void work() override;
  JobThread& thread() override { return thread_; }

  std::string path_, archive_;
  wad::text::CodePage fallback_;
  std::shared_ptr<const LoadedTranslation> result_;
  std::string error_;
  JobThread thread_;  // last: joined before the members above go
};

}  // namespace wadui
