// Texts in the archive are byte strings meant for code page 1251 (Cyrillic).
#pragma once

#include <QString>

#include "text_escape.h"

namespace wadui {

// Decodes bytes as code page 1251. Every byte gives one character: the bytes
// that the code page leaves unassigned (0x98) come out as the same code point
// (U+0098), and control bytes stay control characters.
QString fromCp1251(wad::Bytes bytes);

}  // namespace wadui
