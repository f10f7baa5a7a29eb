#include "text_renderer.h"

#include "text_escape.h"

namespace wad::exporting {

TextRenderer::TextRenderer(const text::CodePage& page, AppendCharacter appendCharacter)
    : page_(page), appendCharacter_(appendCharacter) {
  if (!page.isSingleByte()) return;
  std::string form;
  for (int b = 0; b < 256; ++b) {
    form.clear();
    const uint8_t byte = uint8_t(b);
    appendCharacter(page.characterOf(byte), Bytes(&byte, 1), form);
    forms_.set(byte, form);
  }
}

void TextRenderer::append(Bytes bytes, std::string& out) const {
  if (page_.isSingleByte()) return forms_.append(bytes, out);
  page_.decode(bytes, [this, &out](char32_t c, Bytes source) { appendCharacter_(c, source, out); });
}

ByteForms<3> quotedEscapedForms(QuoteAscii quote) {
  ByteForms<3> forms;
  std::string form;
  for (int b = 0; b < 256; ++b) {
    form.clear();
    quote(escapedForms().formOf(uint8_t(b)), form);
    forms.set(uint8_t(b), form);
  }
  return forms;
}

}  // namespace wad::exporting
