/*
 * Hands the collected buffer to the FILE, keeps the errno of the first failed write, and from then
 * on drops what is appended instead of writing it.
 */
#include "output.h"

#include <cerrno>

namespace wad::exporting {

bool Output::flush() {
  if (!buffer_.empty() && !error_) {
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      error_ = errno ? errno : EIO;
  }
  buffer_.clear();
  if (onFlush_) onFlush_(texts_);
  return error_ == 0;
}

bool Output::finish() {
  flush();
  if (!error_) {
    errno = 0;
    if (std::fflush(file_) != 0) error_ = errno ? errno : EIO;
  }
  return error_ == 0;
}

}  // namespace wad::exporting
