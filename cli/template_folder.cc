/*
 * Writes one template per archive, with at most one open at a time. Settled rows and the final
 * write for an archive go through the same Template, which open() makes on first use. write() then
 * finishes the output, commits the file only if the scan completed, and drops the Template. The
 * onTemporary callback follows along, so it hears of a temporary path once the file is open and an
 * empty string when it is done with.
 */
#include "template_folder.h"

#include <cerrno>
#include <cstdio>

#include "text_notes.h"

namespace wad::cli {

struct TemplateFolder::Template {
  Template(const Options& options, const std::string& archive, const text::CodePage& page,
           const std::atomic<bool>* cancel)
      : options(alone(options, archive)), file(this->options.output) {
    // out and writer stay empty here; open() discards such a Template, so its other users may
    // dereference both.
    if (!file.isOpen()) return;
    out.emplace(file.file());
    writer.emplace(this->options, page, *out, cancel);
  }
  // The options as for this archive alone, written to its own file.
  static Options alone(const Options& options, const std::string& archive) {
    Options o = options;
    o.archives = {archive};
    o.output = options.output + exporting::templateName(archive, o.form == exporting::Form::kPo);
    o.outputFolder = false;
    return o;
  }

  // Order matters: file is built from options.output, and writer uses options and out. Destruction
  // runs in reverse, writer first.
  Options options;
  exporting::ReplacingFile file;
  std::optional<exporting::Output> out;
  std::optional<ArchiveOutput> writer;
};

TemplateFolder::TemplateFolder(const Options& options, const text::CodePage& page,
                               const std::atomic<bool>* cancel,
                               std::function<void(const std::string&)> onTemporary)
    : options_(options), page_(page), cancel_(cancel), onTemporary_(std::move(onTemporary)) {}

TemplateFolder::~TemplateFolder() {
  // A template is still open here if its archive got settled rows but no write().
  if (current_) onTemporary_("");
}

TemplateFolder::Template* TemplateFolder::open(size_t index) {
  if (index_ == index) return current_.get();
  if (current_) onTemporary_("");
  current_.reset();
  // Set before the attempt, so after a failure later calls for this archive return null without a
  // second try or message.
  index_ = index;
  auto t = std::make_unique<Template>(options_, options_.archives[index], page_, cancel_);
  if (!t->file.isOpen()) {
    std::fprintf(stderr, "wadtexts: %s\n", t->file.error().c_str());
    status_ = kFailedStatus;
    return nullptr;
  }
  current_ = std::move(t);
  onTemporary_(current_->file.temporaryPath());
  return current_.get();
}

void TemplateFolder::writeSettled(size_t index, const ScanResults& results, int settledRows) {
  // The Template's options list a single archive, so its index there is 0 whatever `index` is.
  if (Template* t = open(index)) t->writer->writeSettled(0, results, settledRows);
}

void TemplateFolder::write(size_t index, const ArchiveScan& scan) {
  Template* t = open(index);
  if (!t) return;
  t->writer->write(0, scan);
  const std::string& path = t->options.output;
  if (!t->out->finish()) {
    std::fprintf(stderr, "wadtexts: %s\n", exporting::cannotWrite(path, t->out->error()).c_str());
    status_ = kFailedStatus;
  } else if (scan.report.outcome != ScanOutcome::kComplete) {
    if (t->file.replaces())
      std::fprintf(stderr, "wadtexts: %s not written: the scan did not complete\n", path.c_str());
  } else if (!t->file.commit()) {
    std::fprintf(stderr, "wadtexts: %s\n", t->file.error().c_str());
    status_ = kFailedStatus;
  }
  onTemporary_("");
  current_.reset();
}

}  // namespace wad::cli
