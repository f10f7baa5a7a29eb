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
#include <functional>
#include <string>

#include "encoding.h"
#include "options.h"

namespace wad::cli {

// Exit status 0 written (or planned), 1 refused, 2 a usage error (-o naming
// the archive read), 130 stopped by `cancel` (nothing written). `given` is the
// encoding --encoding or --table chose (else the default); a file made with a
// table needs that table. `onTemporary` is told the new archive's temporary
// file while it exists, and "" after. REQUIRES: options.apply is set and
// checked (parseOptions).
int runApply(const Options& options, const text::Encoding& given, const std::atomic<bool>* cancel,
             const std::function<void(const std::string&)>& onTemporary);

}  // namespace wad::cli
