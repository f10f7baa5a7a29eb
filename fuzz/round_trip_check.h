// The round trip under fuzzing: an archive and a translation made from the
// input's bytes, the translation planned into a new archive in memory, and,
// whenever the plan writes, the check of that archive by a scan (every
// translation where planned, every other text and byte as it was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wad::fuzz {

// Empty when the round trip holds (or was refused); otherwise what failed.
std::string checkRoundTrip(const uint8_t* data, size_t size);

}  // namespace wad::fuzz
