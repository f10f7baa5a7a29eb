// Starting inputs for the scan fuzzer, written in the recipe format of
// scan_check.h: valid archives of both layouts, and the same with the damage
// that takes the scan down each of its paths.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wad::fuzz {

// (name, input) pairs.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seedInputs();

}  // namespace wad::fuzz
