#include "translation_bytes.h"

#include <cstdio>

#include "archive_format.h"
#include "byte_placeholder.h"
#include "text_notes.h"

namespace wad::patch {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte "XX" names at the start of `s`, or -1.
int hexByte(std::string_view s) {
  if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0) return -1;
  return hexDigit(s[0]) * 16 + hexDigit(s[1]);
}

std::string codePoint(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", unsigned(c));
  return name;
}

}  // namespace

bool translationBytes(Bytes old, std::string_view translation, text::CodePageEncoder& encoder,
                      std::string& bytes, std::string& reason) {
  const bool escaped = exporting::sourceFormOf(old) != exporting::SourceForm::kBody;
  bytes.clear();
  if (!escaped) {
    const size_t prefix = old.size() - bodyForm(old).size();
    bytes.assign(reinterpret_cast<const char*>(old.data()), prefix);
  }
  reason.clear();
  size_t skip = 0;  // characters of an escape already taken
  std::string_view rest;
  text::forEachUtf8Character(translation, [&](char32_t c, size_t place, std::string_view at) {
    if (!reason.empty()) return;
    if (skip > 0) {
      --skip;
      return;
    }
    rest = translation.substr(size_t(at.data() - translation.data()));
    if (escaped && c == '$') {
      const int b = hexByte(rest.substr(1));
      if (b < 0) {
        reason = "a \"$\" at character " + std::to_string(place + 1) +
                 " that starts no escape (\"$XX\", \"$24\" for a dollar)";
        return;
      }
      bytes += char(b);
      skip = 2;
      return;
    }
    if (const std::optional<uint8_t> b = escaped ? std::nullopt : text::bytePlaceholderAt(rest)) {
      bytes += char(*b);
      skip = text::kBytePlaceholderLength - 1;
      return;
    }
    if (c == 0) {
      bytes += '\0';  // refused below, with its place
      return;
    }
    if (!encoder.append(c, bytes)) {
      reason = codePoint(c) + " at character " + std::to_string(place + 1) +
               " cannot be written in the code page";
    }
  });
  if (!reason.empty()) return false;
  if (const size_t zero = bytes.find('\0'); zero != std::string::npos) {
    reason = "a 0 byte at byte " + std::to_string(zero) + " would end the text there";
    return false;
  }
  if (bytes.size() < kTextProbeBytes) {
    reason =
        "fewer than two bytes: a scan passes over a text whose first two bytes are not both "
        "non-zero";
    return false;
  }
  if (bytes.size() > kMaxTextBytes) {
    reason = std::to_string(bytes.size()) + " bytes, longer than the 1024 a scan reads";
    return false;
  }
  return true;
}

}  // namespace wad::patch
