// The new archive a plan describes, made a piece at a time, and the check of
// it by a scan before it is kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_source.h"
#include "patch_plan.h"
#include "scan_results.h"
#include "text_escape.h"

namespace wad::patch {

// The new archive: the old bytes, the grown entries written again, then the
// plan's changes over them; zeros in the room a subfile grew by. Any piece of
// it is made on demand from the old bytes, so that it is never held whole.
class PatchedArchive {
 public:
  // REQUIRES: `plan` was made from `results` and `archive`; all of them
  // outlive this object. When `file` (the archive's own file) is given, the
  // old bytes are read from it rather than from `archive`: a mapping's pages
  // then do not stay in memory after a pass over the whole archive.
  PatchedArchive(Bytes archive, const ScanResults& results, const Plan& plan,
                 const ArchiveSource* file = nullptr);
  ~PatchedArchive();
  PatchedArchive(const PatchedArchive&) = delete;
  PatchedArchive& operator=(const PatchedArchive&) = delete;

  int64_t size() const;
  // Bytes [pos, pos + n) of the new archive, into `dst`; false when the
  // archive's file could not be read. REQUIRES: pos >= 0, pos + n <= size().
  bool read(int64_t pos, size_t n, uint8_t* dst) const;
  // Bytes [pos, pos + n) of the old archive, likewise.
  bool readOld(int64_t pos, size_t n, uint8_t* dst) const;
  // The descriptor of the archive's file, or -1 when its bytes are read from
  // memory.
  int oldDescriptor() const;

  struct Layout;
  const Layout& layout() const { return *layout_; }

 private:
  Bytes archive_;
  const ArchiveSource* file_;
  std::unique_ptr<const Layout> layout_;
};

// How a write of the new archive ended.
enum class Written {
  kWhole,
  kStopped,     // `stop` turned true
  kReadFailed,  // the archive's bytes could not be read again
  kWriteFailed  // errno says why
};

// Writes the new archive whole into `fd` from its current offset on, in
// order, made a piece at a time. With `ownFile` (`fd` a regular file this
// write makes, from its start), long runs of old bytes with no change in them
// go from the archive's file by the system's own copy, which does not pass
// them through this program, and what is written is sent on to the disk as it
// goes. `stop` is asked between pieces.
// `written`, when given, is told the bytes written so far after each piece.
Written writeArchive(const PatchedArchive& archive, int fd, bool ownFile,
                     const std::function<bool()>& stop,
                     const std::function<void(int64_t)>& written = {});

// A scan's view of the new archive. REQUIRES: `archive` outlives the source.
std::unique_ptr<ArchiveSource> sourceOf(const PatchedArchive& archive);

// The whole new archive in memory (tests and the fuzz check).
std::vector<uint8_t> patchedArchive(Bytes archive, const ScanResults& results, const Plan& plan);

struct CheckOutcome {
  std::vector<std::string> errors;    // differences: the new archive is not kept
  std::vector<std::string> warnings;  // texts the new archive has and the old did not
};

// Scans the new archive `patched` (of `patchedSize` bytes) with our own
// scanner and compares it with the one `expected` describes: each translated
// text reads back at its entry, subfile and pointer as planned; every other
// text found before reads back byte for byte; every byte outside the planned
// changes is as it was. REQUIRES: `expected` was made from `results` and `plan`.
CheckOutcome checkPatched(const PatchedArchive& expected, const ScanResults& results,
                          const Plan& plan, const ArchiveSource& patched, int64_t patchedSize);
// The two halves of that check. The bytes outside the planned changes:
// false, with nothing more compared, when the old bytes cannot be read again;
// each copy's first difference is told in `errors`. With `written` (the bytes
// of `patched` written so far, below 0 once the write ended early) it follows
// a write as it goes, waiting for each piece, and stops when the write ends
// early. Then the texts, once the new archive is whole: its scan compared
// with the old one's.
bool sameOutsideWrites(const PatchedArchive& expected, const ArchiveSource& patched,
                       std::vector<std::string>& errors,
                       const std::atomic<int64_t>* written = nullptr);
CheckOutcome checkTexts(const ScanResults& results, const Plan& plan, const ArchiveSource& patched,
                        int64_t patchedSize);
// The same for a new archive held whole in memory.
CheckOutcome checkPatched(Bytes archive, const ScanResults& results, const Plan& plan,
                          Bytes patched);

}  // namespace wad::patch
