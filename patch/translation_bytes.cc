#include "translation_bytes.h"

#include <array>

#include "archive_format.h"
#include "byte_placeholder.h"
#include "code_page.h"
#include "text_notes.h"
#include "translation_text.h"

namespace wad::patch {
namespace {

using text::hexDigit;

// The byte "XX" names at the start of `s`, or -1.
int hexByte(std::u32string_view s) {
  if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0) return -1;
  return hexDigit(s[0]) * 16 + hexDigit(s[1]);
}

bool escapeByte(char32_t c) { return c == U'$' || (c >= 0x20 && c < 0x7F); }

// The character of the two-byte UTF-8 sequence at `i` (as Cyrillic, Greek
// and the accented Latin letters take) into `c`; false when there is none.
bool twoByteCharacterAt(std::string_view s, size_t i, char32_t& c) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0xC2 || b > 0xDF || i + 1 >= s.size()) return false;
  const auto next = static_cast<uint8_t>(s[i + 1]);
  if ((next & 0xC0) != 0x80) return false;
  c = char32_t(b & 0x1F) << 6 | (next & 0x3F);
  return true;
}

// Appends the escaped form `text` as bytes; false with `reason` set when it
// has a "$" that starts no escape or characters the encoding cannot spell.
bool appendEscaped(std::u32string_view text, const text::Encoding& encoding, std::string& bytes,
                   std::string& reason) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == U'$') {
      const int b = hexByte(text.substr(i + 1));
      if (b < 0) {
        reason = "a \"$\" at character " + std::to_string(i + 1) +
                 " that starts no escape (\"$XX\", \"$24\" for a dollar)";
        return false;
      }
      bytes += char(b);
      i += 3;
    } else if (escapeByte(text[i])) {
      bytes += char(text[i++]);
    } else {
      size_t end = i + 1;
      while (end < text.size() && !escapeByte(text[end])) ++end;
      text::EncodeError error;
      if (!encoding.appendEncoded(text.substr(i, end - i), bytes, error)) {
        error.position += i;
        reason = error.message();
        return false;
      }
      i = end;
    }
  }
  return true;
}

// Appends `translation` a byte a character, straight from its UTF-8, when
// that is how the encoding spells all of it: a single-byte code page, every
// character ASCII or two-byte UTF-8 (Cyrillic, Greek, accented Latin) with a
// byte of its own (U+0000 has none), or a "[$XX]" placeholder. False,
// `bytes` as it was, when not: the general way then spells it.
bool appendByteACharacter(std::string_view translation, const text::Encoding& encoding,
                          std::string& bytes) {
  const std::array<uint8_t, 0x10000>* table = encoding.singleByteTable();
  if (!table) return false;
  const size_t start = bytes.size();
  bytes.resize(start + translation.size());  // never more bytes than UTF-8's
  char* to = bytes.data() + start;
  for (size_t i = 0; i < translation.size();) {
    const auto b = static_cast<uint8_t>(translation[i]);
    if (b == '[') {
      if (const std::optional<uint8_t> placed = text::bytePlaceholderAt(translation.substr(i))) {
        *to++ = char(*placed);
        i += text::kBytePlaceholderLength;
        continue;
      }
    }
    char32_t c = b;
    if (b < 0x80) {
      ++i;
    } else if (twoByteCharacterAt(translation, i, c)) {
      i += 2;
    } else {
      c = 0;  // three or four bytes, or not UTF-8
    }
    const uint8_t byte = (*table)[c];
    if (byte == 0) {
      bytes.resize(start);
      return false;
    }
    *to++ = char(byte);
  }
  bytes.resize(size_t(to - bytes.data()));
  return true;
}

}  // namespace

void translationCharacters(std::string_view translation, std::u32string& out) {
  // A translation file's strings were found to be UTF-8 when it was read:
  // they are decoded here at once, a character at a time, into room made
  // once. What is not plain UTF-8 (an ill-formed sequence, a byte order mark
  // at the start, which the general decoder drops) goes to the general
  // decoder.
  if (translation.starts_with("\xEF\xBB\xBF")) {
    out = text::charactersOfUtf8(translation);
    return;
  }
  out.resize(translation.size());  // never more characters than bytes
  char32_t* to = out.data();
  for (size_t i = 0; i < translation.size();) {
    const auto b = static_cast<uint8_t>(translation[i]);
    if (b < 0x80) {
      *to++ = char32_t(b);
      ++i;
      continue;
    }
    char32_t c = 0;
    if (twoByteCharacterAt(translation, i, c)) {
      *to++ = c;
      i += 2;
      continue;
    }
    const size_t length = exporting::utf8SequenceAt(translation, i, c);
    if (length == 0) {
      out = text::charactersOfUtf8(translation);
      return;
    }
    *to++ = c;
    i += length;
  }
  out.resize(size_t(to - out.data()));
}

std::u32string translationCharacters(std::string_view translation) {
  std::u32string out;
  translationCharacters(translation, out);
  return out;
}

bool translationBytes(Bytes old, std::string_view translation, const text::Encoding& encoding,
                      std::string& bytes, std::string& reason) {
  // The characters' room is kept from one translation to the next.
  thread_local std::u32string characters;
  bytes.clear();
  bytes.reserve(old.size() + translation.size());  // one allocation in the common case
  reason.clear();
  if (exporting::sourceFormOf(old) != exporting::SourceForm::kBody) {
    translationCharacters(translation, characters);
    if (!appendEscaped(characters, encoding, bytes, reason)) return false;
  } else {
    bytes.assign(reinterpret_cast<const char*>(old.data()), old.size() - bodyForm(old).size());
    if (!appendByteACharacter(translation, encoding, bytes)) {
      translationCharacters(translation, characters);
      text::EncodeError error;
      if (!encoding.appendEncoded(characters, bytes, error)) {
        reason = error.message();
        return false;
      }
    }
  }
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
