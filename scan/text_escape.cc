#include "text_escape.h"

#include <array>
#include <cstring>

namespace wad {

Bytes textOf(Bytes read) {
  // memchr must not see the null pointer of an empty view.
  if (read.empty()) return read;
  const void* zero = std::memchr(read.data(), 0, read.size());
  if (!zero) return read;
  return read.first(size_t(static_cast<const uint8_t*>(zero) - read.data()));
}

namespace {

// Each byte's escaped form in the first `length` of its three characters.
struct Escape {
  char chars[3];
  uint8_t length;
};
static_assert(sizeof(Escape) == 4);

constexpr std::array<Escape, 256> makeEscapes() {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::array<Escape, 256> table{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x20 && b <= 0x7E && b != '$')
      table[size_t(b)] = {{char(b), 0, 0}, 1};
    else
      table[size_t(b)] = {{'$', kHex[b >> 4], kHex[b & 15]}, 3};
  }
  return table;
}
constexpr std::array<Escape, 256> kEscapes = makeEscapes();

}  // namespace

void appendEscapedForm(Bytes text, std::string& out) {
  // Every byte writes four characters and keeps as many as its form has; the
  // next byte's form overwrites the rest. The string is cut back at the end.
  const size_t start = out.size();
  out.resize(start + 3 * text.size() + 1);
  char* at = out.data() + start;
  for (uint8_t b : text) {
    std::memcpy(at, &kEscapes[b], 4);
    at += kEscapes[b].length;
  }
  out.resize(size_t(at - out.data()));
}

std::string escapedForm(Bytes text) {
  std::string out;
  out.reserve(text.size() * 3 + 1);
  appendEscapedForm(text, out);
  return out;
}

Bytes bodyForm(Bytes text) {
  if (text.empty()) return {};
  const size_t bodyOffset = text[0];
  if (bodyOffset < kBodyOffsetLimit && text.size() > bodyOffset) return text.subspan(bodyOffset);
  return {};
}

}  // namespace wad
