// A plain reading of the format, straight from its rules, with no cache and no
// shortcuts: what a scan of the same bytes must find.
#pragma once

#include <cstdint>
#include <vector>

#include "scan_results.h"
#include "wad_scanner.h"

namespace wad::fuzz {

struct RefText {
  int32_t pointerOffset, firstPointer, textOffset;
  std::vector<uint8_t> text;
};

struct RefSubfile {
  bool hasTable = false;
  int64_t regionStart = -1;
  std::vector<RefText> texts;
};

struct RefEntry {
  int row = 0;
  bool extended = false;
  std::vector<Subfile> subfiles;
  std::vector<RefSubfile> searched;  // the subfiles the search reached, in order
};

struct Reference {
  ScanOutcome outcome = ScanOutcome::kComplete;
  std::vector<RefEntry> accepted;
  int listed = 0;
};

// Reads the whole archive as a scan would, with the outcome a scan must end with.
Reference referenceScan(const std::vector<uint8_t>& bytes);

}  // namespace wad::fuzz
