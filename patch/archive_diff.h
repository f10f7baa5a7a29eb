// The difference between two archives, as a translator, a reviewer or a
// modder wants to see it: by entry, subfile and pointer offset, the texts that
// changed, appeared or went, and the entries that moved or changed size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code_page.h"
#include "scan_results.h"
#include "text_escape.h"

namespace wad::patch {

struct EntryDifference {
  enum class Kind { kMoved, kAppeared, kWent } kind = Kind::kMoved;
  int entry = 0;
  int64_t oldOffset = 0, newOffset = 0;
  int32_t oldSize = 0, newSize = 0;
};

struct TextDifference {
  enum class Kind { kChanged, kAppeared, kWent } kind = Kind::kChanged;
  int entry = 0, subfile = 0;
  int32_t pointerOffset = 0;
  std::string before, after;  // raw bytes; empty for the side that has none
};

struct ArchiveDifference {
  std::vector<EntryDifference> entries;  // by entry
  std::vector<TextDifference> texts;     // by entry, subfile, pointer offset
};

// `directoryA` and `directoryB`: each archive's first bytes (its directory, or
// fewer when the file is shorter).
ArchiveDifference differenceOf(const ScanResults& a, Bytes directoryA, const ScanResults& b,
                               Bytes directoryB);

// People's lines, or JSON Lines:
//   {"type":"entry_moved","entry":1,"old_offset":2048,"new_offset":900000,
//    "old_size":600000,"new_size":600016}         (also entry_appeared, entry_went)
//   {"type":"text_changed","entry":1,"subfile":1,"pointerOffset":260,
//    "old_escaped":"$01Hi","new_escaped":"$01Hallo","old_decoded":"\\x01Hi",
//    "new_decoded":"\\x01Hallo"}                   (also text_appeared, text_went)
std::string differenceLines(const ArchiveDifference& difference, const text::CodePage& page,
                            bool json);

}  // namespace wad::patch
