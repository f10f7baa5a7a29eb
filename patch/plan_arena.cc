#include "plan_arena.h"

#include <algorithm>
#include <cstring>

#include "large_memory.h"

namespace wad::patch {
namespace {

// Blocks double from one large page up to the last size, so that a large
// plan wastes little and takes few of them.
constexpr size_t kFirstBlock = size_t(2) << 20;
constexpr size_t kLargestBlock = size_t(32) << 20;

}  // namespace

PlanArena::~PlanArena() {
  for (const Block& b : blocks_) freeLarge(b.data, b.size);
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
    // In large pages: a block written 4 KiB at a time would cost a page
    // fault per 4 KiB.
    blocks_.push_back({static_cast<char*>(allocateLarge(size)), size});
    at_ = blocks_.back().data;
    left_ = size;
    return room(bytes, align);
  }
  char* out = at_ + skip;
  at_ += skip + bytes;
  left_ -= skip + bytes;
  return out;
}

}  // namespace wad::patch
