/*
 * Turns a table file's entries into look-ups once, at construction, then decodes bytes with them.
 * The tries, the one-byte array and the pair slots store indexes into entries_, so its order must
 * not change afterwards. decode() has forEachPiece cut the input into pieces through pieceAt, and
 * decodePiece writes out each piece's characters. The helpers at the end turn UTF-16 and UTF-8
 * into whole characters, which error messages use to name code points.
 */
#include "character_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "character_table_tries.h"
#include "code_page.h"

namespace wad::text {

CharacterTable::CharacterTable(std::string name, std::string sha256,
                               std::vector<TableEntry> entries)
    : name_(std::move(name)),
      sha256_(std::move(sha256)),
      entries_(std::move(entries)),
      bytes_(std::make_unique<ByteTrie>()),
      texts_(std::make_unique<TextTrie>()) {
  oneByte_.fill(-1);
  for (uint32_t e = 0; e < entries_.size(); ++e) {
    const TableEntry& entry = entries_[e];
    longest_ = std::max(longest_, entry.bytes.size());
    // The first byte is read unchecked, so an empty sequence is not allowed here. A byte without
    // startsLonger_ lets pieceAt skip the trie walk.
    if (entry.bytes.size() == 1)
      oneByte_[uint8_t(entry.bytes[0])] = int32_t(e);
    else
      startsLonger_[uint8_t(entry.bytes[0])] = true;
    bytes_->add(Bytes(reinterpret_cast<const uint8_t*>(entry.bytes.data()), entry.bytes.size()), e);
    if (entry.kind == TableEntry::Kind::kText) {
      // Among entries of the same text the shortest spells it, then the last.
      auto better = [this, e](int32_t before) {
        return before < 0 || entries_[e].bytes.size() <= entries_[size_t(before)].bytes.size();
      };
      texts_->add(entry.text, e, better);
      // The entry is reachable with and without its layout breaks, so a text spells the same
      // whether or not it keeps them.
      if (entry.lineBreaks > 0)
        texts_->add(entry.text + std::u32string(entry.lineBreaks, U'\n'), e, better);
      if (entry.text == U"\n") spellsLineBreak_ = true;
    } else {
      // Nine characters per parameter cover the longest form, a comma and eight binary digits: a
      // label of 3 with two parameters gives 3 + 18 + 2 = 23.
      labels_.emplace(entry.text, e);
      // "[" label ",$FF" per parameter "]"
      longestBracket_ =
          std::max(longestBracket_, entry.text.size() + 9 * entry.parameters.size() + 2);
    }
  }
  // Must follow the last add(): it lays out the children that child() reads and drops the maps
  // that add() needs.
  bytes_->finish();
  for (const TableEntry& entry : entries_)
    pieceLengths_.push_back(uint32_t(entry.bytes.size() + entry.parameters.size()));
  if (longest_ != 2) return;
  pairSlots_.resize(size_t(1) << 16);
  for (size_t k = 0; k < pairSlots_.size(); ++k) {
    // The low byte of k is the first byte. With 3 entries, a byte 0x41 that has none gets 3 + 65 =
    // 68, and any slot from 3 up means no entry.
    const uint8_t first = uint8_t(k);
    const int32_t e = oneByte_[first];
    pairSlots_[k] = uint32_t(e >= 0 ? size_t(e) : entries_.size() + first);
  }
  // Runs after the fill above so that a two-byte entry overrides the one-byte fallback: bytes 41
  // 02 land in slot 0x0241.
  for (uint32_t e = 0; e < entries_.size(); ++e) {
    const std::string& b = entries_[e].bytes;
    if (b.size() == 2) pairSlots_[uint8_t(b[0]) | size_t(uint8_t(b[1])) << 8] = e;
  }
}

// Defaulted here because destroying the unique_ptr members needs the complete trie types, which
// the header only declares.
CharacterTable::CharacterTable(CharacterTable&&) noexcept = default;
CharacterTable& CharacterTable::operator=(CharacterTable&&) noexcept = default;
CharacterTable::~CharacterTable() = default;

// Keeps the last entry passed on the way down: with entries for 41 and 41 42 43, the input 41 42
// 44 falls back to 41.
int32_t CharacterTable::longestMatch(Bytes bytes) const {
  int32_t found = -1;
  uint32_t node = 0;
  for (uint8_t b : bytes) {
    node = bytes_->child(node, b);
    if (node == ByteTrie::kNone) break;
    if (const int32_t e = bytes_->nodes[node].entry; e >= 0) found = e;
  }
  return found;
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Byte 12 gives "$0C", "12" or "00001100"; only the decimal form varies in length.
void appendParameter(TableEntry::Parameter format, uint8_t b, std::u32string& out) {
  switch (format) {
    case TableEntry::Parameter::kHex:
      out += U'$';
      out += char32_t(kHex[b >> 4]);
      out += char32_t(kHex[b & 15]);
      return;
    case TableEntry::Parameter::kDecimal:
      for (char c : std::to_string(b)) out += char32_t(c);
      return;
    case TableEntry::Parameter::kBinary:
      for (int bit = 7; bit >= 0; --bit) out += (b >> bit) & 1 ? U'1' : U'0';
      return;
  }
}

}  // namespace

void CharacterTable::decode(Bytes bytes,
                            const std::function<void(char32_t, Bytes)>& onCharacter) const {
  forEachPiece(bytes, [&](int32_t e, Bytes source) { decodePiece(e, source, onCharacter); });
}

void CharacterTable::decodePiece(int32_t e, Bytes source,
                                 const std::function<void(char32_t, Bytes)>& onCharacter) const {
  if (e < 0) {
    const uint8_t b = source[0];
    for (char32_t c : {U'[', U'$', char32_t(kHex[b >> 4]), char32_t(kHex[b & 15]), U']'})
      onCharacter(c, source);
    return;
  }
  const TableEntry& entry = entries_[size_t(e)];
  if (entry.kind == TableEntry::Kind::kText) {
    for (char32_t c : entry.text) onCharacter(c, source);
  } else {
    std::u32string shown(1, U'[');
    shown += entry.text;
    for (size_t p = 0; p < entry.parameters.size(); ++p) {
      shown += U',';
      // In bounds because pieceAt yields an entry only when all its parameter bytes are present.
      appendParameter(entry.parameters[p], source[entry.bytes.size() + p], shown);
    }
    shown += U']';
    for (char32_t c : shown) onCharacter(c, source);
  }
  for (int k = 0; k < entry.lineBreaks; ++k) onCharacter(U'\n', Bytes());
}

std::string EncodeError::message(std::string_view context) const {
  std::string out(context);
  if (!out.empty()) out += ": ";
  // The code points too: a character may be invisible or look like another.
  out += reason + " \"" + characters + "\" (";
  const std::u32string points = charactersOfUtf8(characters);
  for (size_t i = 0; i < points.size(); ++i) {
    // The longest name, " U+10FFFF", takes 10 bytes with its terminator.
    char name[16];
    std::snprintf(name, sizeof name, "%sU+%04X", i ? " " : "", unsigned(points[i]));
    out += name;
  }
  out += ") at character " + std::to_string(position);
  return out;
}

std::u32string charactersOf(QStringView text) {
  std::u32string out;
  out.reserve(size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A pair such as D83D DE00 becomes the one character U+1F600, and the extra step skips its
    // second half.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += QChar::surrogateToUcs4(c, text[i + 1]);
      ++i;
    } else {
      out += c.isSurrogate() ? U'\uFFFD' : char32_t(c.unicode());
    }
  }
  return out;
}

std::u32string charactersOfUtf8(std::string_view text) {
  return charactersOf(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

}  // namespace wad::text
