/*
 * Turns bytes into characters and back through a 256-place array, a multi-byte decoder or a shared
 * character table. Decoding prefers the array, then the character table, then the decoder.
 * Encoding asks the character table first, and otherwise a CodePageEncoder that is built from this
 * object when first needed and then kept. A character table of 256 plain one-byte entries fills
 * the array as well, so it decodes by look-up but still encodes through the table. The encode
 * methods turn their input into UTF-32 and meet in encodeCharacters.
 */
#include "encoding.h"

#include "byte_placeholder.h"
#include "code_page.h"
#include "code_page_decoder.h"
#include "code_page_encoder.h"
#include "table_file.h"

namespace wad::text {
// The decoder holds state, so the copy gets a new one made from the same name, while the two
// constant tables are shared. encoder_ is left out: it starts null and is built again when the
// copy first encodes.
Encoding::Encoding(const Encoding& other)
    : table_(other.table_),
      decoder_(other.decoder_ ? std::make_unique<Decoder>(Decoder{decoderFor(other.decoder_->name),
                                                                  other.decoder_->name,
                                                                  other.decoder_->maxBytes})
                              : nullptr),
      characterTable_(other.characterTable_),
      name_(other.name_) {}

Encoding& Encoding::operator=(const Encoding& other) {
  // The temporary picks the move assignment, so this does not call itself. If making the copy
  // throws, this object is unchanged. The move also brings in a null encoder_, which drops the one
  // built for the former encoding.
  if (this != &other) *this = Encoding(other);
  return *this;
}

// These are defaulted here because the header only declares Decoder and CodePageEncoder, and a
// unique_ptr needs the whole type to delete what it holds.
Encoding::Encoding() = default;
Encoding::Encoding(Encoding&&) noexcept = default;
Encoding& Encoding::operator=(Encoding&&) noexcept = default;
Encoding::~Encoding() = default;

// `table` must not be null. name_ reads characterTable_, which works because members are
// initialized in the order the header declares them.
Encoding::Encoding(std::shared_ptr<const CharacterTable> table)
    : characterTable_(std::move(table)), name_(characterTable_->name()) {
  // A table of one character for each of the 256 bytes decodes as a single-byte
  // code page does, a byte at a time.
  if (characterTable_->longestSequence() != 1 || characterTable_->entries().size() != 256) return;
  // Filled aside and stored in table_ at the end, so an early return leaves table_ null and
  // decoding goes through the character table. The table file reader refuses repeated bytes, so
  // 256 one-byte entries fill each place.
  auto bytes = std::make_shared<std::array<char32_t, 256>>();
  for (const TableEntry& entry : characterTable_->entries()) {
    // A label, a text of several characters or a line break for the layout does not fit in one
    // char32_t per byte.
    if (entry.kind != TableEntry::Kind::kText || entry.text.size() != 1 || entry.lineBreaks > 0)
      return;
    (*bytes)[uint8_t(entry.bytes[0])] = entry.text[0];
  }
  table_ = std::move(bytes);
}

const std::string& Encoding::name() const { return name_; }

bool Encoding::isSingleByte() const { return table_ != nullptr; }

void Encoding::decode(Bytes bytes, const std::function<void(char32_t, Bytes)>& onCharacter) const {
  if (table_) {
    for (size_t i = 0; i < bytes.size(); ++i) onCharacter((*table_)[bytes[i]], bytes.subspan(i, 1));
    return;
  }
  if (characterTable_) return characterTable_->decode(bytes, onCharacter);
  // The shortest run of bytes from here that is one character; a byte that
  // starts none is unmapped on its own.
  size_t i = 0;
  while (i < bytes.size()) {
    // These values stand when no length below gives a character. A length of 1 also keeps the loop
    // moving.
    char32_t c = kUnmapped;
    size_t length = 1;
    // Shorter runs are tried first. With maxBytes 2, a byte that is no character alone is tried
    // with its neighbour, and a match moves i by 2. At the last byte only k = 1 fits.
    for (size_t k = 1; k <= size_t(decoder_->maxBytes) && i + k <= bytes.size(); ++k) {
      if (const std::optional<char32_t> one =
              oneCharacter(decoder_->decoder, decoder_->name, bytes.subspan(i, k))) {
        c = *one;
        length = k;
        break;
      }
    }
    onCharacter(c, bytes.subspan(i, length));
    i += length;
  }
}

QString Encoding::toQString(Bytes bytes) const {
  QString out;
  out.reserve(qsizetype(bytes.size()));
  auto append = [&out](char32_t c, Bytes source) {
    // Tested first because kUnmapped is above 0x10000 and would otherwise be split into
    // surrogates.
    if (c == kUnmapped) {
      std::string marks;
      appendUnmapped(source, marks);
      out += QLatin1StringView(marks.data(), qsizetype(marks.size()));
    } else if (c < 0x10000) {
      out += QChar(char16_t(c));
    } else {
      // UTF-16 needs two units here: U+1F600 becomes D83D DE00.
      out += QChar::highSurrogate(c);
      out += QChar::lowSurrogate(c);
    }
  };
  // Gives what decode would, without a call through std::function for each byte.
  if (table_) {
    for (size_t i = 0; i < bytes.size(); ++i) append((*table_)[bytes[i]], bytes.subspan(i, 1));
  } else {
    decode(bytes, append);
  }
  return out;
}

void Encoding::appendUtf8(Bytes bytes, std::string& out) const {
  // The call below is written text::appendUtf8 because this member hides the free function of the
  // same name.
  auto append = [&out](char32_t c, Bytes source) {
    if (c == kUnmapped)
      appendUnmapped(source, out);
    else
      text::appendUtf8(c, out);
  };
  if (table_) {
    for (size_t i = 0; i < bytes.size(); ++i) append((*table_)[bytes[i]], bytes.subspan(i, 1));
  } else {
    decode(bytes, append);
  }
}

std::optional<std::string> Encoding::encode(QStringView text, EncodeError& error) const {
  return encodeCharacters(charactersOf(text), error);
}

std::optional<std::string> Encoding::encodeUtf8(std::string_view text, EncodeError& error) const {
  return encodeCharacters(charactersOfUtf8(text), error);
}

// On failure the bytes spelled so far are dropped with `out`, so the caller gets either the whole
// text or nothing.
std::optional<std::string> Encoding::encodeCharacters(std::u32string_view text,
                                                      EncodeError& error) const {
  if (characterTable_) return characterTable_->encode(text, error);
  std::string out;
  out.reserve(text.size());  // a byte per character on most code pages
  if (!appendEncoded(text, out, error)) return std::nullopt;
  return out;
}

const std::array<uint8_t, 0x10000>* Encoding::singleByteTable() const {
  // Null even when isSingleByte() is true, since a character table encodes by its own search.
  if (characterTable_) return nullptr;
  if (!encoder_) encoder_ = std::make_unique<CodePageEncoder>(*this);
  return encoder_->singleByteTable();
}

// On failure a code page leaves the bytes before the bad character in `out`, while a character
// table leaves `out` as it was. error.position counts from 1 within `text`.
bool Encoding::appendEncoded(std::u32string_view text, std::string& out,
                             EncodeError& error) const {
  if (characterTable_) {
    const std::optional<std::string> spelled = characterTable_->encode(text, error);
    if (spelled) out += *spelled;
    return spelled.has_value();
  }
  // A code page spells each character on its own: the bytes that decode back
  // to exactly that character (code_page_encoder.h).
  if (!encoder_) encoder_ = std::make_unique<CodePageEncoder>(*this);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // Most characters: one byte of a single-byte page, straight from its table.
    if (c != U'[' && c != 0) {
      const int b = encoder_->singleByte(c);
      if (b > 0) {
        out += char(b);
        continue;
      }
    }
    if (const std::optional<uint8_t> b = bytePlaceholderAt(text.substr(i))) {
      out += char(*b);
      // The loop's own ++i adds the last step: 4 here and 1 there pass the five characters of
      // "[$41]".
      i += kBytePlaceholderLength - 1;
      continue;
    }
    if (c == 0) {
      out += '\0';  // the 0 byte in every code page
      continue;
    }
    if (!encoder_->append(*this, c, out)) {
      error.position = i + 1;
      error.characters.clear();
      text::appendUtf8(c, error.characters);
      error.reason = "code page " + name_ + " has no character";
      return false;
    }
  }
  return true;
}

