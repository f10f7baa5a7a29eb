#include "held_bytes.h"

#include "archive_format.h"
#include "little_endian.h"
#include "text_probe.h"

namespace wad {
namespace {

int32_t measureTextInFile(ArchiveFile& file, int64_t pos) {
  file.seek(pos);
  const ArchiveFile::View view = file.peek(kMaxTextBytes);
  if (const int32_t length = probeText(view.data, view.size, false); length != kUnsettled)
    return length;
  // The text runs across a block boundary or to the end of the file.
  uint8_t text[kMaxTextBytes];
  return probeText(text, file.readUpTo(text, kMaxTextBytes), true);
}

}  // namespace

bool readWordAt(const HeldBytes& held, ArchiveFile& file, int64_t pos, int32_t& word) {
  if (held.holds(pos, kWordBytes)) {
    word = decodeInt32(held.at(pos));
    return true;
  }
  file.seek(pos);
  uint8_t b[kWordBytes];
  if (!file.readExact(b, kWordBytes)) return false;
  word = decodeInt32(b);
  return true;
}

int32_t measureText(const HeldBytes& held, ArchiveFile& file, int64_t pos) {
  if (held.holds(pos, 0)) {
    const int32_t length =
        probeText(held.at(pos), held.size - size_t(pos - held.start), held.cutShort);
    if (length != kUnsettled) return length;
  } else if (held.cutShort && pos >= held.start) {
    return kNoText;
  }
  return measureTextInFile(file, pos);
}

}  // namespace wad
