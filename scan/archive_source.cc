#include "archive_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wad {
namespace {

class PosixFileSource final : public ArchiveSource {
 public:
  explicit PosixFileSource(int fd) : fd_(fd) {}
  ~PosixFileSource() override { ::close(fd_); }
  PosixFileSource(const PosixFileSource&) = delete;
  PosixFileSource& operator=(const PosixFileSource&) = delete;

  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override {
    SourceRead result;
    while (result.count < n) {
      ssize_t got = ::pread(fd_, dst + result.count, n - result.count,
                            static_cast<off_t>(pos + int64_t(result.count)));
      if (got > 0) {
        result.count += size_t(got);
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        result.error = std::strerror(errno);
        break;
      }
    }
    return result;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ArchiveSource> openArchiveSource(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO;
  // such a path is refused right after by the regular-file test.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixFileSource>(fd);
}

std::string whyCannotOpen(const std::string& path) {
  if (path.empty()) return std::strerror(ENOENT);
  if (path.find('\0') != std::string::npos) return std::strerror(EINVAL);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string reason;
  if (::fstat(fd, &st) != 0)
    reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    reason = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    reason = "not a regular file";
  ::close(fd);
  return reason;
}

}  // namespace wad
