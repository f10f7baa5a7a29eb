#include "archive_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "guarded_mapping.h"

namespace wad {
namespace {

// A file mapped whole; it counts as cut when the file is now shorter than the
// mapping, as well as on a fault: a cut inside the mapping's last page reads
// zeros without any fault.
class PosixFileMapping final : public SourceMapping {
 public:
  PosixFileMapping(std::unique_ptr<GuardedMapping> mapping, int fd)
      : mapping_(std::move(mapping)), fd_(fd) {}

  MappedView view(int64_t pos, size_t n) const override {
    const size_t size = mapping_->size();
    if (uint64_t(pos) >= size) return {};
    return {mapping_->data() + pos, std::min(n, size - size_t(pos))};
  }
  bool cut() const override {
    if (mapping_->faulted()) return true;
    struct stat st;
    return ::fstat(fd_, &st) != 0 || uint64_t(st.st_size) < mapping_->size();
  }

 private:
  std::unique_ptr<GuardedMapping> mapping_;
  int fd_;
};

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

  std::unique_ptr<SourceMapping> map() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || st.st_size <= 0 || uint64_t(st.st_size) > SIZE_MAX / 2)
      return nullptr;
    const size_t size = size_t(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (data == MAP_FAILED) return nullptr;
    // The search reads each subfile's bytes from start to end.
    ::madvise(data, size, MADV_SEQUENTIAL);
    std::unique_ptr<GuardedMapping> guarded = GuardedMapping::adopt(data, size);
    if (!guarded) return nullptr;
    return std::make_unique<PosixFileMapping>(std::move(guarded), fd_);
  }

  int descriptor() const override { return fd_; }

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

std::unique_ptr<ArchiveSource> openArchiveSource(int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  return std::make_unique<PosixFileSource>(own);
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
