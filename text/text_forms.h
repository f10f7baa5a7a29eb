// The three forms a text is shown in, and which of them a find searches. The
// dumper's --find and the window's find, filter and people's lines all name a
// form through this, so that what a find looks in is written down once.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

#include "code_page.h"
#include "text_matcher.h"
#include "text_table.h"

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

// The texts of `table` that a find finds (foundIn): the window's filter shows
// these, whichever form its rows are shown in, so that the filter, the find
// window and the dumper's --find agree. Only those of `within` when given.
// Stops within kCancelStride texts once `cancel` (when given) is set, with the
// matches found so far.
// REQUIRES: `within` ascending, each below table.size().
TextNumbers matchingTexts(const TextTable& table, const CodePage* page, TextMatcher& matcher,
                          const TextNumbers* within = nullptr,
                          const std::atomic<bool>* cancel = nullptr);

}  // namespace wad::text
