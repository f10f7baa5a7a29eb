#include "plan_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace wad::patch {
namespace {

// Blocks double from the first, so that a small plan takes little, up to
// the last size, so that a large one wastes little.
constexpr size_t kFirstBlock = size_t(64) << 10;
constexpr size_t kLargestBlock = size_t(32) << 20;

}  // namespace

PlanArena::~PlanArena() {
  for (const Block& b : blocks_) ::munmap(b.data, b.size);
}

std::string_view PlanArena::keep(std::string_view s) {
  if (s.empty()) return {};
  char* copy = make<char>(s.size()).data();
  std::memcpy(copy, s.data(), s.size());
  return {copy, s.size()};
}

void* PlanArena::room(size_t bytes, size_t align) {
  const size_t skip = size_t(-reinterpret_cast<uintptr_t>(at_)) & (align - 1);
  if (skip + bytes > left_) {
    const size_t last = blocks_.empty() ? kFirstBlock / 2 : blocks_.back().size;
    const size_t size = std::max(std::min(last * 2, kLargestBlock), bytes);
    // Memory of its own, in large pages where the system gives them: the
    // blocks of a large plan are otherwise written a 4 KiB page fault at a
    // time.
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
    blocks_.push_back({static_cast<char*>(block), size});
    at_ = static_cast<char*>(block);
    left_ = size;
    return room(bytes, align);
  }
  char* out = at_ + skip;
  at_ += skip + bytes;
  left_ -= skip + bytes;
  return out;
}

}  // namespace wad::patch
