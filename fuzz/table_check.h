// The fuzz check of character tables: a table and a text made from an input's
// bytes; decoding the text and encoding what it gave must give the text's
// bytes back, since the table made has exactly one spelling for each text
// (one distinct character per entry, control codes by their labels).
//
//   input   entry count byte (% 24); per entry: a kind byte (bit 0-1: 0 or 1 a
//           text, 2 a control code with (byte >> 2) % 3 parameters, 3 an end
//           token with (byte >> 2) % 3 line breaks), a length byte (% 3 + 1
//           bytes), its bytes; the rest of the input is the text
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wad::fuzz {

// Empty when the check holds, else what went wrong.
std::string checkTableInput(const uint8_t* data, size_t size);

}  // namespace wad::fuzz
