// Code pages chosen by name, decoding a text's bytes into characters.
//
// Texts in an archive are byte strings; which characters they stand for depends
// on the game (code page 1251 by default). A code page is looked up by its Qt
// decoder name and decoded exactly or not at all: a name this build cannot
// decode exactly is an error, never a quiet fallback to another code page.
//
// A byte (or a run of bytes) that the code page cannot map is never dropped:
// it comes out as "$" and two upper-case hex digits per byte, as in the
// escaped form.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_escape.h"

namespace wad::text {

// The code page of the texts unless another is chosen.
inline constexpr const char kDefaultCodePage[] = "windows-1251";

// One CodePage decodes on one thread at a time: a multi-byte page's decoder
// keeps state while it decodes. A copy has a decoder of its own, so a thread
// that decodes beside others takes a copy.
class CodePage {
 public:
  CodePage(const CodePage& other);
  CodePage& operator=(const CodePage& other);
  CodePage(CodePage&&) noexcept;
  CodePage& operator=(CodePage&&) noexcept;
  ~CodePage();

  // The "character" of a byte that the code page cannot map.
  static constexpr char32_t kUnmapped = 0xFFFFFFFF;

  const std::string& name() const;
  // True when every byte is one character (or unmapped) on its own.
  bool isSingleByte() const;
  // The character of one byte, or kUnmapped. REQUIRES: isSingleByte().
  char32_t characterOf(uint8_t byte) const { return (*table_)[byte]; }

  // Calls onCharacter(character, source) for each character of `bytes` in
  // order, with the bytes it was decoded from; a byte the code page cannot map
  // comes as kUnmapped with that one byte. The sources cover `bytes` exactly.
  void decode(Bytes bytes, const std::function<void(char32_t, Bytes)>& onCharacter) const;

  QString toQString(Bytes bytes) const;
  void appendUtf8(Bytes bytes, std::string& out) const;

 private:
  friend std::optional<CodePage> codePageNamed(std::string_view, std::string&);
  CodePage() = default;
  struct Decoder;
  std::shared_ptr<const std::array<char32_t, 256>> table_;  // single-byte pages only
  std::unique_ptr<Decoder> decoder_;                        // multi-byte pages only
  std::string name_;
};

// The code page called `name` (a Qt decoder name such as "windows-1251" or
// "Shift_JIS", or a common alias such as "cp1251", "sjis" or "utf8", in any
// letter case). When there is none that this build decodes
// exactly, returns nothing and sets `error` to a message that names it and
// lists the names that work.
std::optional<CodePage> codePageNamed(std::string_view name, std::string& error);

// The code pages that games' texts use and that this build decodes exactly.
std::vector<std::string> supportedCodePageNames();

// Appends the UTF-8 form of one character. REQUIRES: c is a Unicode scalar value.
void appendUtf8(char32_t c, std::string& out);
// Appends "$XX" for each byte, as the escaped form shows it.
void appendUnmapped(Bytes bytes, std::string& out);

}  // namespace wad::text
