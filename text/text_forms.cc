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
      return page ? matcher.decodedMatches(text, *page) : matcher.rowMatches(QString());
  }
  return false;
}

std::optional<TextForm> foundIn(TextMatcher& matcher, Bytes text, const CodePage* page) {
  for (const TextForm form : {TextForm::kEscaped, TextForm::kBody, TextForm::kDecoded})
    if (formMatches(matcher, text, form, page)) return form;
  return std::nullopt;
}

}  // namespace wad::text
