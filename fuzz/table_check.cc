/*
 * Turns the front of the input into a table and sends the rest through decode() and encode(),
 * returning a message as soon as the two disagree. One cursor runs through the whole input, so
 * what the entries leave unread becomes the text.
 */
#include "table_check.h"

#include "character_table.h"

namespace wad::fuzz {

std::string checkTableInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  // Past the end it gives zeros, so a cut input still makes a table, and `at` never passes `size`.
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  std::vector<text::TableEntry> entries;
  std::vector<std::string> taken;
  const int count = next() % 24;
  for (int k = 0; k < count; ++k) {
    text::TableEntry entry;
    const uint8_t kind = next();
    const int length = next() % 3 + 1;
    for (int b = 0; b < length; ++b) entry.bytes += char(next());
    // Two entries with the same bytes would leave decoding ambiguous, so the first one stays. `k`
    // still advances, which keeps the later characters and labels distinct.
    if (std::find(taken.begin(), taken.end(), entry.bytes) != taken.end()) continue;
    taken.push_back(entry.bytes);
    switch (kind & 3) {
      case 2:
        entry.kind = text::TableEntry::Kind::kControl;
        entry.text = U"c" + std::u32string(1, U'a' + char32_t(k));
        entry.parameters.assign((kind >> 2) % 3, text::TableEntry::Parameter(k % 3));
        break;
      case 3:
        entry.kind = text::TableEntry::Kind::kEnd;
        entry.text = U"e" + std::u32string(1, U'a' + char32_t(k));
        entry.lineBreaks = uint8_t((kind >> 2) % 3);
        break;
      default:
        // Letters, a line break, and characters of two and three UTF-8 bytes.
        entry.text.assign(1, k == 23 ? U'\n' : (k % 2 ? U'A' : U'\u0430') + char32_t(k));
    }
    entries.push_back(std::move(entry));
  }
  const text::CharacterTable table("fuzz.tbl", "", std::move(entries));
  const wad::Bytes bytes(data + at, size - at);
  std::u32string decoded;
  table.decode(bytes, [&decoded](char32_t c, wad::Bytes) { decoded += c; });
  text::EncodeError error;
  // Bytes that no entry matches must survive the round trip as well.
  const std::optional<std::string> encoded = table.encode(decoded, error);
  if (!encoded) return "decoded text does not encode: " + error.message();
  if (*encoded != std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
    return "decoded and encoded, the bytes differ";
  return {};
}

}  // namespace wad::fuzz
