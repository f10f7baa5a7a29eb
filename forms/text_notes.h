// What the translators' forms (PO, CSV) say about one text: where it lives,
// what a translator is given to translate, and how much room a translation has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "code_page.h"
#include "scan_results.h"
#include "text_escape.h"
#include "text_renderer.h"

namespace wad::exporting {

// The absolute position of the text's first byte in the archive, reached as
// the scan reached it.
int64_t textPosition(const Subfile& subfile, const subsublist_& record);

// What a translator translates: the body, or the escaped form when the text
// has no body or an empty one (an empty source would not be a message).
enum class SourceForm { kBody, kEscapedNoBody, kEscapedEmptyBody };

SourceForm sourceFormOf(Bytes text);

// True for a character of a body that PO and CSV write as "[$XX]" for each
// byte it was decoded from (text/byte_placeholder.h), as they write a byte the
// code page cannot map: the C0 controls but the line break and the tab (CR
// among them: a terminal acts on it, gettext's tools warn of it, and U+0004
// is gettext's separator of context and message), DEL and the C1 controls.
bool isWrittenAsBytes(char32_t c);

// One character of a body as PO and CSV hold it before their own quoting.
void appendSourceCharacter(char32_t c, Bytes source, std::string& out);

// What a PO msgid or a CSV source holds for the text, before its file's own
// quoting: the body through `body` (a TextRenderer of appendSourceCharacter,
// whose appendForTranslators marks a literal "[$XX]"), or the escaped form.
std::string sourceText(Bytes text, const TextRenderer& body);
// The same, for one text: it makes a renderer.
std::string sourceText(Bytes text, const text::CodePage& page);

// Weblate's check flag for the messages that hold "[$XX]": it checks that a
// translation keeps them.
inline constexpr std::string_view kBytePlaceholderFlag = R"(placeholders:r"\[\$[0-9A-F]{2}\]")";

// The bytes a translation may take: the body's length, or the whole text's
// when the escaped form is translated.
size_t roomOf(Bytes text);

// What a translator's file calls an archive: its file name, whatever path
// led to it, so that a template does not change with the folder it was made
// in.
std::string archiveFileName(std::string_view path);
// The name of an archive's own template: "game.pot" (`po`) or "game.csv" for
// "data/game.wad".
std::string templateName(std::string_view path, bool po);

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
