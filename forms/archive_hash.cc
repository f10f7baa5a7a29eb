#include "archive_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <vector>

namespace wad::exporting {

std::string sha256Hex(Bytes bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

std::string fileSha256Hex(const std::string& path, const std::atomic<bool>* cancel) {
  // The path's own bytes, whatever they are: no conversion through QString.
  // Not a FIFO or device, which could block or never end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::vector<char> piece(size_t(1) << 20);
  bool whole = false;
  while (!(cancel && cancel->load())) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    hash.addData(QByteArrayView(piece.data(), qsizetype(n)));
  }
  ::close(fd);
  return whole ? hash.result().toHex().toStdString() : std::string();
}

}  // namespace wad::exporting
