// A read-only mapping of a file that survives the file being cut under it.
//
// Touching a mapped page past the file's current end raises SIGBUS, and so
// does a page that cannot be read from the disk. While a GuardedMapping lives,
// a process-wide SIGBUS handler (installed once, at the first mapping) looks
// the faulting address up in a small lock-free registry of the live mappings:
// a fault in one of them replaces the mapping from the faulting page to its
// end with zero pages, marks it faulted and lets the access go on, reading
// zeros. A fault anywhere else goes to the handler that was there before, or
// kills the process as it would have.
//
// The owner reads faulted() after using the bytes: when it is set, some of
// what it read may be zeros that the file never held, and it must read the
// file again by other means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wad {

class GuardedMapping {
 public:
  // Takes over `length` bytes at `data`, mapped with mmap (PROT_READ) by the
  // caller, and registers them. Null, with the bytes unmapped, when the
  // registry is full or the handler cannot be installed. Any thread may read
  // the bytes; the owner reads faulted() once they are done with them.
  static std::unique_ptr<GuardedMapping> adopt(void* data, size_t length);
  ~GuardedMapping();  // unregisters and unmaps
  GuardedMapping(const GuardedMapping&) = delete;
  GuardedMapping& operator=(const GuardedMapping&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // A fault was met: part of the mapping now reads zeros.
  bool faulted() const;

  // The most mappings alive at once; adopt() fails beyond.
  static constexpr size_t kMaxMappings = 256;

 private:
  GuardedMapping(const uint8_t* data, size_t size, size_t slot)
      : data_(data), size_(size), slot_(slot) {}
  const uint8_t* data_;
  size_t size_;
  size_t slot_;
};

}  // namespace wad
