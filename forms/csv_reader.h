// Reads the CSV form of a translation (csv_writer.h), as our dumper writes it
// and as translate-toolkit's po2csv writes it: RFC 4180 fields, quoted or
// not, quotes doubled, rows ended by CR LF or LF, a UTF-8 byte order mark
// passed over. The header row names the columns; `context`, `source` and
// `target` must be there, `fuzzy` ("True"/"False") may be.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "translation_file.h"

namespace wad::exporting {

// The rows of `bytes`, the contents of a CSV file called `fileName`; on
// failure nothing, and `error` is "FILE:LINE: REASON". A context given twice
// is an error, as in a PO file.
std::optional<TranslationFile> readCsv(std::string_view bytes, std::string_view fileName,
                                       std::string& error);

}  // namespace wad::exporting
