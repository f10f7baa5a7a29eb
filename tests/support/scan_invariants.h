// What every scan must leave, whatever archive it read and whatever happened to
// the file meanwhile: an outcome with its message, an ascending accepted list
// whose front is listed, notifications that match, subfile tables only where
// the search finished, and texts whose forms read back to the archive's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan_recorder.h"
#include "scan_results.h"
#include "wad_scanner.h"

namespace wad::testing {

// What the check may assume about the file while it was scanned.
enum class FileChange {
  kNone,         // the bytes given are the file: every text is found there whole
  kCutOrFailed,  // it shrank or reads failed: texts are the bytes given, or fewer
  kRewritten,    // other bytes came in: only the results' own shape is checked
};

// The first broken rule, in words; empty when the scan left all of them.
// REQUIRES: the scan was given an open source (a path that opened, or a source);
// `recorder`, when given, observed the scan. `bytes` are the file's bytes as
// they were when the scan began.
std::string brokenScanInvariant(const ScanResults& results, const ScanReport& report,
                                const ScanRecorder* recorder, const std::vector<uint8_t>& bytes,
                                FileChange change);

// Everything a scan leaves, in one string, so that two scans compare whole:
// the outcome and message, each row's reason, and each listed subfile's texts
// or the reason it has none.
std::string describeScan(const ScanResults& results, const ScanReport& report);

// The most a scan of `bytes` (the file as it was when the scan began) may take
// from its source, with the scanner's text memory limit: a cache block for the
// directory, two per candidate row and two more for a table read that fails,
// and TextSearch::readBound for each subfile of each listed entry (counted in
// full even where the scan stopped early), `mapped` when the source lent the
// scan a mapping (its views count as reads).
uint64_t scanReadBound(const ScanResults& results, const std::vector<uint8_t>& bytes,
                       size_t textMemoryLimit, bool mapped = false);

}  // namespace wad::testing
