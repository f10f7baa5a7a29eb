// libFuzzer entry point: one whole scan per input. See scan_check.h for what an
// input describes and what is checked.
#include <cstddef>
#include <cstdint>

#include "scan_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wad::fuzz::checkScanInput(data, size);
  return 0;
}
