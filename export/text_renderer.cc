#include "text_renderer.h"

#include <algorithm>
#include <cstring>

namespace wad::exporting {

TextRenderer::TextRenderer(const text::CodePage& page, AppendCharacter appendCharacter)
    : page_(page), appendCharacter_(appendCharacter) {
  if (!page.isSingleByte()) return;
  std::string form;
  for (int b = 0; b < 256; ++b) {
    form.clear();
    const uint8_t byte = uint8_t(b);
    appendCharacter(page.characterOf(byte), Bytes(&byte, 1), form);
    const size_t length = std::min(form.size(), kMaxByteForm);
    std::memcpy(forms_[size_t(b)].chars, form.data(), length);
    forms_[size_t(b)].length = uint8_t(length);
  }
}

void TextRenderer::append(Bytes bytes, std::string& out) const {
  if (!page_.isSingleByte()) {
    page_.decode(bytes,
                 [this, &out](char32_t c, Bytes source) { appendCharacter_(c, source, out); });
    return;
  }
  // Each byte writes all 8 bytes of its form and keeps `length` of them; the
  // string is cut back at the end.
  const size_t start = out.size();
  out.resize(start + kMaxByteForm * bytes.size() + 1);
  char* at = out.data() + start;
  for (uint8_t b : bytes) {
    std::memcpy(at, &forms_[b], sizeof(ByteForm));
    at += forms_[b].length;
  }
  out.resize(size_t(at - out.data()));
}

}  // namespace wad::exporting
