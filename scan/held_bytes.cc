#include "held_bytes.h"

#include "archive_format.h"
#include "little_endian.h"
#include "text_probe.h"

namespace wad {

int32_t measureTextInFile(ArchiveFile& file, int64_t pos) {
  file.seek(pos);
  const ArchiveFile::View view = file.peek(kMaxTextBytes);
  if (const int32_t length = probeText(view.data, view.size, false); length != kUnsettled)
    return length;
  // The text runs across a block boundary or to the end of the file.
  uint8_t text[kMaxTextBytes];
  return probeText(text, file.readUpTo(text, kMaxTextBytes), true);
}

bool readWordInFile(ArchiveFile& file, int64_t pos, int32_t& word) {
  file.seek(pos);
  uint8_t b[kWordBytes];
  if (!file.readExact(b, kWordBytes)) return false;
  word = decodeInt32(b);
  return true;
}

}  // namespace wad
