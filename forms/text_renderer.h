// A text's bytes, decoded from a code page, appended in one output's own form
// (a JSON string, a PO string, a CSV field).
//
// For a single-byte code page each byte's form is made once, up front, so a
// text then costs one table look-up and one small copy per byte; for a
// character table, each entry's form (but a control code's with parameters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_forms.h"
#include "code_page.h"

namespace wad::exporting {

// Appends one character in an output's form. `c` is CodePage::kUnmapped for
// bytes the code page cannot map; `source` holds the bytes it came from.
using AppendCharacter = void (*)(char32_t c, Bytes source, std::string& out);

class TextRenderer {
 public:
  // The longest form of one byte of a single-byte code page.
  static constexpr size_t kMaxByteForm = 7;

  // REQUIRES: `page` outlives this renderer; for a single-byte page,
  // appendCharacter writes at most kMaxByteForm bytes for one character.
  TextRenderer(const text::CodePage& page, AppendCharacter appendCharacter);

  void append(Bytes bytes, std::string& out) const;
  // As append(), but for PO and CSV, whose appendCharacter writes "[$XX]" for
  // a byte: with a code page, a "[" that starts "[$XX]" in the decoded text
  // is written as the byte it is, "[$5B]", so that every "[$XX]" reads back
  // as one byte. (A table's own decoding writes "[$XX]" for a byte.)
  void appendForTranslators(Bytes bytes, std::string& out) const;

 private:
  const text::CodePage& page_;
  AppendCharacter appendCharacter_;
  ByteForms<kMaxByteForm> forms_;  // for a single-byte page
  // For a table: each entry's form, then each byte's with no entry ("[$XX]"),
  // in slots copied whole as ByteForms does, each with the number of bytes it
  // stands for, so that one read of a slot gives both. A form too long for
  // its slot, and a control code's with parameters (which change it), is made
  // each time.
  struct Slot {
    char chars[14];
    uint8_t length;  // of the form
    uint8_t bytes;   // of the piece; 0: the form is made each time
  };
  static_assert(sizeof(Slot) == 16);
  void appendTable(Bytes bytes, std::string& out) const;
  std::vector<Slot> pieceForms_;
  size_t perByte_ = 0;  // the most bytes of a slot's form per byte it stands for
};

// Appends printable ASCII (an escaped form) in an output's form.
using QuoteAscii = void (*)(std::string_view ascii, std::string& out);

// Each byte's escaped form (text_escape.h) in an output's form, so that a
// text's escaped form is written in it in one pass, with no escaped form made
// first. REQUIRES: quote leaves "$XX" as it is and writes at most two
// characters for one.
ByteForms<3> quotedEscapedForms(QuoteAscii quote);

}  // namespace wad::exporting
