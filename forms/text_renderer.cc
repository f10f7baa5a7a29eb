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
      Slot slot{{}, 0, 0};
      form.clear();
      table->decodePiece(entry, source,
                         [&](char32_t c, Bytes from) { appendCharacter_(c, from, form); });
      if (form.size() <= sizeof slot.chars) {
        form.copy(slot.chars, form.size());
        slot.length = uint8_t(form.size());
        slot.bytes = uint8_t(source.size());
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
        pieceForms_.push_back({{}, 0, 0});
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
  const std::vector<uint32_t>& pairSlots = table.pairSlots();
  // Room for the forms of the bytes from i on and one whole slot past them:
  // each piece takes at most perByte_ bytes for each of its bytes.
  size_t at = out.size(), i = 0;
  const auto makeRoom = [&] { out.resize(at + perByte_ * (bytes.size() - i) + sizeof(Slot)); };
  const size_t unmatched = table.entries().size();
  // Appends one piece that starts at i and moves i past it.
  const auto appendPiece = [&](int32_t e, size_t length) {
    const Bytes source = bytes.subspan(i, length);
    const Slot& slot = pieceForms_[e >= 0 ? size_t(e) : unmatched + source[0]];
    i += length;
    if (slot.bytes != 0) {
      std::memcpy(out.data() + at, &slot, sizeof(Slot));
      at += slot.length;
      return;
    }
    out.resize(at);
    table.decodePiece(e, source, [&](char32_t c, Bytes from) { appendCharacter_(c, from, out); });
    at = out.size();
    makeRoom();
  };
  makeRoom();
  while (i < bytes.size()) {
    if (!pairSlots.empty()) {
      // Every byte's two bytes are looked up, whether or not a piece starts
      // there: what a look-up gives does not wait for the one before, and
      // only where a piece starts does its form move `to` on. (Locals, not
      // members: the copies through a char* would make the compiler load the
      // members again for each byte.)
      const uint32_t* const pairs = pairSlots.data();
      const Slot* const forms = pieceForms_.data();
      const uint8_t* p = bytes.data() + i;
      const uint8_t* const last = bytes.data() + bytes.size() - 1;
      char* const base = out.data();
      char* to = base + at;
      size_t starts = 1;  // a piece starts at p: 1, else 0
      for (; p < last; ++p) {
        const Slot& slot = forms[pairs[p[0] | size_t(p[1]) << 8]];
        if (slot.bytes == 0) [[unlikely]] {
          if (starts) break;
        }
        std::memcpy(to, &slot, sizeof(Slot));
        to += slot.length * starts;
        starts = (starts & size_t(slot.bytes >> 1)) ^ 1;
      }
      i = size_t(p - bytes.data()) + (starts ^ 1);
      at = size_t(to - base);
      if (i == bytes.size()) break;
    }
    // A piece of the last byte, of a table of longer sequences, or whose form
    // is made each time.
    const text::CharacterTable::Piece piece = table.pieceAt(bytes.subspan(i));
    if (!piece.cut) {
      appendPiece(piece.entry, piece.length);
      continue;
    }
    while (i < bytes.size()) appendPiece(-1, 1);
  }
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
