// Memory that lives as long as a plan: its texts' new bytes, records and
// contexts, in a few large blocks rather than an allocation or three for each
// of a million texts, in large pages. Nothing in it moves once made; it goes
// all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace wad::patch {

class PlanArena {
 public:
  PlanArena() = default;
  ~PlanArena();
  PlanArena(const PlanArena&) = delete;
  PlanArena& operator=(const PlanArena&) = delete;

  // A copy of `s` that lives as long as this.
  std::string_view keep(std::string_view s);
  // Room for `n` values of T, which must need no destructor, uninitialised.
  template <class T>
  std::span<T> make(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    return {static_cast<T*>(room(n * sizeof(T), alignof(T))), n};
  }

 private:
  void* room(size_t bytes, size_t align);

  struct Block {
    char* data = nullptr;
    size_t size = 0;
  };
  std::vector<Block> blocks_;
  char* at_ = nullptr;  // the free room of the last block
  size_t left_ = 0;
};

}  // namespace wad::patch
