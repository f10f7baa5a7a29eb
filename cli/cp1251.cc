#include "cp1251.h"

#include <QStringDecoder>

namespace wad {

QString fromCp1251(Bytes bytes) {
  // One decoder for the whole program; code page 1251 carries no state from
  // one call to the next. Qt builds without ICU know no code page 1251; their
  // texts come out as Latin-1, still one character per byte.
  static QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
  const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  if (!decoder.isValid()) return QString::fromLatin1(view);
  return decoder.decode(view);
}

namespace cli {

Cp1251::Cp1251() {
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = uint8_t(b);
    QString decoded = fromCp1251(Bytes(&byte, 1));
    // A byte the decoder does not know keeps its own value as a code point.
    if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
      decoded = QString(QChar(char16_t(b)));
    table_[size_t(b)] = decoded.toUtf8().toStdString();
  }
}

}  // namespace cli
}  // namespace wad
