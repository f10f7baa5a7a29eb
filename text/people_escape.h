// Escaping for people: a decoded text made safe to show on a terminal or in a
// row of a list, whatever its code page.
//
// A person must see exactly the text's characters, on one line, and nothing a
// text holds may change a terminal's state, hide later output or reorder what
// is shown. So these characters are shown escaped, as "\xHH" for each byte they
// were decoded from:
// - C0 controls U+0000..U+001F and DEL U+007F (but "\n", "\t", "\r" for the
//   line break, tab and carriage return), and C1 controls U+0080..U+009F, which
//   terminals may act on (U+0098 starts a string that hides what follows);
// - bidirectional controls that reorder text: the embeddings and overrides
//   U+202A..U+202E, the isolates U+2066..U+2069, the marks U+200E, U+200F and
//   U+061C;
// - invisible characters: zero-width U+200B..U+200D, U+2060 and U+FEFF, and
//   the line and paragraph separators U+2028, U+2029.
// "\" itself is shown as "\\" so that an escape always reads back. A byte the
// code page cannot map is "$XX", as in the escaped form.
//
// Programs read other forms (JSON, PO, CSV) with their own escaping; those keep
// the exact characters.
#pragma once

#include <string>

#include "code_page.h"

namespace wad::text {

// True for the characters above that a person is shown escaped (not "\").
bool isHiddenFromPeople(char32_t c);

// Appends `bytes`, decoded from `page`, in UTF-8 with the escapes above.
void appendForPeople(Bytes bytes, const CodePage& page, std::string& out);

// The decoded form of a text: all of its bytes (not only the body) decoded
// from a code page, so that letters of any script read as themselves, and
// written so that it cannot be misread: every byte of a character above
// (the line break, tab and carriage return among them) and every byte the code
// page cannot map is "\xHH", and "\" is "\\". So "\x" in it is always an
// escape, and no decoded form holds a control character or a tab.
void appendDecodedForm(Bytes text, const CodePage& page, std::string& out);
// One character of the decoded form, decoded from `source` (kUnmapped for a
// byte the code page cannot map); at most 4 bytes for a single byte.
void appendDecodedCharacter(char32_t c, Bytes source, std::string& out);

}  // namespace wad::text
