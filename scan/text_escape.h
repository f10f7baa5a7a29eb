// The two display forms of a text found in an archive.
//
// A text is the bytes up to (not including) its first 0 byte, at most 1024 of
// them. Its first byte is its `bodyOffset`.
// - Escaped form: printable ASCII stays, "$" and every byte outside 0x20..0x7E
//   becomes "$" and two upper-case hex digits: 48 69 24 0A -> "Hi$24$0A".
// - Body form: when bodyOffset < 48 and the text is longer than bodyOffset, the
//   raw bytes from position bodyOffset on; otherwise empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive_format.h"
#include "byte_forms.h"

namespace wad {

// The text at the start of `read` (the bytes one read returned): everything up
// to the first 0 byte, or all of it when there is none.
Bytes textOf(Bytes read);

// The escaped form of a text's raw bytes; pure printable ASCII.
std::string escapedForm(Bytes text);
// Appends the escaped form to out (no allocation when out has room).
void appendEscapedForm(Bytes text, std::string& out);
// Each byte's escaped form: one character, or "$" and two hex digits.
const ByteForms<3>& escapedForms();

// The body form of a text's raw bytes: a view into `text`, possibly empty.
Bytes bodyForm(Bytes text);

}  // namespace wad
