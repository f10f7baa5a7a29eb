// What the window says about a scan's results as a whole: what a finished
// scan found, how far a stopped one got, and what an export of an unfinished
// scan leaves out.
#pragma once

#include <QString>

#include "scan_results.h"
#include "selection.h"

namespace wadui {

// What `selection` cannot hold because the scan stopped: accepted entries
// never listed (only with no entry chosen) and subfiles never searched.
struct MissingParts {
  int entriesNotListed = 0;
  int subfilesNotSearched = 0;
  bool any() const { return entriesNotListed > 0 || subfilesNotSearched > 0; }
};
MissingParts missingFrom(const wad::ScanResults& results,
                         const wad::exporting::Selection& selection);

// "12 entries, 40 subfiles, 1,234 texts in 0.8 s"
QString foundSummary(const wad::ScanResults& results, qint64 milliseconds);
// "5 of 12 entries listed, 8 subfiles not searched"
QString stoppedSummary(const wad::ScanResults& results);
// "3 entries not listed and 8 subfiles not searched", for a sentence.
QString describeMissing(const MissingParts& missing);

// Whether subfile `subfile` of `entry` was never searched.
bool notSearched(const wad::ScanResults& results, int entry, int subfile);

}  // namespace wadui
