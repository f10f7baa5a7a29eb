#include "text_renderer.h"

#include <algorithm>
#include <cstring>

#include "byte_placeholder.h"
#include "text_escape.h"

namespace wad::exporting {

TextRenderer::TextRenderer(const text::CodePage& page, AppendCharacter appendCharacter)
    : page_(page), appendCharacter_(appendCharacter) {
  if (const text::CharacterTable* table = page.table(); table && !page.isSingleByte()) {
    std::string form;
    auto addForm = [&](int32_t entry, Bytes source) {
      Slot slot{{}, kMadeEachTime};
      form.clear();
      table->decodePiece(entry, source,
                         [&](char32_t c, Bytes from) { appendCharacter_(c, from, form); });
      if (form.size() <= sizeof slot.chars) {
        form.copy(slot.chars, form.size());
        slot.length = uint8_t(form.size());
        perByte_ = std::max(perByte_, (form.size() + source.size() - 1) / source.size());
      }
      pieceForms_.push_back(slot);
    };
    for (size_t e = 0; e < table->entries().size(); ++e) {
      const text::TableEntry& entry = table->entries()[e];
      if (entry.parameters.empty())
        addForm(int32_t(e),
                Bytes(reinterpret_cast<const uint8_t*>(entry.bytes.data()), entry.bytes.size()));
      else
        pieceForms_.push_back({{}, kMadeEachTime});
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
  if (!pieceForms_.empty()) return appendTable(bytes, out);
  page_.decode(bytes, [this, &out](char32_t c, Bytes source) { appendCharacter_(c, source, out); });
}

void TextRenderer::appendTable(Bytes bytes, std::string& out) const {
  const text::CharacterTable& table = *page_.table();
  const size_t unmatched = table.entries().size();
  // Room for the forms of the bytes left and one whole slot past them: each
  // piece takes at most perByte_ bytes for each of its bytes.
  size_t at = out.size(), left = bytes.size();
  const auto makeRoom = [&] { out.resize(at + perByte_ * left + sizeof(Slot)); };
  makeRoom();
  table.forEachPiece(bytes, [&](int32_t e, Bytes source) {
    const Slot& slot = pieceForms_[e >= 0 ? size_t(e) : unmatched + source[0]];
    left -= source.size();
    if (slot.length != kMadeEachTime) {
      std::memcpy(out.data() + at, &slot, sizeof(Slot));
      at += slot.length;
      return;
    }
    out.resize(at);
    table.decodePiece(e, source, [&](char32_t c, Bytes from) { appendCharacter_(c, from, out); });
    at = out.size();
    makeRoom();
  });
  out.resize(at);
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
