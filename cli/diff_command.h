// wadtexts --diff A B: what changed from archive A to archive B, by entry,
// subfile and pointer offset (patch/archive_diff.h), in people's lines or
// with --json as JSON Lines.
#pragma once

#include <atomic>

#include "code_page.h"
#include "options.h"

namespace wad::cli {

// Exit status 0 when both archives scanned to their end, 1 when one did not.
// REQUIRES: options.diff is set and checked (parseOptions).
int runDiff(const Options& options, const text::CodePage& page, const std::atomic<bool>* cancel);

}  // namespace wad::cli
