// A short form for each of the 256 byte values, so that rewriting a byte
// string in that form costs one table look-up and one small fixed-size copy
// per byte, with no branch on the byte.
//
// Each form sits in a slot of MaxLength + 1 bytes, its length in the last one.
// append() copies every byte's whole slot and moves on by the form's length, so
// the next form overwrites the rest; the string is cut back once at the end.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace wad {

using Bytes = std::span<const uint8_t>;

template <size_t MaxLength>
class ByteForms {
 public:
  static_assert(MaxLength == 3 || MaxLength == 7, "a slot is one machine word");
  static constexpr size_t kMaxLength = MaxLength;

  // Every byte's form is empty until set.
  constexpr ByteForms() = default;

  // REQUIRES: form.size() <= MaxLength (a longer form is cut to fit its slot).
  constexpr void set(uint8_t byte, std::string_view form) {
    Slot& slot = slots_[byte];
    const size_t length = form.size() < MaxLength ? form.size() : MaxLength;
    for (size_t i = 0; i < length; ++i) slot.chars[i] = form[i];
    slot.length = uint8_t(length);
  }

  constexpr std::string_view formOf(uint8_t byte) const {
    return {slots_[byte].chars, slots_[byte].length};
  }

  // Appends the form of each of `bytes` to out.
  void append(Bytes bytes, std::string& out) const {
    const size_t start = out.size();
    // The last slot copied ends at most MaxLength * (n - 1) + MaxLength + 1
    // bytes past start.
    out.resize(start + MaxLength * bytes.size() + 1);
    char* at = out.data() + start;
    for (uint8_t b : bytes) {
      // One load of the slot gives both the characters and the length.
      Word slot;
      std::memcpy(&slot, &slots_[b], sizeof(Slot));
      std::memcpy(at, &slot, sizeof(Slot));
      at += lengthIn(slot);
    }
    out.resize(size_t(at - out.data()));
  }

 private:
  struct Slot {
    char chars[MaxLength] = {};
    uint8_t length = 0;
  };
  static_assert(sizeof(Slot) == MaxLength + 1);
  // A slot as one machine word: the length is its last byte.
  using Word = std::conditional_t<sizeof(Slot) == 4, uint32_t, uint64_t>;
  static_assert(sizeof(Slot) == sizeof(Word), "slots of 4 or 8 bytes");
  static size_t lengthIn(Word slot) {
    if constexpr (std::endian::native == std::endian::little)
      return size_t(slot >> (8 * (sizeof(Word) - 1)));
    else
      return size_t(slot & 0xFF);
  }
  std::array<Slot, 256> slots_{};
};

}  // namespace wad
