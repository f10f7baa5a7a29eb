// Qt's decoders of code pages, as Encoding uses them (private to text/).
#pragma once

#include <QStringDecoder>
#include <optional>

#include "encoding.h"

namespace wad::text {

struct Encoding::Decoder {
  QStringDecoder decoder;
  const char* name;
  int maxBytes;  // the longest byte sequence of one character
};

QStringDecoder decoderFor(const char* name);

// The one character that `bytes` decode to, if they decode to exactly one.
std::optional<char32_t> oneCharacter(QStringDecoder& decoder, const char* name, Bytes bytes);

}  // namespace wad::text
