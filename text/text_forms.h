// The three forms a text is shown in, and which of them a find searches. The
// dumper's --find and the window's find, filter and people's lines all name a
// form through this, so that what a find looks in is written down once.
#pragma once

#include <cstddef>
#include <optional>

#include "code_page.h"
#include "text_matcher.h"

namespace wad::text {

enum class TextForm {
  kEscaped,  // every byte: printable ASCII as it is, any other byte "$XX"
  kBody,     // the body (text_escape.h's bodyForm) decoded from a code page
  kDecoded,  // the whole text decoded, as people_escape.h's decoded form
};

// Whether `form` of `text` matches. With no page, a body and a decoded form
// are shown empty.
bool formMatches(TextMatcher& matcher, Bytes text, TextForm form, const CodePage* page);

// A find looks in every form a text is shown in, in this order: the escaped
// form, the body, the whole decoded text. Returns the first form that matches,
// or none.
std::optional<TextForm> foundIn(TextMatcher& matcher, Bytes text, const CodePage* page);

}  // namespace wad::text
