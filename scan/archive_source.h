// The one seam between the scanner and the bytes of an archive: a source that
// answers positioned reads. The real one reads a file with pread; tests, the
// fuzz check and benchmarks hand the scan their own (tests/support).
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

class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  // Reads up to n bytes at position pos (pos >= 0). Fewer bytes than asked mean
  // the end of the data, or an error when `error` is set.
  virtual SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const = 0;
};

// Opens path for reading only if it names a regular file (or a link to one).
// Directories, FIFOs and devices are refused without blocking on them.
// Returns null on any failure.
std::unique_ptr<ArchiveSource> openArchiveSource(const std::string& path);

// The system's reason why openArchiveSource(path) fails ("No such file or
// directory", "Is a directory", "Permission denied", "not a regular file"), or
// an empty string when the path opens now.
std::string whyCannotOpen(const std::string& path);

}  // namespace wad
