// Code pages chosen by name, decoding a text's bytes into characters.
//
// Texts in an archive are byte strings; which characters they stand for depends
// on the game (code page 1251 by default). A code page is looked up by its Qt
// decoder name and decoded exactly or not at all: a name this build cannot
// decode exactly is an error, never a quiet fallback to another code page.
// A code page is one kind of Encoding (encoding.h); a table file is the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"

namespace wad::text {

// The name the dumper, the window and the output forms knew an encoding by
// when it could only be a code page.
using CodePage = Encoding;

// The code page of the texts unless another is chosen.
inline constexpr const char kDefaultCodePage[] = "windows-1251";

// The code page called `name` (a Qt decoder name such as "windows-1251" or
// "Shift_JIS", or a common alias such as "cp1251", "sjis" or "utf8", in any
// letter case). When there is none that this build decodes
// exactly, returns nothing and sets `error` to a message that names it and
// lists the names that work.
std::optional<Encoding> codePageNamed(std::string_view name, std::string& error);

// The code pages that games' texts use and that this build decodes exactly.
std::vector<std::string> supportedCodePageNames();

// Appends the UTF-8 form of one character. REQUIRES: c is a Unicode scalar value.
void appendUtf8(char32_t c, std::string& out);
// Appends "$XX" for each byte, as the escaped form shows it.
void appendUnmapped(Bytes bytes, std::string& out);
// The value of a hex digit of either case, or -1.
int hexDigit(char32_t c);

}  // namespace wad::text
