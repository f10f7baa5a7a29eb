#include "code_page.h"

#include <QStringDecoder>
#include <cctype>
#include <initializer_list>

#include "code_page_decoder.h"

namespace wad::text {
namespace {

struct Known {
  const char* name;
  int maxBytes;                                // the longest byte sequence of one character
  std::initializer_list<const char*> aliases;  // other names people give it
};

// The code pages of games' texts, by their Qt decoder names, and their common
// aliases ("latin1" is windows-1252, as web browsers take it).
const Known kKnown[] = {
    {"windows-1251", 1, {"cp1251"}},
    {"windows-1250", 1, {"cp1250"}},
    {"windows-1252", 1, {"cp1252", "latin1"}},
    {"IBM866", 1, {"cp866"}},
    {"KOI8-R", 1, {"koi8r"}},
    {"KOI8-U", 1, {"koi8u"}},
    {"ISO-8859-5", 1, {"iso8859-5"}},
    {"Shift_JIS", 2, {"sjis", "shift-jis"}},
    {"GBK", 2, {"cp936"}},
    {"UTF-8", 4, {"utf8"}},
};

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool namedBy(const Known& k, std::string_view name) {
  if (sameName(k.name, name)) return true;
  for (const char* alias : k.aliases)
    if (sameName(alias, name)) return true;
  return false;
}

// "windows-1251, ..., UTF-8; also by the aliases cp1251, ..., utf8".
std::string namesText() {
  std::string names, aliases;
  for (const std::string& n : supportedCodePageNames()) {
    if (!names.empty()) names += ", ";
    names += n;
    for (const Known& k : kKnown) {
      if (k.name != n) continue;
      for (const char* alias : k.aliases)
        aliases += (aliases.empty() ? "" : ", ") + std::string(alias);
    }
  }
  if (names.empty()) return "none";
  return aliases.empty() ? names : names + "; also by the aliases " + aliases;
}

}  // namespace

QStringDecoder decoderFor(const char* name) {
  // Stateless: every call decodes its bytes to the end, so an unfinished
  // sequence is an error rather than kept for the next call. Bytes the code
  // page cannot map give U+0000 (texts never hold a 0 byte) and set hasError.
  // A byte order mark is a character like any other (U+FEFF), never skipped.
  return QStringDecoder(name, QStringDecoder::Flag::Stateless |
                                  QStringDecoder::Flag::ConvertInvalidToNull |
                                  QStringDecoder::Flag::ConvertInitialBom);
}

std::optional<char32_t> oneCharacter(QStringDecoder& decoder, const char* name, Bytes bytes) {
  decoder.resetState();
  const QString s = decoder.decode(
      QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  if (decoder.hasError()) {
    // Qt's ICU decoders keep reporting an error once they have met one, even
    // after resetState(): the next call needs a new decoder.
    decoder = decoderFor(name);
    return std::nullopt;
  }
  if (s.isEmpty() || s.size() > 2) return std::nullopt;
  char32_t c = s[0].unicode();
  if (s.size() == 2) {
    if (!s[0].isHighSurrogate() || !s[1].isLowSurrogate()) return std::nullopt;
    c = QChar::surrogateToUcs4(s[0], s[1]);
  } else if (s[0].isSurrogate()) {
    return std::nullopt;
  }
  if (c == 0 && !(bytes.size() == 1 && bytes[0] == 0)) return std::nullopt;
  return c;
}

std::optional<Encoding> codePageNamed(std::string_view name, std::string& error) {
  const Known* known = nullptr;
  for (const Known& k : kKnown) {
    if (namedBy(k, name)) known = &k;
  }
  if (!known) {
    error = "unknown code page \"" + std::string(name) + "\"; known code pages: " + namesText();
    return std::nullopt;
  }
  QStringDecoder decoder = decoderFor(known->name);
  if (!decoder.isValid()) {
    error = "code page \"" + std::string(known->name) +
            "\" cannot be decoded exactly: this Qt has no decoder for it (Qt built without "
            "ICU); known code pages: " +
            namesText();
    return std::nullopt;
  }
  Encoding page;
  page.name_ = known->name;
  if (known->maxBytes > 1) {
    page.decoder_ = std::make_unique<Encoding::Decoder>(
        Encoding::Decoder{std::move(decoder), known->name, known->maxBytes});
    return page;
  }
  auto table = std::make_shared<std::array<char32_t, 256>>();
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = uint8_t(b);
    (*table)[size_t(b)] =
        oneCharacter(decoder, known->name, Bytes(&byte, 1)).value_or(Encoding::kUnmapped);
  }
  page.table_ = std::move(table);
  return page;
}

std::vector<std::string> supportedCodePageNames() {
  std::vector<std::string> names;
  for (const Known& k : kKnown) {
    if (decoderFor(k.name).isValid()) names.push_back(k.name);
  }
  return names;
}

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

int hexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
  if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
  return -1;
}

void appendUnmapped(Bytes bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : bytes) {
    out += '$';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

}  // namespace wad::text
