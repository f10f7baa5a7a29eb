// The one seam between the scanner and the bytes of an archive: a source that
// answers positioned reads, and may lend a read-only mapping of all of its
// bytes. The real one reads a file with pread and maps it with mmap; tests,
// the fuzz check and benchmarks hand the scan their own (tests/support).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wad {

struct SourceRead {
  size_t count = 0;   // bytes placed in the destination
  std::string error;  // set only when the operating system reported a failure
};

// Bytes lent by a mapping: `size` bytes at `data`.
struct MappedView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// All of a source's bytes as they were when it was mapped, in memory that
// costs address space, not memory. If the file is cut under the mapping (or a
// page cannot be read), the bytes past the cut read as zeros and cut() turns
// true: what was read through the mapping since may then be wrong, and must
// be read again through readAt.
class SourceMapping {
 public:
  virtual ~SourceMapping() = default;
  // The mapped bytes [pos, pos + n), fewer where the mapping ends.
  // REQUIRES: pos >= 0. The bytes stay valid while the mapping lives.
  virtual MappedView view(int64_t pos, size_t n) const = 0;
  // True once the mapping has met a fault or the file is found shorter than
  // the mapping.
  virtual bool cut() const = 0;
};

class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  // Reads up to n bytes at position pos (pos >= 0). Fewer bytes than asked mean
  // the end of the data, or an error when `error` is set.
  virtual SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const = 0;
  // A mapping of all of the source's bytes as they are now; null when the
  // source gives none (the default), e.g. when the system cannot map the file.
  // REQUIRES: the source outlives the mapping; only the calling thread
  // touches the mapped bytes.
  virtual std::unique_ptr<SourceMapping> map() const { return nullptr; }
  // The file descriptor the source reads, for copies the system makes from
  // file to file without passing the bytes through this program; -1 when the
  // source reads no file. REQUIRES: only read, never closed or moved.
  virtual int descriptor() const { return -1; }
};

// Lends a source that the caller keeps to a scan, which owns (and drops) what
// it is given, so the caller can use the source afterwards. It lends no
// mapping: a scan through it reads into its own buffers, and the pages it has
// read do not stay in memory.
// REQUIRES: `source` outlives the scan.
class BorrowedSource final : public ArchiveSource {
 public:
  explicit BorrowedSource(const ArchiveSource& source) : source_(source) {}
  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override {
    return source_.readAt(pos, n, dst);
  }

 private:
  const ArchiveSource& source_;
};

// Opens path for reading only if it names a regular file (or a link to one).
// Directories, FIFOs and devices are refused without blocking on them.
// Returns null on any failure.
std::unique_ptr<ArchiveSource> openArchiveSource(const std::string& path);

// A source reading the regular file open at `fd` (for reading), through a
// descriptor of its own; null when `fd` cannot be duplicated.
std::unique_ptr<ArchiveSource> openArchiveSource(int fd);

// The system's reason why openArchiveSource(path) fails ("No such file or
// directory", "Is a directory", "Permission denied", "not a regular file"), or
// an empty string when the path opens now.
std::string whyCannotOpen(const std::string& path);

}  // namespace wad
