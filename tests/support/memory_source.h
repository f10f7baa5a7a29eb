// Archive sources for tests, the fuzz check and benchmarks: bytes held in
// memory, which can be told to fail reads or to change as if another program
// cut or rewrote the file while it is scanned, and a way to lend a source to a
// scan while the test keeps it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "archive_source.h"

namespace wad::testing {

// The text a failing read reports, as the operating system words EIO.
extern const char kInjectedReadError[];

// Bytes a source reads without a copy of its own; see MemorySource.
struct BorrowedBytes {
  std::span<const uint8_t> bytes;
};

class MemorySource final : public ArchiveSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : own_(std::move(bytes)), bytes_(own_) {}
  MemorySource(const uint8_t* data, size_t size) : own_(data, data + size), bytes_(own_) {}
  // Reads bytes the caller holds, copied only when the source is told to
  // change them (the fuzz check scans each input twice, and a copy of a
  // megabyte per scan costs more than the scan).
  // REQUIRES: `borrowed` stays unchanged while the source lives.
  explicit MemorySource(BorrowedBytes borrowed) : bytes_(borrowed.bytes) {}
  ~MemorySource() override;
  MemorySource(const MemorySource&) = delete;
  MemorySource& operator=(const MemorySource&) = delete;

  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override;

  // From now on map() lends a mapping of the bytes (by default it gives none).
  // The mapping follows the changes below as a file's would: the pages past a
  // cut fault, and so do the pages from the cache block where reads start to
  // fail (the bytes a failing read gives first are not mapped).
  void offerMapping() { offersMapping_ = true; }
  std::unique_ptr<SourceMapping> map() const override;
  // The bytes the source holds now.
  size_t size() const { return bytes_.size(); }

  // Reads that reach `pos` or beyond fail with kInjectedReadError, after giving
  // at most `bytesFirst` bytes (an operating system may return part of a read
  // before a device error).
  void failReadsFrom(int64_t pos, size_t bytesFirst = 0) {
    failAt_ = pos;
    bytesBeforeFailure_ = bytesFirst;
    updateMapped();
  }
  // The file looks `size` bytes long from now on (it can only shrink).
  void truncateTo(size_t size) {
    if (size < bytes_.size()) bytes_ = bytes_.first(size);
    updateMapped();
  }
  // Just before the Nth read (1-based), `change` gets the bytes to cut, grow or
  // rewrite, as another program would.
  void changeBeforeRead(size_t n, std::function<void(std::vector<uint8_t>&)> change) {
    changeAtRead_ = n;
    change_ = std::move(change);
  }
  // The reads answered so far; lets tests see how often the OS would be asked.
  size_t readCalls() const { return readCalls_; }

 private:
  // Makes the file behind the mapping (a memfd) hold what a mapping may show.
  void updateMapped() const;
  // The bytes as a vector of the source's own, to be changed.
  std::vector<uint8_t>& ownBytes() const;

  mutable std::vector<uint8_t> own_;
  mutable std::span<const uint8_t> bytes_;  // own_, or borrowed bytes
  bool offersMapping_ = false;
  mutable int mappedFile_ = -1;
  int64_t failAt_ = -1;
  size_t bytesBeforeFailure_ = 0;
  size_t changeAtRead_ = 0;
  std::function<void(std::vector<uint8_t>&)> change_;
  mutable size_t readCalls_ = 0;
};

// Lends a source like wad::BorrowedSource, slowly: each read first waits `delay`,
// then runs `beforeRead` (if set) with its number (1-based) and position on the scanning
// thread, which lets a test act from another thread in the middle of a scan.
// REQUIRES: `inner` outlives the scan.
class SlowSource final : public ArchiveSource {
 public:
  SlowSource(const ArchiveSource& inner, std::chrono::microseconds delay)
      : inner_(inner), delay_(delay) {}
  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override;

  std::function<void(size_t readNumber, int64_t pos)> beforeRead;

 private:
  const ArchiveSource& inner_;
  std::chrono::microseconds delay_;
  mutable size_t reads_ = 0;
};

// What the reads through a source asked for and got, added up, and the bytes
// taken from its mappings: each view counts as that many bytes read once.
struct ReadTally {
  uint64_t reads = 0;
  uint64_t bytesAsked = 0;
  uint64_t bytesGot = 0;
  uint64_t mappings = 0;  // mappings the source lent
  uint64_t bytesMapped = 0;
  uint64_t bytesTaken() const { return bytesGot + bytesMapped; }
};

// Passes every read, and the source's mapping, to the source it owns and adds
// them to `tally`, so that a test sees what a scan took through the seam,
// whichever way the scan read it.
// REQUIRES: `tally` outlives this source and its mappings.
class CountingSource final : public ArchiveSource {
 public:
  CountingSource(std::unique_ptr<ArchiveSource> inner, ReadTally& tally)
      : inner_(std::move(inner)), tally_(tally) {}
  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override {
    const SourceRead r = inner_->readAt(pos, n, dst);
    ++tally_.reads;
    tally_.bytesAsked += n;
    tally_.bytesGot += r.count;
    return r;
  }
  std::unique_ptr<SourceMapping> map() const override;

 private:
  std::unique_ptr<ArchiveSource> inner_;
  ReadTally& tally_;
};

}  // namespace wad::testing
