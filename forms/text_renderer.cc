#include "text_renderer.h"

#include <algorithm>

#include "byte_placeholder.h"
#include "text_escape.h"

namespace wad::exporting {

TextRenderer::TextRenderer(const text::CodePage& page, AppendCharacter appendCharacter)
    : page_(page), appendCharacter_(appendCharacter) {
  if (const text::CharacterTable* table = page.table(); table && !page.isSingleByte()) {
    auto addForm = [this, table](int32_t entry, Bytes source) {
      const size_t offset = formBytes_.size();
      table->decodePiece(entry, source,
                         [&](char32_t c, Bytes from) { appendCharacter_(c, from, formBytes_); });
      pieceForms_.push_back({uint32_t(offset), uint32_t(formBytes_.size() - offset)});
    };
    for (size_t e = 0; e < table->entries().size(); ++e) {
      const text::TableEntry& entry = table->entries()[e];
      if (entry.parameters.empty())
        addForm(int32_t(e),
                Bytes(reinterpret_cast<const uint8_t*>(entry.bytes.data()), entry.bytes.size()));
      else
        pieceForms_.push_back({0, 0, false});
    }
    for (int b = 0; b < 256; ++b) {
      const uint8_t byte = uint8_t(b);
      addForm(-1, Bytes(&byte, 1));
    }
    return;
  }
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
  if (!pieceForms_.empty()) {
    const text::CharacterTable& table = *page_.table();
    const size_t unmatched = table.entries().size();
    table.forEachPiece(bytes, [&](int32_t e, Bytes source) {
      const Form form = pieceForms_[e >= 0 ? size_t(e) : unmatched + source[0]];
      if (form.made)
        out.append(formBytes_.data() + form.offset, form.size);
      else
        table.decodePiece(e, source,
                          [&](char32_t c, Bytes from) { appendCharacter_(c, from, out); });
    });
    return;
  }
  page_.decode(bytes, [this, &out](char32_t c, Bytes source) { appendCharacter_(c, source, out); });
}

void TextRenderer::appendForTranslators(Bytes bytes, std::string& out) const {
  // A decoded "[$" is the bytes "[$" in every code page offered (all keep
  // ASCII), so most texts take the quick way.
  static constexpr uint8_t kOpen[] = {'[', '$'};
  if (page_.table() ||
      std::search(bytes.begin(), bytes.end(), std::begin(kOpen), std::end(kOpen)) == bytes.end())
    return append(bytes, out);
  std::u32string characters;
  std::vector<Bytes> sources;
  page_.decode(bytes, [&](char32_t c, Bytes source) {
    characters += c;
    sources.push_back(source);
  });
  for (size_t i = 0; i < characters.size(); ++i) {
    if (text::bytePlaceholderAt(std::u32string_view(characters).substr(i))) {
      const uint8_t open = '[';
      appendCharacter_(text::CodePage::kUnmapped, Bytes(&open, 1), out);
    } else {
      appendCharacter_(characters[i], sources[i], out);
    }
  }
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
