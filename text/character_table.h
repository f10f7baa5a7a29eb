// A character table: the table file (.tbl) of game translation, which says
// which byte sequences stand for which text in a game of its own encoding.
//
// Decoding takes, at each place, the longest byte sequence that has an entry;
// a byte that starts none is shown "[$XX]", so every byte stays visible and
// comes back exactly. A control code shows as "[label]", with its parameters
// (the bytes after it) as "[label,$05,12]". Line breaks an entry has for the
// dump's layout follow its text.
//
// Encoding spells a translation in the fewest bytes: a dynamic program over
// the translation's characters, since taking the longest text first cannot
// spell some strings. "[$XX]" is that byte, "[label]" its control code.
#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "byte_forms.h"

namespace wad::text {

struct TableEntry {
  enum class Kind : uint8_t { kText, kControl, kEnd };
  // The formats a control code's parameter bytes are shown in.
  enum class Parameter : uint8_t { kHex, kDecimal, kBinary };

  Kind kind = Kind::kText;
  std::string bytes;                  // one or more
  std::u32string text;                // kText: its characters; else the label
  std::vector<Parameter> parameters;  // kControl only: one byte each
  uint8_t lineBreaks = 0;             // shown after it, for the layout only
  int line = 0;                       // of the table file
};

// Where and why a translation could not be spelled.
struct EncodeError {
  size_t position = 0;     // of the first character, counted in characters from 1
  std::string characters;  // UTF-8
  std::string reason;
  // "CONTEXT: REASON "CHARACTERS" at character N".
  std::string message(std::string_view context = {}) const;
};

class CharacterTable {
 public:
  // REQUIRES: entries' byte sequences distinct and non-empty, labels distinct.
  CharacterTable(std::string name, std::string sha256, std::vector<TableEntry> entries);
  CharacterTable(CharacterTable&&) noexcept;
  CharacterTable& operator=(CharacterTable&&) noexcept;
  ~CharacterTable();

  // The table file's name, and the SHA-256 of its bytes in lower-case hex.
  const std::string& name() const { return name_; }
  const std::string& sha256() const { return sha256_; }
  const std::vector<TableEntry>& entries() const { return entries_; }
  size_t longestSequence() const { return longest_; }

  // Calls onCharacter(character, source) for each character of the decoded
  // form of `bytes` in order, with the bytes it stands for (an entry's or a
  // control code's every character comes with all of its bytes; a line break
  // for the layout with no bytes). Costs at most the longest entry's length
  // per byte.
  void decode(Bytes bytes, const std::function<void(char32_t, Bytes)>& onCharacter) const;

  // The piece that starts `bytes` (not empty): the longest entry with its
  // parameters, or one byte that starts no entry (entry -1). An entry whose
  // parameters `bytes` cuts short is `cut`: every byte left is then a piece of
  // its own with no entry.
  struct Piece {
    int32_t entry = -1;
    size_t length = 1;  // of its bytes, parameters included
    bool cut = false;
  };
  Piece pieceAt(Bytes bytes) const {
    // A table of sequences of two bytes at most looks two bytes up at once;
    // else most bytes start no sequence longer than one byte: no trie walk then.
    const uint8_t first = bytes[0];
    int32_t e = oneByte_[first];
    if (!pairSlots_.empty()) {
      if (bytes.size() > 1) {
        const uint32_t slot = pairSlots_[first | size_t(bytes[1]) << 8];
        e = slot < entries_.size() ? int32_t(slot) : -1;
      }
    } else if (startsLonger_[first]) {
      e = longestMatch(bytes.first(std::min(longest_, bytes.size())));
    }
    if (e < 0) return {};
    const size_t length = pieceLengths_[size_t(e)];
    if (length > bytes.size()) return {-1, 1, true};
    return {e, length};
  }

  // Calls onPiece(entry, source) for each piece of `bytes` in order (pieceAt).
  // The sources cover `bytes` exactly.
  template <class OnPiece>
  void forEachPiece(Bytes bytes, OnPiece&& onPiece) const {
    size_t i = 0;
    while (i < bytes.size()) {
      const Piece piece = pieceAt(bytes.subspan(i));
      if (piece.cut) {
        for (; i < bytes.size(); ++i) onPiece(-1, bytes.subspan(i, 1));
        return;
      }
      onPiece(piece.entry, bytes.subspan(i, piece.length));
      i += piece.length;
    }
  }

  // When no entry is longer than two bytes: the slot of the piece that each
  // two bytes start (its entry, or entries().size() + the first byte when it
  // starts no entry), indexed by the first byte plus 256 times the second, as
  // one little-endian load reads them. When some entry is longer, empty.
  const std::vector<uint32_t>& pairSlots() const { return pairSlots_; }

  // The characters of one piece, as decode() gives them.
  void decodePiece(int32_t entry, Bytes source,
                   const std::function<void(char32_t, Bytes)>& onCharacter) const;

  // The fewest bytes that spell `text`, or nothing with `error` set.
  std::optional<std::string> encode(std::u32string_view text, EncodeError& error) const;

 private:
  struct ByteTrie;
  struct TextTrie;
  // The entry that starts `bytes` at its longest, or -1 (at most as many steps
  // as `bytes` has).
  int32_t longestMatch(Bytes bytes) const;

  std::string name_;
  std::string sha256_;
  std::vector<TableEntry> entries_;
  size_t longest_ = 0;
  std::array<int32_t, 256> oneByte_;      // the entry of each byte alone, or -1
  std::array<bool, 256> startsLonger_{};  // some entry of two bytes or more starts with it
  std::vector<uint32_t> pairSlots_;       // see pairSlots(); 256 KiB
  std::vector<uint32_t> pieceLengths_;    // of each entry: its bytes and its parameters
  std::unique_ptr<ByteTrie> bytes_;
  std::unique_ptr<TextTrie> texts_;
  std::unordered_map<std::u32string, uint32_t> labels_;  // control codes and end tokens
  size_t longestBracket_ = 0;                            // characters of the longest "[label,...]"
  bool spellsLineBreak_ = false;                         // some entry's text is a line break
};

// The characters of a UTF-16 or UTF-8 text (an unpaired surrogate or a byte
// that is not UTF-8 is U+FFFD).
std::u32string charactersOf(QStringView text);
std::u32string charactersOfUtf8(std::string_view text);

}  // namespace wad::text
