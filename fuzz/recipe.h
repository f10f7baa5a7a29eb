// The recipe language of the fuzz check: an input is a compact description of
// an archive, not the archive itself (entries must be larger than 512 KiB, far
// more than a fuzzer should mutate). The recipe is expanded by the archive
// builder and then damaged word by word, so a few bytes of input reach every
// check of the scan. The layout of a recipe is in scan_check.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive_builder.h"
#include "archive_source.h"
#include "wad_scanner.h"

namespace wad::fuzz {

// What happens to the file while it is scanned.
enum class Fault { kNone, kFailFrom, kCutAtRead, kOverwriteAtRead };

// One decoded input: the archive, its fault and the scan's text-memory limit.
struct Case {
  build::Archive archive;
  Fault fault = Fault::kNone;
  uint32_t faultRead = 0;
  uint32_t faultPosition = 0;
  size_t memoryLimit = WadScanner::kDefaultTextMemoryLimit;
};

// The header flag that adds the entry with one large subfile whose pointers
// jump everywhere. Such an input costs ten times a small one or more, so the
// small recipes and the large shapes are fuzzed by targets of their own.
constexpr uint8_t kShapedEntryFlag = 16;

// Whether the input `data` describes has the large shaped entry.
inline bool hasShapedEntry(const uint8_t* data, size_t size) {
  return size > 0 && (data[0] & kShapedEntryFlag);
}

// Decodes any byte string: missing bytes read as 0.
Case decode(const uint8_t* data, size_t size);
// The same into `into`, reusing the memory of its archive's bytes.
void decode(const uint8_t* data, size_t size, Case& into);

// The source a scan of the case reads: the archive's bytes with the case's
// fault, read through a mapping of them when `mapped`, else through reads only.
// REQUIRES: `c` stays unchanged while the source lives (the source reads its
// bytes without a copy).
std::unique_ptr<ArchiveSource> sourceOf(const Case& c, bool mapped);

}  // namespace wad::fuzz
