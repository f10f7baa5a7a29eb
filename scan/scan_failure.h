// Why a scan that read no directory or no subfile table failed, beyond its
// fixed message: the system's reason the file could not be opened, or how the
// file does not look like a WAD archive. The dumper prints it after the
// message; the window shows it in the message's box.
#pragma once

#include <string>

#include "scan_results.h"
#include "wad_scanner.h"

namespace wad {

// "Is a directory"; "does not look like a WAD archive: row 1: ...". Empty
// when there is nothing to add (another outcome, or no reason known).
std::string failureReason(const std::string& path, const ScanReport& report,
                          const ScanResults& results);

}  // namespace wad
