// wadtexts --diff A B: what changed from archive A to archive B, by entry,
// subfile and pointer offset (patch/archive_diff.h), in people's lines or
// with --json as JSON Lines.
#pragma once

#include <atomic>

namespace wad::cli {

// True when the command line holds --diff: the dumper then runs runDiff.
bool isDiffCommand(int argc, const char* const* argv);

// Exit status 0 when both archives scanned to their end, 1 when one did not,
// 2 a usage error.
int runDiff(int argc, const char* const* argv, const std::atomic<bool>* cancel);

}  // namespace wad::cli
