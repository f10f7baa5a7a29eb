/*
 * Serves bytes from memory both as reads and as a mapping, with failures and changes that appear
 * in both. The mapping is of a memfd created by the first map() call; from then on a change to the
 * bytes goes through updateMapped(), which rewrites that file, and mappings already lent see the
 * new content. The counting classes wrap another source and its mapping and add up what is taken
 * from them.
 */
#include "memory_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "archive_file.h"
#include "guarded_mapping.h"

namespace wad::testing {
namespace {

class MemoryMapping final : public SourceMapping {
 public:
  MemoryMapping(std::unique_ptr<GuardedMapping> mapping, const MemorySource& source)
      : mapping_(std::move(mapping)), source_(source) {}
  MappedView view(int64_t pos, size_t n) const override {
    const size_t size = mapping_->size();
    // As an unsigned number a negative pos is huge, so this one test refuses it too.
    if (uint64_t(pos) >= size) return {};
    return {mapping_->data() + pos, std::min(n, size - size_t(pos))};
  }
  // A file cut in the middle of a page still lets that page be read without a fault, as zeros past
  // the cut; only the sizes tell then.
  bool cut() const override { return mapping_->faulted() || source_.size() < mapping_->size(); }

 private:
  std::unique_ptr<GuardedMapping> mapping_;
  const MemorySource& source_;
};

class CountingMapping final : public SourceMapping {
 public:
  CountingMapping(std::unique_ptr<SourceMapping> inner, ReadTally& tally)
      : inner_(std::move(inner)), tally_(tally) {}
  MappedView view(int64_t pos, size_t n) const override {
    const MappedView v = inner_->view(pos, n);
    tally_.bytesMapped += v.size;
    return v;
  }
  bool cut() const override { return inner_->cut(); }

 private:
  std::unique_ptr<SourceMapping> inner_;
  ReadTally& tally_;
};

}  // namespace

const char kInjectedReadError[] = "Input/output error";

MemorySource::~MemorySource() {
  if (mappedFile_ >= 0) ::close(mappedFile_);
}

std::vector<uint8_t>& MemorySource::ownBytes() const {
  if (bytes_.data() == own_.data())
    own_.resize(bytes_.size());  // the source's own bytes, maybe cut
  else
    own_.assign(bytes_.begin(), bytes_.end());
  return own_;
}

void MemorySource::updateMapped() const {
  if (mappedFile_ < 0) return;
  size_t readable = bytes_.size();
  if (failAt_ >= 0) {
    // A failure position inside a block takes the whole block out of the file: at two and a half
    // blocks, two remain.
    constexpr int64_t b = int64_t(ArchiveFile::kBlockSize);
    readable = std::min(readable, size_t(failAt_ / b * b));
  }
  if (::ftruncate(mappedFile_, off_t(readable)) != 0) return;
  for (size_t done = 0; done < readable;) {
    const ssize_t n = ::pwrite(mappedFile_, bytes_.data() + done, readable - done, off_t(done));
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::unique_ptr<SourceMapping> MemorySource::map() const {
  if (!offersMapping_ || bytes_.empty()) return nullptr;
  if (mappedFile_ < 0) {
    mappedFile_ = ::memfd_create("wadtexts-memory-source", MFD_CLOEXEC);
    if (mappedFile_ < 0) return nullptr;
    updateMapped();
  }
  // MAP_SHARED lets later writes and cuts of the file reach this mapping. It spans all the bytes
  // even when the file is shorter, and touching a page past the file's end faults.
  void* data = ::mmap(nullptr, bytes_.size(), PROT_READ, MAP_SHARED, mappedFile_, 0);
  if (data == MAP_FAILED) return nullptr;
  std::unique_ptr<GuardedMapping> guarded = GuardedMapping::adopt(data, bytes_.size());
  if (!guarded) return nullptr;
  return std::make_unique<MemoryMapping>(std::move(guarded), *this);
}

std::unique_ptr<SourceMapping> CountingSource::map() const {
  std::unique_ptr<SourceMapping> inner = inner_->map();
  if (!inner) return nullptr;
  ++tally_.mappings;
  return std::make_unique<CountingMapping>(std::move(inner), tally_);
}

SourceRead MemorySource::readAt(int64_t pos, size_t n, uint8_t* dst) const {
  if (++readCalls_ == changeAtRead_ && change_) {
    change_(ownBytes());
    // The change may have moved or resized the vector, so the span is taken anew before anything
    // reads through it.
    bytes_ = own_;
    updateMapped();
  }
  SourceRead result;
  // With failAt_ at 100, a read of 10 bytes at 90 succeeds, while one of 11 fails after at most
  // bytesBeforeFailure_ bytes.
  const bool fails = failAt_ >= 0 && pos + int64_t(n) > failAt_;
  if (fails) n = std::min(n, bytesBeforeFailure_);
  if (pos >= 0 && uint64_t(pos) < bytes_.size()) {
    result.count = std::min(n, bytes_.size() - size_t(pos));
    std::memcpy(dst, bytes_.data() + pos, result.count);
  }
  if (fails) result.error = kInjectedReadError;
  return result;
}

SourceRead SlowSource::readAt(int64_t pos, size_t n, uint8_t* dst) const {
  if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
  if (beforeRead) beforeRead(++reads_, pos);
  return inner_.readAt(pos, n, dst);
}

}  // namespace wad::testing
