// Memory for the scan's big buffers, mapped so that the system may back it with
// 2 MiB pages. The first touch of each fresh 4 KiB page costs a page fault, and
// on virtual machines a fault can cost 15 us; a 2 MiB page takes one fault
// where 4 KiB pages take 512.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace wad {

// Zeroed memory of at least `bytes` bytes, aligned to 2 MiB. Throws
// std::bad_alloc when the system has none.
void* allocateLarge(size_t bytes);
// REQUIRES: p came from allocateLarge(bytes).
void freeLarge(void* p, size_t bytes);

// A buffer from allocateLarge that grows on demand and is freed with its owner.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  ~LargeBuffer() { freeLarge(data_, capacity_); }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  // Makes the buffer hold at least `bytes` bytes (its contents are not kept
  // when it grows); false, leaving it empty, when the memory cannot be had.
  bool reserve(size_t bytes);
  // Frees the buffer when it holds more than `keep` bytes.
  void shrinkTo(size_t keep);

  uint8_t* data() const { return data_; }
  size_t capacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

// For vectors that can grow large: blocks of 2 MiB or more come from
// allocateLarge, smaller ones from operator new.
template <class T>
struct LargeAllocator {
  using value_type = T;
  static constexpr size_t kLargeBytes = size_t(2) << 20;

  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) >= kLargeBytes) return static_cast<T*>(allocateLarge(n * sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) >= kLargeBytes)
      freeLarge(p, n * sizeof(T));
    else
      ::operator delete(p);
  }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

// Hands out room for the finished text tables of a scan from shared blocks of
// 8 MiB, so that many small tables do not each map fresh pages. A table larger
// than a quarter block gets a block of its own. Each block lives until the last
// table in it is gone.
class TableArena {
 public:
  struct Room {
    void* data = nullptr;               // aligned to 8, zeroed
    std::shared_ptr<const void> block;  // keeps data alive
  };
  Room allocate(size_t bytes);
  // Starts a new block next time; blocks in use stay with their tables.
  void reset() {
    block_.reset();
    used_ = size_ = 0;
  }

  static constexpr size_t kBlockBytes = size_t(8) << 20;

 private:
  std::shared_ptr<void> block_;
  size_t used_ = 0;
  size_t size_ = 0;
};

}  // namespace wad
