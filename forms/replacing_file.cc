#include "replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace wad::exporting {

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  // O_EXCL with a fresh random name: never another's file; mode 0666 less the
  // umask, as for any new file.
  std::random_device random;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int fd = -1;
  int error = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string suffix = ".";
    for (int k = 0; k < 6; ++k) suffix += kLetters[random() % (sizeof kLetters - 1)];
    temporary_ = path_ + suffix + ".part";
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    if (fd < 0 && error != EEXIST) break;
  }
  if (fd < 0) {
    temporary_.clear();
    fail(error);
    return;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    error = errno;
    ::close(fd);
    discard();
    fail(error);
  }
}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::commit() {
  if (!file_) return false;
  // A write that failed earlier leaves the stream's error flag set; its reason
  // is the writer's to report, EIO stands in for it here.
  int error = std::ferror(file_) ? EIO : 0;
  if (!error && std::fflush(file_) != 0) error = errno;
  if (!error && ::fsync(::fileno(file_)) != 0) error = errno;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (!error && closed != 0) error = errno;
  if (!error && std::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error) {
    discard();
    fail(error);
    return false;
  }
  temporary_.clear();
  return true;
}

std::string cannotWrite(std::string_view path, int error) {
  return "cannot write " + std::string(path) + ": " + std::strerror(error);
}

void ReplacingFile::fail(int error) { error_ = cannotWrite(path_, error); }

void ReplacingFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace wad::exporting
