// A translation made into the bytes of a text, or the reason it cannot be.
//
// A text with a body keeps its first bytes (those before the body) as they
// are, then the translation in the code page; "[$XX]" in it is the byte XX
// (byte_placeholder.h).
// A text translated in its escaped form takes the whole translation in that
// form: "$XX" is the byte XX ("$24" a dollar), any other character is
// encoded. Refused: a character the code page cannot encode, a 0 byte, fewer
// than two bytes (a scan passes over a text whose first two bytes are not
// both non-zero), more than the 1024 bytes a scan reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "code_page_encoder.h"
#include "text_escape.h"

namespace wad::patch {

// The new bytes (without their 0) of the text `old` translated as
// `translation` (UTF-8); false with `reason` set when refused.
bool translationBytes(Bytes old, std::string_view translation, text::CodePageEncoder& encoder,
                      std::string& bytes, std::string& reason);

}  // namespace wad::patch
