/*
 * Tries a text's shown forms in turn and collects the numbers of the texts that match. One matcher
 * goes through the whole walk, non-const because it reuses its buffers.
 */
#include "text_forms.h"

#include "text_escape.h"

namespace wad::text {

bool formMatches(TextMatcher& matcher, Bytes text, TextForm form, const CodePage* page) {
  switch (form) {
    case TextForm::kEscaped:
      return matcher.escapedMatches(text);
    case TextForm::kBody:
      return matcher.bodyMatches(bodyForm(text), page);
    case TextForm::kDecoded:
      // The empty row still matches an empty pattern, or a regular expression such as a*.
      return page ? matcher.decodedMatches(text, *page) : matcher.rowMatches(QString());
  }
  return false;
}

std::optional<TextForm> foundIn(TextMatcher& matcher, Bytes text, const CodePage* page) {
  for (const TextForm form : {TextForm::kEscaped, TextForm::kBody, TextForm::kDecoded})
    if (formMatches(matcher, text, form, page)) return form;
  return std::nullopt;
}

TextNumbers matchingTexts(const TextTable& table, const CodePage* page, TextMatcher& matcher,
                          const TextNumbers* within, const std::atomic<bool>* cancel) {
  TextNumbers rows;
  const size_t count = within ? within->size() : table.size();
  for (size_t k = 0; k < count; ++k) {
    // Read at k = 0, 4096, 8192: a walk cancelled beforehand returns no rows.
    if (cancel && k % kCancelStride == 0 && cancel->load(std::memory_order_relaxed)) break;
    const uint32_t i = within ? (*within)[k] : uint32_t(k);
    if (foundIn(matcher, table.text(i), page)) rows.push_back(i);
  }
  return rows;
}

}  // namespace wad::text
