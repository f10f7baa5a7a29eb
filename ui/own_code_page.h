// A code page of its own for a thread that decodes beside the window.
//
// Copies of a CodePage share the decoder of a multi-byte page (Shift JIS, GBK,
// UTF-8), which keeps state while it decodes: two threads decoding through
// copies of one page would race. A page looked up anew by its name has a
// decoder of its own.
#pragma once

#include <optional>
#include <string>

#include "code_page.h"

namespace wadui {

inline std::optional<wad::text::CodePage> ownCodePage(
    const std::optional<wad::text::CodePage>& page) {
  if (!page) return std::nullopt;
  std::string error;
  std::optional<wad::text::CodePage> own = wad::text::codePageNamed(page->name(), error);
  // The name came from a page that decodes exactly, so it is found again.
  return own ? own : page;
}

}  // namespace wadui
