// libFuzzer entry point for recipes with the large shaped entry (a text table
// then noise, or every word a random pointer): one whole scan per input, each
// about a hundred times the cost of a small recipe. The small recipes are
// scan_fuzzer's. See scan_check.h for what an input describes and what is
// checked.
#include <cstddef>
#include <cstdint>

#include "recipe.h"
#include "scan_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!wad::fuzz::hasShapedEntry(data, size)) return -1;  // not kept in the corpus
  wad::fuzz::checkScanInput(data, size);
  return 0;
}
