// libFuzzer entry point for small recipes: one whole scan per input. Inputs
// with the large shaped entry are left to scan_shapes_fuzzer, so that this
// target runs hundreds of inputs a second under the sanitizers. See
// scan_check.h for what an input describes and what is checked.
#include <cstddef>
#include <cstdint>

#include "recipe.h"
#include "scan_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (wad::fuzz::hasShapedEntry(data, size)) return -1;  // not kept in the corpus
  wad::fuzz::checkScanInput(data, size);
  return 0;
}
