/*
 * Finds where a text ends and gives its two display forms: the escaped form comes from a table of
 * all 256 byte values built at compile time, and the body form is a view that needs the caller's
 * bytes to stay alive.
 */
#include "text_escape.h"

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

constexpr ByteForms<3> makeEscapedForms() {
  constexpr char kHex[] = "0123456789ABCDEF";
  ByteForms<3> forms;
  for (int b = 0; b < 256; ++b) {
    const char c = char(b);
    // "$" is escaped too, so a "$" in the output always starts an escape.
    if (b >= 0x20 && b <= 0x7E && b != '$') {
      forms.set(uint8_t(b), std::string_view(&c, 1));
    } else {
      const char escape[3] = {'$', kHex[b >> 4], kHex[b & 15]};
      forms.set(uint8_t(b), std::string_view(escape, 3));
    }
  }
  return forms;
}
constexpr ByteForms<3> kEscapedForms = makeEscapedForms();

}  // namespace

const ByteForms<3>& escapedForms() { return kEscapedForms; }

void appendEscapedForm(Bytes text, std::string& out) { kEscapedForms.append(text, out); }

std::string escapedForm(Bytes text) {
  std::string out;
  out.reserve(text.size() * 3 + 1);
  appendEscapedForm(text, out);
  return out;
}

Bytes bodyForm(Bytes text) {
  if (text.empty()) return {};
  // With first byte 3, a 5-byte text gives its last 2 bytes and a 3-byte text gives nothing.
  const size_t bodyOffset = text[0];
  if (bodyOffset < kBodyOffsetLimit && text.size() > bodyOffset) return text.subspan(bodyOffset);
  return {};
}

}  // namespace wad
