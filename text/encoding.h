// An encoding of texts: a code page (code_page.h) or a character table from a
// table file (table_file.h), the one seam every output form, the window and
// the way back go through, in both directions.
//
// A byte (or a run of bytes) that a code page cannot map is never dropped: it
// comes out as "$" and two upper-case hex digits per byte, as in the escaped
// form. A table shows such a byte as the characters "[$XX]", which it reads
// back as that byte.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character_table.h"
#include "text_escape.h"

namespace wad::text {

class CodePageEncoder;

// One Encoding decodes and encodes on one thread at a time: a multi-byte code
// page's decoder keeps state while it decodes, and a code page remembers the
// characters it has encoded. A copy has a decoder and an encoder of its own,
// so a thread that works beside others takes a copy. A table is shared by
// copies.
class Encoding {
 public:
  Encoding(const Encoding& other);
  Encoding& operator=(const Encoding& other);
  Encoding(Encoding&&) noexcept;
  Encoding& operator=(Encoding&&) noexcept;
  ~Encoding();

  // The encoding of `table`.
  explicit Encoding(std::shared_ptr<const CharacterTable> table);

  // The "character" of a byte that a code page cannot map.
  static constexpr char32_t kUnmapped = 0xFFFFFFFF;

  // The code page's name, or the table file's.
  const std::string& name() const;
  // The table, when this is one.
  const CharacterTable* table() const { return characterTable_.get(); }
  // True when every byte is one character (or unmapped) on its own.
  bool isSingleByte() const;
  // The character of one byte, or kUnmapped. REQUIRES: isSingleByte().
  char32_t characterOf(uint8_t byte) const { return (*table_)[byte]; }

  // Calls onCharacter(character, source) for each character of `bytes` in
  // order, with the bytes it was decoded from; a byte a code page cannot map
  // comes as kUnmapped with that one byte. The sources cover `bytes`, in
  // order (a table gives each character of an entry with the entry's bytes,
  // and a line break for the layout with none).
  void decode(Bytes bytes, const std::function<void(char32_t, Bytes)>& onCharacter) const;

  QString toQString(Bytes bytes) const;
  void appendUtf8(Bytes bytes, std::string& out) const;

  // The bytes that spell a translation (for a table, the fewest), or nothing
  // with `error` saying which characters, from which place, cannot be spelled.
  // "[$XX]" is the byte XX, and for a table "[label]" its control code.
  std::optional<std::string> encode(QStringView text, EncodeError& error) const;
  std::optional<std::string> encodeUtf8(std::string_view text, EncodeError& error) const;
  std::optional<std::string> encodeCharacters(std::u32string_view text, EncodeError& error) const;
  // The same, appended to `out`; false when it cannot be spelled (`out` may
  // then hold some of the bytes).
  bool appendEncoded(std::u32string_view text, std::string& out, EncodeError& error) const;
  // For a single-byte code page, the byte of each character of the first
  // plane, 0 for none: the look-up appendEncoded makes first for each
  // character ("[" and U+0000 aside), made once. Null for other encodings.
  const std::array<uint8_t, 0x10000>* singleByteTable() const;
  // The places (from 0) of the characters of `text` this encoding cannot
  // spell: each one a code page has not (but U+0000, its 0 byte), or for a
  // table the first stretch it cannot spell, as encode names it.
  std::vector<uint32_t> unspellable(std::u32string_view text) const;

 private:
  friend std::optional<Encoding> codePageNamed(std::string_view, std::string&);
  Encoding();
  struct Decoder;

  std::shared_ptr<const std::array<char32_t, 256>> table_;  // single-byte encodings only
  std::unique_ptr<Decoder> decoder_;                        // multi-byte code pages only
  std::shared_ptr<const CharacterTable> characterTable_;    // tables only
  mutable std::unique_ptr<CodePageEncoder> encoder_;        // code pages, once one encodes
  std::string name_;
};

// The encoding of the table file at `path`, or nothing with `error` set (the
// file, the line and the reason). Lines of the older dialect add a warning.
std::optional<Encoding> tableEncoding(const std::string& path, std::string& error,
                                      std::vector<std::string>& warnings);

}  // namespace wad::text
