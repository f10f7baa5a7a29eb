// The one seam between the scanner and the bytes of an archive: a source that
// answers positioned reads. The real one reads a file with pread; the in-memory
// one serves tests and fuzzing and can be told to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Bytes held in memory. Reads at or past `failAt` (when set) report an error,
// and `truncateTo` makes the data look shorter from then on, as if another
// program cut the file while it is being read.
class MemorySource final : public ArchiveSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemorySource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}

  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override;

  void failReadsFrom(int64_t pos) { failAt_ = pos; }
  void truncateTo(size_t size) { visibleSize_ = size; }
  // Counts the reads answered so far; lets tests see how often the OS would be asked.
  size_t readCalls() const { return readCalls_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t failAt_ = -1;
  size_t visibleSize_ = SIZE_MAX;
  mutable size_t readCalls_ = 0;
};

}  // namespace wad
