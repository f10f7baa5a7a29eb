// What a translation file's context names: "[NAME:]E_S:I", text I of subfile
// S of entry E, in the archive NAME (none: the only archive).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text_escape.h"
#include "text_renderer.h"

namespace wad::patch {

struct TextId {
  int entry = 0, subfile = 0;
  size_t index = 0;
};

// The text's place and the name before it ("" for none); false when the
// context has no such shape.
bool parseContext(std::string_view context, std::string_view& name, TextId& id);

// True when `name` (from a context) names the archive at `archivePath` (the
// path as typed) or names none.
bool namesArchive(std::string_view name, const std::string& archivePath);

// The text as a message's msgid holds it (exporting::sourceText), made in
// `room`, whose memory is used again from text to text.
const std::string& sourceTextIn(Bytes text, const exporting::TextRenderer& body,
                                std::string& room);

}  // namespace wad::patch
