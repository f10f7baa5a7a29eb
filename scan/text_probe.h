// The rule of a text: its first two bytes are both non-zero (the probe), and
// it runs up to its first zero byte, for at most kMaxTextBytes bytes, or to the
// end of the bytes the file has there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive_format.h"

namespace wad {

// What probeText() gives besides a length (a text is never shorter than 2).
constexpr int32_t kNoText = 0;
constexpr int32_t kUnsettled = -1;  // the bytes end before the text does: read more

// The length of the text whose first `there` bytes are at `text`, or kNoText.
// `allThere` says that the file has no bytes past these (it ends, or a read
// fails there), so that the text ends with them; otherwise bytes that end
// before a zero byte and before kMaxTextBytes leave it kUnsettled.
inline int32_t probeText(const uint8_t* text, size_t there, bool allThere) {
  if (there < kTextProbeBytes) return allThere ? kNoText : kUnsettled;
  if (text[0] == 0 || text[1] == 0) return kNoText;
  there = std::min(there, kMaxTextBytes);
  if (const void* zero = std::memchr(text, 0, there))
    return int32_t(static_cast<const uint8_t*>(zero) - text);
  return there == kMaxTextBytes || allThere ? int32_t(there) : kUnsettled;
}

}  // namespace wad
