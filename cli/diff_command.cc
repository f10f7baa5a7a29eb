#include "diff_command.h"

#include <cstdio>
#include <optional>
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
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

}  // namespace

bool isDiffCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--diff") return true;
    if (arg == "-o" || arg == "--encoding" || arg == "--find" || arg == "--entry" ||
        arg == "--subfile" || arg == "--apply")
      ++i;
  }
  return false;
}

int runDiff(int argc, const char* const* argv, const std::atomic<bool>* cancel) {
  std::vector<std::string> archives;
  std::string encoding;
  bool json = false, endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      archives.push_back(arg);
    } else if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--diff" || arg == "--quiet" || arg == "-q") {
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--encoding" && i + 1 < argc) {
      encoding = argv[++i];
    } else {
      std::fprintf(stderr, "wadtexts: --diff does not go together with %s\n%s", arg.c_str(),
                   kTryHelp);
      return kUsageStatus;
    }
  }
  if (archives.size() != 2) {
    std::fprintf(stderr, "wadtexts: --diff needs two archives\n%s", kTryHelp);
    return kUsageStatus;
  }
  std::string error;
  const std::optional<text::CodePage> page =
      text::codePageNamed(encoding.empty() ? text::kDefaultCodePage : encoding, error);
  if (!page) {
    std::fprintf(stderr, "wadtexts: %s\n%s", error.c_str(), kTryHelp);
    return kUsageStatus;
  }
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
  std::fputs(patch::differenceLines(difference, *page, json).c_str(), stdout);
  return std::fflush(stdout) == 0 ? kCompleteStatus : kFailedStatus;
}

}  // namespace wad::cli
