// wadtexts: scans a WAD archive and prints the texts found in it.
#include <cstdio>
#include <optional>

#include "code_page.h"
#include "csv_writer.h"
#include "json_writer.h"
#include "lines_writer.h"
#include "options.h"
#include "po_writer.h"
#include "replacing_file.h"
#include "summary_writer.h"
#include "version.h"
#include "wad_scanner.h"

namespace {

using namespace wad;

void writeForm(const cli::Options& o, const ScanResults& results, const ScanReport& report,
               const text::CodePage& page, exporting::Output& out) {
  const exporting::Selection selection{o.entry, o.subfile};
  const std::string archives[] = {o.archive};
  if (o.json) {
    exporting::writeJson(results, report, selection, page, out);
  } else if (o.summary) {
    exporting::writeSummary(results, selection, out);
  } else if (o.po) {
    exporting::PoWriter(archives, page, out).write(results, o.archive, selection);
  } else if (o.csv) {
    exporting::CsvWriter(archives, page, out).write(results, o.archive, selection);
  } else {
    const auto form = o.body ? exporting::TextForm::kBody : exporting::TextForm::kEscaped;
    exporting::writeLines(results, selection, form, page, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<cli::Options> options = cli::parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "wadtexts: %s\n%s", error.c_str(), cli::kUsage);
    return 2;
  }
  if (options->help) {
    std::fputs(cli::kUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("wadtexts %s\n", versionText().c_str());
    return 0;
  }

  // Bodies are decoded exactly or the dumper does not start. A name the user
  // gave that does not work is a usage error; the default's failing is this
  // build's.
  const bool chosen = !options->encoding.empty();
  const std::optional<text::CodePage> page =
      text::codePageNamed(chosen ? options->encoding : text::kDefaultCodePage, error);
  if (!page) {
    std::fprintf(stderr, "wadtexts: %s\n%s", error.c_str(), chosen ? cli::kUsage : "");
    return chosen ? 2 : 1;
  }

  // The file is made (under a temporary name) before the scan, so that a
  // folder it cannot go in is known at once.
  std::optional<exporting::ReplacingFile> file;
  if (!options->output.empty()) {
    file.emplace(options->output);
    if (!file->isOpen()) {
      std::fprintf(stderr, "wadtexts: %s\n", file->error().c_str());
      return 1;
    }
  }

  WadScanner scanner;
  ScanResults results;
  const ScanReport report = scanner.scan(options->archive, results);
  exporting::Output out(file ? file->file() : stdout);
  writeForm(*options, results, report, *page, out);
  if (!out.finish()) {
    const std::string message =
        exporting::cannotWrite(file ? options->output : "standard output", out.error());
    std::fprintf(stderr, "wadtexts: %s\n", message.c_str());
    return 1;
  }
  if (report.outcome != ScanOutcome::kComplete) {
    std::fprintf(stderr, "%s\n", report.message.c_str());
    // What a failed scan listed goes to standard output only: a file that
    // lacks texts must not look like a whole archive's.
    if (file)
      std::fprintf(stderr, "wadtexts: %s not written: the scan did not complete\n",
                   options->output.c_str());
    return 1;
  }
  if (file && !file->commit()) {
    std::fprintf(stderr, "wadtexts: %s\n", file->error().c_str());
    return 1;
  }
  return 0;
}
