/*
 * Decides how a text is presented to translators and builds the strings that go with it: the
 * source text, its context, its notes and the archive names. sourceFormOf is the central choice,
 * and sourceText and appendNotes both follow it, so that a note describes the same form that was
 * written as the source. The name helpers form a chain: printableName makes a name fit for one
 * line, and referenceName takes that result and removes its white space. The functions keep no
 * state between calls, and the append functions add to the caller's string.
 */
#include "text_notes.h"

#include <filesystem>

#include "byte_placeholder.h"
#include "little_endian.h"
#include "numbers.h"
#include "translation_text.h"

namespace wad::exporting {

int64_t textPosition(const Subfile& subfile, const subsublist_& record) {
  // The scan seeks to the subfile's offset plus the text's, as a 32-bit sum.
  return wrappingAdd(subfile.offset, record.textOffset);
}

SourceForm sourceFormOf(Bytes text) {
  // An empty result covers two cases, no body at all and a body of no bytes, which the next test
  // tells apart by the first byte. An empty text has no first byte and counts as having no body.
  if (!bodyForm(text).empty()) return SourceForm::kBody;
  return !text.empty() && text[0] < kBodyOffsetLimit ? SourceForm::kEscapedEmptyBody
                                                     : SourceForm::kEscapedNoBody;
}

// Newline and tab stay characters; other controls do not. For example, 0x09 is written as a tab
// but 0x0D as a byte placeholder.
bool isWrittenAsBytes(char32_t c) {
  return c == text::CodePage::kUnmapped || (c < 0x20 && c != '\n' && c != '\t') ||
         (c >= 0x7F && c <= 0x9F);
}

// `source` holds the bytes that `c` was decoded from. They are needed because an unmapped
// character no longer tells which bytes it was.
void appendSourceCharacter(char32_t c, Bytes source, std::string& out) {
  if (isWrittenAsBytes(c))
    text::appendBytePlaceholders(source, out);
  else
    text::appendUtf8(c, out);
}

// `body` is used only when there is a body; otherwise the whole text is escaped and the renderer
// is left alone.
std::string sourceText(Bytes text, const TextRenderer& body) {
  if (sourceFormOf(text) != SourceForm::kBody) return escapedForm(text);
  std::string out;
  body.appendForTranslators(bodyForm(text), out);
  return out;
}

// Builds a renderer on each call. A caller with many texts can keep one for the overload above,
// but it must use appendSourceCharacter to give the same result.
std::string sourceText(Bytes text, const text::CodePage& page) {
  return sourceText(text, TextRenderer(page, appendSourceCharacter));
}

// Counts bytes, not characters: 6 for a 10-byte text with a 6-byte body, 10 if it has no body.
size_t roomOf(Bytes text) {
  const Bytes body = bodyForm(text);
  return body.empty() ? text.size() : body.size();
}

std::string archiveFileName(std::string_view path) {
  return std::filesystem::path(path).filename().string();
}

// Only the last extension is dropped: "dir/a.b.wad" gives "a.b.pot" or "a.b.csv".
std::string templateName(std::string_view path, bool po) {
  return std::filesystem::path(path).filename().stem().string() + (po ? ".pot" : ".csv");
}

// Control bytes and bytes that are not valid UTF-8 become "$XX", so a newline turns into "$0A" and
// cannot break the line the name stands on.
std::string printableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto mark = [&](uint8_t b) {
    out += '$';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  size_t i = 0;
  while (i < name.size()) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        mark(b);
      else
        out += char(b);
      ++i;
      continue;
    }
    // One UTF-8 sequence; C1 controls are not kept.
    char32_t c = 0;
    const size_t length = utf8SequenceAt(name, i, c);
    const bool valid = length != 0 && !(c >= 0x80 && c <= 0x9F);
    // Only one byte is marked before decoding resumes, so a valid sequence right after a stray
    // byte is kept. A C1 control such as C2 85 comes out as "$C2$85".
    if (!valid) {
      mark(b);
      ++i;
      continue;
    }
    out.append(name, i, length);
    i += length;
  }
  return out;
}

// Makes a name free of white space: "a b+c" becomes "a+b%2Bc". A literal '+' or '%' is encoded
// too, since otherwise it would look like an encoded space or the start of an escape.
std::string referenceName(std::string_view printable) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The white space of Unicode beyond ASCII, in UTF-8 (controls are already
  // "$XX" in a printable name).
  static constexpr std::string_view kSpaces[] = {
      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  std::string out;
  size_t i = 0;
  auto percent = [&](std::string_view bytes) {
    for (char c : bytes) {
      out += '%';
      out += kHex[static_cast<uint8_t>(c) >> 4];
      out += kHex[static_cast<uint8_t>(c) & 15];
    }
  };
  while (i < printable.size()) {
    const char c = printable[i];
    if (c == ' ') {
      out += '+';
      ++i;
      continue;
    }
    if (c == '+' || c == '%') {
      percent(printable.substr(i, 1));
      ++i;
      continue;
    }
    bool space = false;
    for (std::string_view s : kSpaces) {
      // substr stops at the end of the name, so a short tail simply fails to match. U+00A0 becomes
      // "%C2%A0".
      if (printable.substr(i, s.size()) == s) {
        percent(s);
        i += s.size();
        space = true;
        break;
      }
    }
    if (!space) out += printable[i++];
  }
  return out;
}

// Entry 3, subfile 2, index 0 appends "3_2:0" after the prefix; the index counts from 0.
void appendContext(std::string& out, std::string_view prefix, int entry, int subfile,
                   size_t index) {
  out += prefix;
  appendInt(out, entry);
  out += '_';
  appendInt(out, subfile);
  out += ':';
  appendInt(out, int64_t(index));
}

// Writes three lines, each opened by `linePrefix`; the last gets no newline here.
void appendNotes(std::string& out, std::string_view linePrefix, int entry, int subfile,
                 const subsublist_& record, Bytes text, std::string_view escaped) {
  out += linePrefix;
  out += "pointer ";
  appendInt(out, record.pointerOffset);
  out += ", first pointer ";
  appendInt(out, record.firstPointer);
  out += ", text ";
  appendInt(out, record.textOffset);
  out += " (from the start of subfile ";
  appendInt(out, subfile);
  out += " of entry ";
  appendInt(out, entry);
  out += ")\n";
  out += linePrefix;
  out += "escaped: ";
  out += escaped;
  out += '\n';
  out += linePrefix;
  appendInt(out, int64_t(text.size()));
  out += text.size() == 1 ? " byte; " : " bytes; ";
  const size_t body = bodyForm(text).size();
  switch (sourceFormOf(text)) {
    case SourceForm::kBody:
      out += "the body is bytes ";
      // The body is the tail of the text, and the range includes both ends: 10 bytes with a 6-byte
      // body give "bytes 4..9, 6 bytes".
      appendInt(out, int64_t(text.size() - body));
      out += "..";
      appendInt(out, int64_t(text.size()) - 1);
      out += ", ";
      appendInt(out, int64_t(body));
      out += body == 1 ? " byte" : " bytes";
      break;
    case SourceForm::kEscapedNoBody:
      out += "no body (first byte ";
      appendInt(out, text.empty() ? 0 : text[0]);
      out += "): the text to translate is the escaped form";
      break;
    case SourceForm::kEscapedEmptyBody:
      out += "an empty body (it would start at byte ";
      // Reading text[0] needs no test here, because sourceFormOf gives this form only to a text
      // that is not empty.
      appendInt(out, text[0]);
      out += "): the text to translate is the escaped form";
      break;
  }
}

}  // namespace wad::exporting
