/*
 * Writes decoded text as UTF-8 in two escaped forms, which share the test for hidden characters
 * and the byte escapes. Both walk the bytes alike, by look-up on a single-byte page and through
 * page.decode otherwise. They differ on line breaks, tabs, carriage returns and unmapped bytes:
 * the form for people has short escapes and "$XX", the decoded form "\xHH".
 */
#include "people_escape.h"

namespace wad::text {

bool isHiddenFromPeople(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // Nothing from U+00A0 to U+061B is hidden, so those letters skip the longer test.
  if (c < 0x061C) return false;
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

namespace {

// "\xHH" for each byte of `source`.
void appendByteEscapes(Bytes source, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : source) {
    out += "\\x";
    // The high half comes first: 0x9B gives 9, then B.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

void appendCharacterForPeople(char32_t c, Bytes source, std::string& out) {
  // These cases come before the hidden test, which would turn a line break into "\x0A".
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case CodePage::kUnmapped:
      appendUnmapped(source, out);
      return;
    default:
      break;
  }
  if (!isHiddenFromPeople(c)) {
    appendUtf8(c, out);
    return;
  }
  // Shows the source bytes, not the code point: U+200E read from the byte FD is "\xFD".
  appendByteEscapes(source, out);
}

}  // namespace

void appendDecodedCharacter(char32_t c, Bytes source, std::string& out) {
  if (c == '\\')
    out += "\\\\";
  else if (c == CodePage::kUnmapped || isHiddenFromPeople(c))
    appendByteEscapes(source, out);
  else
    appendUtf8(c, out);
}

void appendDecodedForm(Bytes text, const CodePage& page, std::string& out) {
  if (page.isSingleByte()) {
    for (size_t i = 0; i < text.size(); ++i)
      appendDecodedCharacter(page.characterOf(text[i]), text.subspan(i, 1), out);
    return;
  }
  page.decode(text, [&out](char32_t c, Bytes source) { appendDecodedCharacter(c, source, out); });
}

void appendForPeople(Bytes bytes, const CodePage& page, std::string& out) {
  if (page.isSingleByte()) {
    for (size_t i = 0; i < bytes.size(); ++i)
      appendCharacterForPeople(page.characterOf(bytes[i]), bytes.subspan(i, 1), out);
    return;
  }
  page.decode(bytes,
              [&out](char32_t c, Bytes source) { appendCharacterForPeople(c, source, out); });
}

}  // namespace wad::text
