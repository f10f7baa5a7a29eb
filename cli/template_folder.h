// -o DIR/ with --po or --csv: one template per archive, DIR/NAME.pot (or
// .csv), each as the archive alone would give it (its contexts without the
// archive's name), as gettext keeps one template per domain. Adding an archive
// to the command changes no other archive's template.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive_output.h"
#include "code_page.h"
#include "options.h"
#include "output.h"
#include "replacing_file.h"
#include "scan_many.h"

namespace wad::cli {

class TemplateFolder {
 public:
  // `onTemporary` is told the temporary file being written (empty when there
  // is none), for a second Ctrl+C to remove. REQUIRES: options.outputFolder;
  // the arguments outlive this object.
  TemplateFolder(const Options& options, const text::CodePage& page,
                 const std::atomic<bool>* cancel,
                 std::function<void(const std::string&)> onTemporary);
  ~TemplateFolder();

  // As ArchiveOutput's, archive by archive in order. write() ends archive
  // `index`: its template takes its name when its scan completed, and is not
  // written otherwise (a template that lacks texts must not look whole).
  void writeSettled(size_t index, const ScanResults& results, int settledRows);
  void write(size_t index, const ArchiveScan& scan);

  // The worst exit status of the templates' own writing (0 or 1).
  int status() const { return status_; }

 private:
  struct Template;
  // Template `index`, opened when first asked for; null when it cannot be.
  Template* open(size_t index);

  const Options& options_;
  const text::CodePage& page_;
  const std::atomic<bool>* cancel_;
  std::function<void(const std::string&)> onTemporary_;
  std::unique_ptr<Template> current_;
  std::optional<size_t> index_;  // of current_, or of the one that could not open
  int status_ = 0;
};

}  // namespace wad::cli
