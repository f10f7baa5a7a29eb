// libFuzzer entry point: a character table and a text per input; see
// table_check.h.
#include <cstdio>
#include <cstdlib>

#include "table_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = wad::fuzz::checkTableInput(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
