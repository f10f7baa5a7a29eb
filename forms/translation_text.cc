#include "translation_text.h"

#include <cstdint>
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include <QHashFunctions>

namespace wad::exporting {
namespace {

constexpr uint64_t kHighs = 0x8080808080808080;

// How many of the eight bytes at `p`, 8 or 7, are well-formed UTF-8 on
// their own: ASCII and two-byte sequences (as Cyrillic, Greek and the
// accented Latin letters take), the last one when it starts a sequence left
// for the next look. 0 says nothing: the bytes are then looked at one
// sequence at a time.
size_t eightWellFormed(const char* p) {
  uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  const uint64_t high = w & kHighs;
  if (high == 0) return 8;
  // Per byte, in its high bit: 10xxxxxx, a continuation, and 110xxxxx, the
  // first of two (not C0 or C1, which would spell ASCII again). Shifts move
  // a byte's lower bits up within it; what crosses into the next byte lands
  // below its high bit.
  const uint64_t continuation = high & ~(w << 1);
  const uint64_t lead = high & (w << 1) & ~(w << 2);
  const uint64_t notOverlong = ((w & 0x1E1E1E1E1E1E1E1E) + 0x7F7F7F7F7F7F7F7F) & kHighs;
  if ((continuation | lead) != high || (lead & ~notOverlong) != 0) return 0;
  // Each first byte followed by one continuation and each continuation after
  // a first byte; a first byte last has its continuation past the eight.
  if (lead << 8 != continuation) return 0;
  return (lead >> 56) == 0 ? 8 : 7;
}

}  // namespace

size_t utf8SequenceAt(std::string_view s, size_t i, char32_t& c) {
  const auto b = static_cast<uint8_t>(s[i]);
  const size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || i + length > s.size()) return 0;
  c = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return length;
}

bool isUtf8(std::string_view s) {
  size_t i = 0;
  char32_t c = 0;
  while (i < s.size()) {
    // Eight bytes at a time: most of a translator's file.
    if (std::endian::native == std::endian::little && i + 8 <= s.size()) {
      if (const size_t n = eightWellFormed(s.data() + i)) {
        i += n;
        continue;
      }
    }
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Two bytes, as Cyrillic, Greek and the accented Latin letters take.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() &&
        (static_cast<uint8_t>(s[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    const size_t length = utf8SequenceAt(s, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

int ContextLines::firstLine(std::string_view context, int line) {
  if ((given_.size() + 1) * 2 > slots_.size()) grow();
  // Keyed by a seed drawn when the process starts: a file cannot be made
  // whose contexts all fall in one run of slots, which would make each look
  // walk the whole run.
  static const size_t seed = QHashSeed::globalSeed();
  const uint64_t hash =
      uint64_t(qHash(QByteArrayView(context.data(), qsizetype(context.size())), seed)) >> 32;
  const size_t mask = slots_.size() - 1;
  for (size_t i = (hash * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0) {
      given_.push_back({context, line});
      slots_[i] = hash << 32 | given_.size();
      return 0;
    }
    if (slot >> 32 == hash) {
      const Given& g = given_[size_t(slot & 0xFFFFFFFF) - 1];
      if (g.context == context) return g.line;
    }
  }
}

void ContextLines::reserve(size_t contexts) {
  given_.reserve(contexts);
  while ((contexts + 1) * 2 > slots_.size()) grow();
}

void ContextLines::grow() {
  const std::vector<uint64_t, LargeAllocator<uint64_t>> old = std::move(slots_);
  slots_.assign(std::max<size_t>(64, old.size() * 2), 0);
  const size_t mask = slots_.size() - 1;
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = ((slot >> 32) * 0x9E3779B97F4A7C15ull) >> 20 & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::string placeError(std::string_view fileName, int line, std::string_view reason) {
  std::string out(fileName);
  out += ':';
  out += std::to_string(line);
  out += ": ";
  out += reason;
  return out;
}

std::string_view withoutByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

}  // namespace wad::exporting
