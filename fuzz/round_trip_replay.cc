// The round trip's check over inputs made from fixed seeds, as an ordinary
// test: a change that breaks it shows in the plain suite, not only under the
// fuzzer.
#include <cstdio>
#include <vector>

#include "round_trip_check.h"

int main() {
  uint64_t state = 22;
  auto next = [&state] {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> input(size_t(next() % 400));
    for (uint8_t& b : input) b = uint8_t(next());
    const std::string failed = wad::fuzz::checkRoundTrip(input.data(), input.size());
    if (failed.empty()) continue;
    std::fprintf(stderr, "round %d:\n%s", round, failed.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
