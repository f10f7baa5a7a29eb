// Sources the way back hands a scan: an archive held in memory (bytes that
// are not yet a file), and a source lent rather than given.
#pragma once

#include <algorithm>
#include <cstring>

#include "archive_source.h"
#include "text_escape.h"

namespace wad::patch {

class BytesSource final : public ArchiveSource {
 public:
  // REQUIRES: the bytes outlive the source.
  explicit BytesSource(Bytes bytes) : bytes_(bytes) {}

  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override {
    if (pos < 0 || uint64_t(pos) >= bytes_.size()) return {};
    const size_t count = std::min(n, bytes_.size() - size_t(pos));
    std::memcpy(dst, bytes_.data() + pos, count);
    return {count, {}};
  }

 private:
  Bytes bytes_;
};

}  // namespace wad::patch
