// Small pieces both translation readers need.
#pragma once

#include <string>
#include <string_view>

namespace wad::exporting {

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view s);

// "FILE:LINE: REASON".
std::string placeError(std::string_view fileName, int line, std::string_view reason);

// `bytes` without a leading UTF-8 byte order mark.
std::string_view withoutByteOrderMark(std::string_view bytes);

}  // namespace wad::exporting
