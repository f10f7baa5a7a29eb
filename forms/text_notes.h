// What the translators' forms (PO, CSV) say about one text: where it lives,
// what a translator is given to translate, and how much room a translation has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "code_page.h"
#include "scan_results.h"
#include "text_escape.h"

namespace wad::exporting {

// The absolute position of the text's first byte in the archive, reached as
// the scan reached it.
int64_t textPosition(const Subfile& subfile, const subsublist_& record);

// What a translator translates: the body, or the escaped form when the text
// has no body or an empty one (an empty source would not be a message).
enum class SourceForm { kBody, kEscapedNoBody, kEscapedEmptyBody };

// gettext's separator of context and message (U+0004): no PO string may hold
// it, so both forms write it as "$04", like a byte the code page cannot map,
// and a CSV source stays the PO message it becomes.
constexpr char32_t kContextSeparator = 0x04;
SourceForm sourceFormOf(Bytes text);

// What a PO msgid or a CSV source holds for the text, before its file's own
// quoting: the body decoded from `page` (a byte it cannot map, and U+0004,
// as "$XX"), or the escaped form.
std::string sourceText(Bytes text, const text::CodePage& page);

// The bytes a translation may take: the body's length, or the whole text's
// when the escaped form is translated.
size_t roomOf(Bytes text);

// An archive's name made safe for a line of a file: UTF-8 stays, control
// characters and bytes that are not UTF-8 become "$XX".
std::string printableName(std::string_view name);

// A printable name as a PO reference ("#: NAME:position") holds it: one word,
// as translate-toolkit reads and writes references. A space becomes "+", and
// "+", "%" and other white space "%XX" for each byte.
std::string referenceName(std::string_view printable);

// "7_1:12" (entry_subfile:index), after `prefix`.
void appendContext(std::string& out, std::string_view prefix, int entry, int subfile, size_t index);

// The notes on one text, each line after `linePrefix`, lines separated by
// "\n" (none after the last):
//   pointer 416, first pointer 512, text 640 (from the start of subfile 1 of entry 7)
//   escaped: $03Hi$24$0A
//   5 bytes; the body is bytes 3..4, 2 bytes
void appendNotes(std::string& out, std::string_view linePrefix, int entry, int subfile,
                 const subsublist_& record, Bytes text, std::string_view escaped);

}  // namespace wad::exporting
