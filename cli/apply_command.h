// wadtexts --apply: a translation put back into a new archive, or its plan.
//
//   wadtexts --apply ru.po -o game-ru.wad game.wad   writes the new archive
//   wadtexts --apply ru.po --plan game.wad           prints the plan only
//
// The archive read is opened for reading only and never changed; the new
// archive is checked by a scan before it takes its name, and is written whole
// or not at all.
#pragma once

#include <atomic>

#include "encoding.h"
#include "options.h"

namespace wad::cli {

// Exit status 0 written (or planned), 1 refused, 2 a usage error (-o naming
// the archive read). `given` is the encoding --encoding or --table chose (else
// the default); a file made with a table needs that table. REQUIRES:
// options.apply is set and checked (parseOptions).
int runApply(const Options& options, const text::Encoding& given, const std::atomic<bool>* cancel);

}  // namespace wad::cli
