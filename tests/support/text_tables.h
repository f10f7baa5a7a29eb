// Text tables made straight from records and bytes, for tests that need a
// table without scanning an archive for it.
#pragma once

#include <cstdint>
#include <vector>

#include "text_table.h"

namespace wad::testing {

// A table over `records` whose texts lie in `bytes`.
// REQUIRES: every record's text lies within bytes.
SharedTextTable makeTextTable(std::vector<subsublist_> records, std::vector<uint8_t> bytes);

}  // namespace wad::testing
