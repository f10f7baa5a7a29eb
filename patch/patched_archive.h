// The new archive a plan describes, made in memory, and the check of it by a
// scan before it is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch_plan.h"
#include "scan_results.h"
#include "text_escape.h"

namespace wad::patch {

// The new archive: the old bytes, the grown entries written again, then the
// plan's changes. REQUIRES: `plan` was made from `results` and `archive`.
std::vector<uint8_t> patchedArchive(Bytes archive, const ScanResults& results, const Plan& plan);

struct CheckOutcome {
  std::vector<std::string> errors;    // differences: the new archive is not kept
  std::vector<std::string> warnings;  // texts the new archive has and the old did not
};

// Scans `patched` with our own scanner and compares: each translated text
// reads back at its entry, subfile and pointer as planned; every other text
// found before reads back byte for byte; every byte outside the planned
// changes is as it was. REQUIRES: as for patchedArchive.
CheckOutcome checkPatched(Bytes archive, const ScanResults& results, const Plan& plan,
                          Bytes patched);

}  // namespace wad::patch
