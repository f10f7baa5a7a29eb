// libFuzzer target: the round trip of a translation (round_trip_check.h).
#include <cstdio>
#include <cstdlib>

#include "round_trip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failed = wad::fuzz::checkRoundTrip(data, size);
  if (!failed.empty()) {
    std::fputs(failed.c_str(), stderr);
    std::abort();
  }
  return 0;
}
