// Runs kept fuzz inputs through the same check as the fuzzer, without libFuzzer,
// so that every input that ever failed stays a test.
// Usage: scan_fuzz_replay [--seeds] FILE_OR_DIRECTORY...
//   --seeds also runs the fuzzer's starting inputs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "scan_check.h"
#include "seeds.h"

namespace {

// Returns 1 only for a file that can't be opened. A violated check doesn't come back as a value:
// it traps inside checkScanInput and ends the whole replay.
int replayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // Printed before the check runs, so that a trap leaves the name of the failing input as the last
  // one shown.
  std::fprintf(stderr, "%s: ", path.c_str());
  std::fprintf(stderr, "%s\n", wad::fuzz::checkScanInput(data.data(), data.size()).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_fuzz_replay [--seeds] FILE_OR_DIRECTORY...\n");
    return 2;
  }
  int failures = 0, inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg = argv[i];
    if (arg == "--seeds") {
      for (const auto& [name, bytes] : wad::fuzz::seedInputs()) {
        std::fprintf(stderr, "seed %s: ", name.c_str());
        std::fprintf(stderr, "%s\n", wad::fuzz::checkScanInput(bytes.data(), bytes.size()).c_str());
        ++inputs;
      }
      continue;
    }
    // A path that doesn't exist is no directory either, so it goes to replayFile and is counted as
    // unreadable.
    if (!std::filesystem::is_directory(arg)) {
      failures += replayFile(arg);
      ++inputs;
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(arg))
      if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes runs over the same files comparable.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      failures += replayFile(f);
      ++inputs;
    }
  }
  // Unreadable files count as inputs too: three files with one unreadable give "3 inputs replayed,
  // 1 unreadable" and exit code 1.
  std::printf("%d inputs replayed, %d unreadable\n", inputs, failures);
  return failures ? 1 : 0;
}