std::vector<uint32_t> Encoding::unspellable(std::u32string_view text) const {
  std::vector<uint32_t> places;
  EncodeError error;
  if (characterTable_) {
    // The error holds UTF-8, so it is turned back into characters to count them. Position 4 with
    // two characters gives places 3 and 4.
    if (characterTable_->encode(text, error)) return places;
    const size_t length = charactersOfUtf8(error.characters).size();
    for (size_t k = 0; k < length; ++k) places.push_back(uint32_t(error.position - 1 + k));
    return places;
  }
  // Each character is tried alone, so one failure does not hide those after it.
  for (size_t i = 0; i < text.size(); ++i)
    if (!encodeCharacters(text.substr(i, 1), error)) places.push_back(uint32_t(i));
  return places;
}

std::optional<Encoding> tableEncoding(const std::string& path, std::string& error,
                                      std::vector<std::string>& warnings) {
  TableFileResult read = readTableFile(path);
  // Replaces the caller's warnings on failure too. A refused file leaves them empty, as the parser
  // hands them over after the last line.
  warnings = std::move(read.warnings);
  if (!read.table) {
    error = std::move(read.error);
    return std::nullopt;
  }
  return Encoding(std::make_shared<const CharacterTable>(std::move(*read.table)));
}

}  // namespace wad::text
