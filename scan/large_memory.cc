/*
 * Maps memory in whole 2 MiB units and builds a growing buffer and a shared table arena on it.
 * Unmapping needs the length again, so each owner keeps the byte count it asked for, and rounding
 * it the same way gives back the whole mapping.
 */
#include "large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace wad {
namespace {

constexpr size_t kLargePage = size_t(2) << 20;

size_t roundUp(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }

std::shared_ptr<void> newBlock(size_t bytes) {
  return std::shared_ptr<void>(allocateLarge(bytes), [bytes](void* p) { freeLarge(p, bytes); });
}

}  // namespace

void* allocateLarge(size_t bytes) {
  // The upper bound keeps the rounding and the extra large page below from overflowing.
  if (bytes == 0 || bytes > SIZE_MAX / 2) throw std::bad_alloc();
  const size_t size = roundUp(bytes, kLargePage);
  // Map one large page more than needed and trim both ends, so that what is
  // left starts on a large-page boundary.
  void* mapped = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  // For 2 MiB mapped at 5 MiB, the range is 5 to 9 MiB: aligned is 6 MiB, and 5 to 6 and 8 to 9
  // are unmapped.
  const uintptr_t aligned = roundUp(start, kLargePage);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kLargePage;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void freeLarge(void* p, size_t bytes) {
  if (p) ::munmap(p, roundUp(bytes, kLargePage));
}

bool LargeBuffer::reserve(size_t bytes) {
  if (capacity_ >= bytes) return true;
  // The old block goes before the new one is mapped, so the two never take memory together and a
  // failure leaves the buffer empty.
  shrinkTo(0);
  try {
    data_ = static_cast<uint8_t*>(allocateLarge(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity_ = bytes;
  return true;
}

void LargeBuffer::shrinkTo(size_t keep) {
  if (capacity_ <= keep) return;
  freeLarge(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

TableArena::Room TableArena::allocate(size_t bytes) {
  bytes = roundUp(bytes, 8);
  if (bytes > kBlockBytes / 4) {
    std::shared_ptr<void> own = newBlock(bytes);
    // Braces evaluate left to right, so the pointer is read before own is moved from.
    return {own.get(), std::move(own)};
  }
  if (!block_ || size_ - used_ < bytes) {
    block_ = newBlock(kBlockBytes);
    used_ = 0;
    size_ = kBlockBytes;
  }
  void* at = static_cast<uint8_t*>(block_.get()) + used_;
  used_ += bytes;
  return {at, block_};
}

}  // namespace wad
