// Reads a PO file made from our template by a translator's tool: gettext's
// msginit and msgmerge, Poedit-style re-wrapping, Weblate, translate-toolkit.
//
// It reads what those tools write: strings wrapped over several lines, every
// escape gettext writes (\n \t \r \" \\ \a \b \f \v, octal and \x hex), CRLF
// line ends, a UTF-8 byte order mark, flags ("#, fuzzy"), msgctxt, and the
// header. Obsolete messages ("#~") and previous strings ("#|") are passed
// over. Plural forms, a context given twice, a message without a context and
// a charset other than UTF-8 are errors: each message is one text of an
// archive, named by its context.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "translation_file.h"

namespace wad::exporting {

// The messages of `bytes`, the contents of a PO file called `fileName`; on
// failure nothing, and `error` is "FILE:LINE: REASON".
std::optional<TranslationFile> readPo(std::string_view bytes, std::string_view fileName,
                                      std::string& error);

}  // namespace wad::exporting
