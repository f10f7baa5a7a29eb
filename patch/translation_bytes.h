// A translation made into the bytes of a text, or the reason it cannot be.
//
// A text with a body keeps its first bytes (those before the body) as they
// are, then the translation spelled in the encoding (encoding.h): "[$XX]" in
// it is the byte XX, and with a character table "[label]" a control code. A
// text translated in its escaped form takes the whole translation in that
// form: "$XX" is the byte XX ("$24" a dollar), printable ASCII its own byte,
// and any other run of characters is spelled in the encoding. Refused: text
// the encoding cannot spell, a 0 byte, fewer than two bytes (a scan passes
// over a text whose first two bytes are not both non-zero), more than the
// 1024 bytes a scan reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "encoding.h"
#include "text_escape.h"

namespace wad::patch {

// The characters of a translation (UTF-8), as text::charactersOfUtf8 gives
// them, the common case of well-formed UTF-8 without a copy through QString.
std::u32string translationCharacters(std::string_view translation);
// The same, into `out`, whose room is used again.
void translationCharacters(std::string_view translation, std::u32string& out);

// The new bytes (without their 0) of the text `old` translated as
// `translation` (UTF-8); false with `reason` set when refused.
bool translationBytes(Bytes old, std::string_view translation, const text::Encoding& encoding,
                      std::string& bytes, std::string& reason);

}  // namespace wad::patch
