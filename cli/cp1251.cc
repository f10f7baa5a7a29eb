#include "cp1251.h"

#include <QStringDecoder>

namespace wad::cli {

Cp1251::Cp1251() {
  QStringDecoder decoder("windows-1251");
  for (int b = 0; b < 256; ++b) {
    const char byte = char(b);
    QString decoded = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
    // A byte the decoder does not know keeps its own value as a code point.
    if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
      decoded = QString(QChar(char16_t(b)));
    table_[size_t(b)] = decoded.toUtf8().toStdString();
  }
}

}  // namespace wad::cli
