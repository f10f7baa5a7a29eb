#include "replacing_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <random>

namespace wad::exporting {

namespace {

// What a path names, links followed.
struct Destination {
  int error = 0;          // errno when the path cannot be looked at
  bool straight = false;  // written straight into: cannot be replaced
  std::string target;     // the file to replace (the path when straight)
  int descriptor = -1;    // when straight: this program's descriptor it names
  bool exists = false;    // an existing regular file
  struct stat status {};  // its status, when it exists
};

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Links in /proc (/dev/stdout, /dev/fd/N) name open files, not places: what
// they point to cannot be replaced under its name.
bool inProc(const std::string& folder) {
  struct statfs fs {};
  return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// N when `link` (in /proc) is /proc/self/fd/N and N is open here; else -1.
int ownDescriptor(const std::string& folder, const std::string& link) {
  char real[PATH_MAX];
  if (!::realpath(folder.c_str(), real) ||
      std::string(real) != "/proc/" + std::to_string(::getpid()) + "/fd")
    return -1;
  const std::string name = link.substr(link.rfind('/') + 1);
  int n = -1;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
  if (ec != std::errc() || end != name.data() + name.size() || ::fcntl(n, F_GETFD) < 0) return -1;
  return n;
}

Destination destinationOf(const std::string& path) {
  Destination d;
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) d.error = errno;
      d.target = current;  // a new file (the folder, if missing, fails at the open)
      return d;
    }
    if (S_ISREG(st.st_mode)) {
      d.target = current;
      d.exists = true;
      d.status = st;
      return d;
    }
    const std::string folder = folderOf(current);
    if (!S_ISLNK(st.st_mode) || inProc(folder)) {
      d.straight = true;
      d.target = path;
      if (S_ISLNK(st.st_mode)) d.descriptor = ownDescriptor(folder, current);
      return d;
    }
    if (links == 40) {  // the kernel's own limit
      d.error = ELOOP;
      return d;
    }
    char link[PATH_MAX];
    const ssize_t size = ::readlink(current.c_str(), link, sizeof link);
    if (size < 0 || size == ssize_t(sizeof link)) {
      d.error = size < 0 ? errno : ENAMETOOLONG;
      return d;
    }
    const std::string to(link, size_t(size));
    current = to.front() == '/' ? to : folder + "/" + to;
  }
}

int connectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  const Destination d = destinationOf(path_);
  if (d.error) {
    fail(d.error);
  } else if (d.straight) {
    replaces_ = false;
    openStraight(d.descriptor);
  } else {
    target_ = d.target;
    openTemporary(d.exists, d.status);
  }
}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::openTemporary(bool exists, const struct stat& existing) {
  // O_EXCL with a fresh random name: never another's file. Mode 0666 less the
  // umask, as for any new file. Open for reading too, so that what was written
  // can be read back and checked before it takes the name.
  std::random_device random;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int fd = -1;
  int error = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string suffix = ".";
    for (int k = 0; k < 6; ++k) suffix += kLetters[random() % (sizeof kLetters - 1)];
    temporary_ = target_ + suffix + ".part";
    fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    if (fd < 0 && error != EEXIST) break;
  }
  if (fd < 0) {
    temporary_.clear();
    fail(error);
    return false;
  }
  if (exists) {
    // The replaced file's owner and group where this user may give them (root),
    // then its mode (after the owner: a change of owner clears set-user-ID).
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
      (void)::fchown(fd, existing.st_uid, existing.st_gid);
    (void)::fchmod(fd, existing.st_mode & 07777);
  }
  return adopt(fd);
}

bool ReplacingFile::openStraight(int descriptor) {
  // One of this program's own descriptors (/dev/stdout) is written as it is:
  // reopened, a pipe or socket might refuse this user, and a file would lose
  // its offset or appending.
  struct stat st {};
  int fd = -1;
  if (descriptor >= 0)
    fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  else if (::stat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
    fd = connectTo(path_);
  else
    fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fail(errno);
    return false;
  }
  return adopt(fd);
}

bool ReplacingFile::adopt(int fd) {
  file_ = ::fdopen(fd, "wb");
  if (file_) return true;
  const int error = errno;
  ::close(fd);
  discard();
  fail(error);
  return false;
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  // A write that failed earlier leaves the stream's error flag set; its reason
  // is the writer's to report, EIO stands in for it here.
  int error = std::ferror(file_) ? EIO : 0;
  if (!error && std::fflush(file_) != 0) error = errno;
  // Synced before the rename: after a crash the name shows the old file or
  // the whole new one, never an empty one.
  if (!error && replaces_ && ::fsync(::fileno(file_)) != 0) error = errno;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (!error && closed != 0) error = errno;
  if (!error && replaces_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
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
