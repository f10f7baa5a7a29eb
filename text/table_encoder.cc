// Spelling a translation in a character table's bytes: the fewest bytes, by a
// dynamic program over the translation's characters.
#include <limits>

#include "byte_placeholder.h"
#include "character_table.h"
#include "character_table_tries.h"
#include "code_page.h"

namespace wad::text {
namespace {

// Larger than a real cost, so the first piece to reach a place is taken.
constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();

// A digit too large for the base is refused: 7 in base 2 gives -1.
int digitOf(char32_t c, int base) {
  const int d = hexDigit(c);
  return d < base ? d : -1;
}

// A byte written as `digits` in `base` (at least one digit, at most 255).
std::optional<uint8_t> byteOf(std::u32string_view digits, int base) {
  // Eight digits are enough for a byte in binary, and eight hex digits still fit in `value`, so
  // the sum cannot overflow before the check at the end.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  unsigned value = 0;
  for (char32_t c : digits) {
    const int d = digitOf(c, base);
    if (d < 0) return std::nullopt;
    value = value * unsigned(base) + unsigned(d);
  }
  if (value > 255) return std::nullopt;
  return uint8_t(value);
}

// Hex needs a leading "$", the others have no mark: the byte 1F is "$1F", "31" or "11111".
std::optional<uint8_t> parameterOf(TableEntry::Parameter format, std::u32string_view written) {
  switch (format) {
    case TableEntry::Parameter::kHex:
      if (written.empty() || written[0] != U'$') return std::nullopt;
      return byteOf(written.substr(1), 16);
    case TableEntry::Parameter::kDecimal:
      return byteOf(written, 10);
    case TableEntry::Parameter::kBinary:
      return byteOf(written, 2);
  }
  return std::nullopt;
}

}  // namespace

// Pieces only lead forward, so cost[i] is final when the loop below comes to i. An empty text
// gives an empty string.
std::optional<std::string> CharacterTable::encode(std::u32string_view text,
                                                  EncodeError& error) const {
  const size_t n = text.size();
  // For each place: the fewest bytes that spell the text before it, the place
  // the last piece started at and where that piece's bytes are in `written`.
  // Kept for the next call on this thread, so that a translation allocates
  // nothing.
  thread_local std::vector<uint32_t> cost, from;
  thread_local std::vector<std::pair<uint32_t, uint32_t>> piece;
  thread_local std::vector<size_t> close;
  thread_local std::string written;
  cost.assign(n + 1, kUnreached);
  // `from` and `piece` may keep values of an earlier call. They are read only at places reached in
  // this one.
  from.resize(n + 1);
  piece.resize(n + 1);
  written.clear();
  cost[0] = 0;
  // Keeps a piece only if it is strictly cheaper, so the first of two equal ones stays. Pieces are
  // stored as offsets, since `written` may move as it grows. Bytes of a piece that is later beaten
  // stay there unused.
  auto reach = [&](size_t at, size_t to, std::string_view bytes) {
    const uint32_t c = cost[at] + uint32_t(bytes.size());
    if (c >= cost[to]) return;
    cost[to] = c;
    from[to] = uint32_t(at);
    piece[to] = {uint32_t(written.size()), uint32_t(bytes.size())};
    written += bytes;
  };
  // The next "]" from each place, so that each "[" is read once.
  close.assign(n + 1, std::u32string_view::npos);
  // Filled from the back: "[a]b" gives 2, 2, 2 and then npos.
  for (size_t i = n; i-- > 0;) close[i] = text[i] == U']' ? i : close[i + 1];

  std::string bracket;
  for (size_t i = 0; i < n; ++i) {
    // No spelling ends here, so none can go on from here. Adding to kUnreached would also wrap
    // around to a small cost.
    if (cost[i] == kUnreached) continue;
    uint32_t node = 0;
    // One walk down the trie finds each entry whose text starts at i, so both "t" and "the" are
    // offered for "then".
    for (size_t j = i; j < n; ++j) {
      node = texts_->child(node, text[j]);
      if (node == TextTrie::kNone) break;
      if (const int32_t e = texts_->entryAt[node]; e >= 0)
        reach(i, j + 1, entries_[size_t(e)].bytes);
    }
    if (text[i] == U'\n' && !spellsLineBreak_) reach(i, i + 1, {});  // layout only
    if (text[i] != U'[' || close[i] == std::u32string_view::npos) continue;
    const size_t end = close[i];
    const std::u32string_view inside = text.substr(i + 1, end - i - 1);
    // A byte placeholder is taken before labels are looked up. The view of `b` need last only for
    // this call, as `reach` copies the bytes.
    if (const std::optional<uint8_t> b = bytePlaceholderAt(text.substr(i, end + 1 - i))) {
      reach(i, end + 1, std::string_view(reinterpret_cast<const char*>(&*b), 1));
      continue;
    }
    if (inside.size() + 2 > longestBracket_) continue;
    const size_t comma = std::min(inside.find(U','), inside.size());
    const auto label = labels_.find(std::u32string(inside.substr(0, comma)));
    if (label == labels_.end()) continue;
    const TableEntry& entry = entries_[label->second];
    bracket = entry.bytes;
    // `at` stays on the comma before the next parameter. For bytes 05 with a hex and a decimal
    // parameter, "[color,$1F,3]" moves it from 5 to 9 to 11 and gives 05 1F 03.
    size_t at = comma;
    for (TableEntry::Parameter p : entry.parameters) {
      if (at >= inside.size()) break;
      const size_t next = std::min(inside.find(U',', at + 1), inside.size());
      const std::optional<uint8_t> b = parameterOf(p, inside.substr(at + 1, next - at - 1));
      if (!b) break;
      bracket += char(*b);
      at = next;
    }
    // The text must be used up and each parameter given, so one too few and one too many both
    // fail.
    if (at != inside.size() || bracket.size() != entry.bytes.size() + entry.parameters.size())
      continue;
    reach(i, end + 1, bracket);
    // The code can be written with or without its line breaks. When they follow, they are covered
    // by the same bytes and cost nothing more.
    const size_t breaks = entry.lineBreaks;
    if (breaks > 0 && end + 1 + breaks <= n &&
        text.substr(end + 1, breaks) == std::u32string(breaks, U'\n'))
      reach(i, end + 1 + breaks, bracket);
  }

  if (cost[n] == kUnreached) {
    // The furthest place reached is where spelling stopped. Place 0 is always reached and n is
    // not, so text[stuck] exists.
    size_t stuck = 0;
    for (size_t i = 0; i < n; ++i)
      if (cost[i] != kUnreached) stuck = i;
    // A bracket that closes within 80 characters is reported whole, otherwise just the one
    // character.
    const size_t last = text[stuck] == U'[' && close[stuck] != std::u32string_view::npos &&
                                close[stuck] - stuck < 80
                            ? close[stuck]
                            : stuck;
    error.position = stuck + 1;
    error.characters.clear();
    for (size_t k = stuck; k <= last; ++k) appendUtf8(text[k], error.characters);
    error.reason = text[stuck] == U'['
                       ? "table \"" + name_ + "\" has no control code or byte written"
                       : "table \"" + name_ + "\" has no entry that spells";
    return std::nullopt;
  }
  std::string out(cost[n], '\0');
  // Walks the chosen pieces from last to first, filling `out` from its end. Pieces of 1 and 2
  // bytes move `write` from 3 to 1 to 0.
  size_t write = out.size();
  for (size_t at = n; at > 0; at = from[at]) {
    const auto [offset, size] = piece[at];
    write -= size;
    out.replace(write, size, written, offset, size);
  }
  return out;
}

}  // namespace wad::text
