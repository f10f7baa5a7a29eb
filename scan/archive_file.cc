#include "archive_file.h"

#include <algorithm>
#include <cstring>

namespace wad {

struct ArchiveFile::Block {
  int64_t index = -1;  // block number in the file, -1 when empty
  size_t valid = 0;    // bytes of the block that the file holds
  uint64_t lastUse = 0;
  uint8_t* data = nullptr;
};

ArchiveFile::ArchiveFile() = default;
ArchiveFile::~ArchiveFile() { releaseRetired(); }

bool ArchiveFile::open(const std::string& path) {
  std::unique_ptr<ArchiveSource> source = openArchiveSource(path);
  if (!source) return false;
  open(std::move(source));
  return true;
}

void ArchiveFile::open(std::unique_ptr<ArchiveSource> source) {
  close();
  releaseRetired();
  source_ = std::move(source);
}

void ArchiveFile::close() {
  // Taking a large mapping's page tables down takes its time (26 ms for 1 GiB
  // of small pages on the machine measured): the mapping, and the source it
  // maps, are kept until the next open() or until this file goes, so that a
  // scan, cancelled or not, returns without waiting for it.
  if (mapping_) {
    retiredMapping_ = std::move(mapping_);
    retiredSource_ = std::move(source_);
  }
  mapping_.reset();
  mappingTried_ = false;
  source_.reset();
  position_ = 0;
  error_.clear();
  for (Block& b : blocks_) b.index = -1;
  lastBlock_ = nullptr;
}

const SourceMapping* ArchiveFile::mapping() {
  if (!mappingTried_ && source_) {
    mappingTried_ = true;
    mapping_ = source_->map();
  }
  return mapping_.get();
}

void ArchiveFile::releaseRetired() {
  retiredMapping_.reset();  // before the source it maps
  retiredSource_.reset();
}

void ArchiveFile::dropMapping() {
  mapping_.reset();
  mappingTried_ = true;
}

void ArchiveFile::skip(int64_t distance) {
  // Positions far outside any file wrap around instead of overflowing.
  position_ =
      static_cast<int64_t>(static_cast<uint64_t>(position_) + static_cast<uint64_t>(distance));
}

const ArchiveFile::Block* ArchiveFile::blockAt(int64_t position) {
  if (position < 0 || !source_) return nullptr;
  const int64_t index = position / int64_t(kBlockSize);
  const size_t inBlock = size_t(position % int64_t(kBlockSize));
  if (lastBlock_ && lastBlock_->index == index) {
    return inBlock < lastBlock_->valid ? lastBlock_ : nullptr;
  }
  if (blocks_.empty()) {
    storage_.reset(new uint8_t[kBlockSize * kBlockCount]);
    blocks_.resize(kBlockCount);
    for (size_t i = 0; i < kBlockCount; ++i) blocks_[i].data = storage_.get() + i * kBlockSize;
  }
  Block* found = nullptr;
  for (Block& b : blocks_) {
    if (b.index == index) {
      found = &b;
      break;
    }
  }
  if (!found) {
    // The least recently used block makes room; looked for only on a miss.
    found = &blocks_[0];
    for (Block& b : blocks_) {
      if (b.lastUse < found->lastUse) found = &b;
    }
    found->index = -1;
    if (index > (INT64_MAX - int64_t(kBlockSize)) / int64_t(kBlockSize)) return nullptr;
    SourceRead r = source_->readAt(index * int64_t(kBlockSize), kBlockSize, found->data);
    if (!r.error.empty()) {
      sourceError_ = r.error;
      if (r.count == 0) return nullptr;
    }
    // A block that came with an error is used for this read only, so that a
    // later read there asks the source again and hears its error.
    found->index = r.error.empty() ? index : -1;
    found->valid = r.count;
  }
  found->lastUse = ++useClock_;
  lastBlock_ = found;
  return inBlock < found->valid ? found : nullptr;
}

ArchiveFile::View ArchiveFile::peek(size_t n) {
  const Block* b = blockAt(position_);
  if (!b) return {};
  const size_t inBlock = size_t(position_ % int64_t(kBlockSize));
  return {b->data + inBlock, std::min(n, b->valid - inBlock)};
}

size_t ArchiveFile::readUpTo(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n) {
    View v = peek(n - done);
    if (v.size == 0) break;
    std::memcpy(out + done, v.data, v.size);
    done += v.size;
    position_ += int64_t(v.size);
  }
  return done;
}

size_t ArchiveFile::readRun(int64_t pos, size_t n, uint8_t* dst, bool& failed) {
  failed = false;
  if (!source_ || n == 0) return 0;
  SourceRead r = source_->readAt(pos, n, dst);
  if (r.error.empty()) return r.count;
  size_t done = 0;
  while (done < n) {
    const int64_t at = pos + int64_t(done);
    const size_t toBoundary = kBlockSize - size_t(at % int64_t(kBlockSize));
    const size_t want = std::min(n - done, toBoundary);
    r = source_->readAt(at, want, dst + done);
    done += r.count;
    if (!r.error.empty()) {
      failed = true;
      break;
    }
    if (r.count < want) break;
  }
  return done;
}

bool ArchiveFile::readExact(void* dst, size_t n) {
  const int64_t start = position_;
  sourceError_.clear();
  const size_t got = readUpTo(dst, n);
  if (got == n) return true;
  error_ = "Stream read error at offset " + std::to_string(start) + ": " + std::to_string(n) +
           " bytes wanted, " + std::to_string(got) + " available";
  if (!sourceError_.empty()) error_ += " (" + sourceError_ + ")";
  return false;
}

}  // namespace wad
