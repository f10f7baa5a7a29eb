// wadtexts: scans a WAD archive and prints the texts found in it.
#include <cstdio>

#include "code_page.h"
#include "json_writer.h"
#include "lines_writer.h"
#include "options.h"
#include "summary_writer.h"
#include "version.h"
#include "wad_scanner.h"

int main(int argc, char** argv) {
  using namespace wad;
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

  // Bodies are decoded exactly or the dumper does not start.
  std::optional<text::CodePage> page = text::codePageNamed(text::kDefaultCodePage, error);
  if (!page) {
    std::fprintf(stderr, "wadtexts: %s\n", error.c_str());
    return 1;
  }

  WadScanner scanner;
  ScanResults results;
  const ScanReport report = scanner.scan(options->archive, results);
  {
    const exporting::Selection selection{options->entry, options->subfile};
    exporting::Output out(stdout);
    if (options->json)
      exporting::writeJson(results, report, selection, *page, out);
    else if (options->summary)
      exporting::writeSummary(results, selection, out);
    else
      exporting::writeLines(
          results, selection,
          options->body ? exporting::TextForm::kBody : exporting::TextForm::kEscaped, *page, out);
  }
  std::fflush(stdout);
  if (report.outcome == ScanOutcome::kComplete) return 0;
  std::fprintf(stderr, "%s\n", report.message.c_str());
  return 1;
}
