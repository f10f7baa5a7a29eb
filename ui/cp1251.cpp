#include "cp1251.h"

#include <QStringDecoder>

namespace wadui {

QString fromCp1251(wad::Bytes bytes) {
  // One decoder for the whole program; code page 1251 carries no state from
  // one call to the next. Qt builds without ICU know no code page 1251; their
  // texts come out as Latin-1, still one character per byte.
  static QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
  const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  if (!decoder.isValid()) return QString::fromLatin1(view);
  return decoder.decode(view);
}

}  // namespace wadui
