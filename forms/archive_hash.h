// The SHA-256 of an archive, in lower-case hex: a template's header names the
// archive it was made from by it, and the way back warns when a translation is
// put into an archive with another.
#pragma once

#include <atomic>
#include <string>

#include "archive_source.h"
#include "byte_forms.h"

namespace wad::exporting {

std::string sha256Hex(Bytes bytes);

// Of all that `source` reads from its start, a piece at a time; empty when a
// read fails or `cancel` (when given) is set before the end.
std::string sourceSha256Hex(const ArchiveSource& source, const std::atomic<bool>* cancel);

// Of the file at `path`, read a piece at a time; empty when it cannot be read
// whole or `cancel` (when given) is set before the end.
std::string fileSha256Hex(const std::string& path, const std::atomic<bool>* cancel);

}  // namespace wad::exporting
