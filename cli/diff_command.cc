/*
 * Scans two archives in turn, reads each file's directory bytes again, and prints what differs.
 * Results and directories sit in two arrays under one index, 0 for the first archive and 1 for the
 * second, which lets the comparison pair them. A failed scan ends the run before anything reaches
 * standard output.
 */
#include "diff_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "archive_diff.h"
#include "archive_file.h"
#include "code_page.h"
#include "options.h"
#include "wad_scanner.h"

namespace wad::cli {
namespace {

// The archive's first bytes, its directory (fewer when the file is shorter).
std::vector<uint8_t> directoryOf(const std::string& path) {
  std::vector<uint8_t> bytes(kDirectoryBytes);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  // Cut to the count read, so a short file gets no zero padding that could pass for directory
  // rows.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

}  // namespace

int runDiff(const Options& options, const text::CodePage& page, const std::atomic<bool>* cancel) {
  const std::vector<std::string>& archives = options.archives;
  ScanResults results[2];
  std::vector<uint8_t> directories[2];
  for (int k = 0; k < 2; ++k) {
    WadScanner scanner;
    scanner.setCancelFlag(cancel);
    const ScanReport report = scanner.scan(archives[size_t(k)], results[k]);
    if (report.outcome != ScanOutcome::kComplete) {
      std::fprintf(stderr, "wadtexts: %s: %s\n", archives[size_t(k)].c_str(),
                   report.message.c_str());
      return kFailedStatus;
    }
    directories[k] = directoryOf(archives[size_t(k)]);
  }
  const patch::ArchiveDifference difference =
      patch::differenceOf(results[0], Bytes(directories[0].data(), directories[0].size()),
                          results[1], Bytes(directories[1].data(), directories[1].size()));
  std::fputs(
      patch::differenceLines(difference, page, (options.form == exporting::Form::kJson)).c_str(),
      stdout);
  // Flushing here brings out a late write error while the exit status can still report it.
  return std::fflush(stdout) == 0 ? kCompleteStatus : kFailedStatus;
}

}  // namespace wad::cli
