#include "text_escape.h"

#include <cstring>

namespace wad {

Bytes textOf(Bytes read) {
  const void* zero = std::memchr(read.data(), 0, read.size());
  if (!zero) return read;
  return read.first(size_t(static_cast<const uint8_t*>(zero) - read.data()));
}

void appendEscapedForm(Bytes text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : text) {
    if (b >= 0x20 && b <= 0x7E && b != '$') {
      out.push_back(char(b));
    } else {
      const char escape[3] = {'$', kHex[b >> 4], kHex[b & 15]};
      out.append(escape, 3);
    }
  }
}

std::string escapedForm(Bytes text) {
  std::string out;
  out.reserve(text.size() * 3);
  appendEscapedForm(text, out);
  return out;
}

Bytes bodyForm(Bytes text) {
  if (text.empty()) return {};
  const size_t bodyOffset = text[0];
  if (bodyOffset < 48 && text.size() > bodyOffset) return text.subspan(bodyOffset);
  return {};
}

EscapedText EscapeText(const uint8_t* buffer, size_t bytesRead) {
  const Bytes text = textOf(Bytes(buffer, bytesRead));
  const Bytes body = bodyForm(text);
  return {escapedForm(text), text.size(), std::string(body.begin(), body.end())};
}

}  // namespace wad
