#include "code_page_encoder.h"

#include <QStringEncoder>

namespace wad::text {

CodePageEncoder::CodePageEncoder(const CodePage& page) {
  if (!page.isSingleByte()) return;
  byteOf_ = std::make_unique<std::array<uint8_t, 0x10000>>();
  byteOf_->fill(0);
  // The lowest byte of each character wins where several decode to it.
  for (int b = 255; b >= 1; --b) {
    const char32_t c = page.characterOf(uint8_t(b));
    if (c == CodePage::kUnmapped) continue;
    if (c <= 0xFFFF)
      (*byteOf_)[c] = uint8_t(b);
    else
      known_[c] = std::string(1, char(b));
  }
}

bool CodePageEncoder::append(const CodePage& page, char32_t c, std::string& out) {
  if (const int b = singleByte(c); b >= 0) {
    if (b == 0) return false;
    out += char(b);
    return true;
  }
  auto it = known_.find(c);
  if (it == known_.end()) {
    std::string bytes;
    if (!page.isSingleByte() && c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
      QStringEncoder encoder(page.name().c_str(), QStringEncoder::Flag::Stateless);
      const QByteArray encoded = encoder.encode(QString::fromUcs4(&c, 1));
      bytes.assign(encoded.constData(), size_t(encoded.size()));
      // Encoders put a replacement in for what they cannot encode, some
      // without an error: the bytes count only when they decode back to `c`.
      bool exact = !encoder.hasError() && !bytes.empty();
      if (exact) {
        size_t characters = 0;
        page.decode(Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                    [&](char32_t back, Bytes) { exact = exact && back == c && ++characters == 1; });
      }
      if (!exact) bytes.clear();
    }
    it = known_.emplace(c, std::move(bytes)).first;
  }
  if (it->second.empty()) return false;
  out += it->second;
  return true;
}

}  // namespace wad::text
