// `-o PATH` by what the path names, as root and as an ordinary user: a regular
// file or a new name is replaced whole (keeping an existing file's mode), a
// link is followed and stays a link, and anything that cannot be replaced (a
// device, a FIFO, a socket, standard output, a terminal) is written straight
// into and left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "run_program.h"
#include "temp_files.h"

namespace wad {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::TempDir;

constexpr int kTimeoutSeconds = 20;
constexpr uid_t kNobody = 65534;

// Reads a descriptor to its end on another thread.
std::future<std::string> readAll(int fd) {
  return std::async(std::launch::async, [fd] {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    ::close(fd);
    return got;
  });
}

// One kind of path, made in a folder; after the dumper ran, what arrived and
// whether the path is still what it was.
class Destination {
 public:
  virtual ~Destination() = default;
  virtual std::string path() const = 0;
  // What the dumper wrote there (its standard output when that is the path);
  // nothing for a place that keeps no bytes.
  virtual std::optional<std::string> received(const ProgramResult& run) = 0;
  // Empty when the path is left as it should be; otherwise what is wrong.
  virtual std::string problem() const { return ""; }
};

std::string typeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return S_ISREG(st.st_mode)    ? "file"
         : S_ISLNK(st.st_mode)  ? "link"
         : S_ISCHR(st.st_mode)  ? "character device"
         : S_ISFIFO(st.st_mode) ? "FIFO"
         : S_ISSOCK(st.st_mode) ? "socket"
                                : "other";
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string contents(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

mode_t currentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A regular file at `file` (reached through `path`), replaced: its mode is
// `mode` and the folder holds no temporary file.
class ReplacedFile : public Destination {
 public:
  ReplacedFile(std::string path, std::string file, mode_t mode)
      : path_(std::move(path)), file_(std::move(file)), mode_(mode) {}
  std::string path() const override { return path_; }
  std::optional<std::string> received(const ProgramResult&) override { return contents(file_); }
  std::string problem() const override {
    if (typeOf(file_) != "file") return file_ + " is a " + typeOf(file_);
    if (modeOf(file_) != mode_) return "mode " + std::to_string(modeOf(file_));
    for (const auto& e : fs::directory_iterator(fs::path(file_).parent_path()))
      if (e.path().extension() == ".part") return "left behind: " + e.path().string();
    return "";
  }

 protected:
  std::string path_, file_;
  mode_t mode_;
};

// A link that must still be a link to the same place.
class ReplacedThroughLink : public ReplacedFile {
 public:
  ReplacedThroughLink(std::string link, std::string to, std::string file, mode_t mode)
      : ReplacedFile(std::move(link), std::move(file), mode), to_(std::move(to)) {}
  std::string problem() const override {
    if (typeOf(path_) != "link") return path_ + " is now a " + typeOf(path_);
    if (fs::read_symlink(path_) != to_) return "the link points elsewhere";
    return ReplacedFile::problem();
  }

 private:
  std::string to_;
};

// Something that cannot be replaced: after the run it is the same inode.
class Unreplaceable : public Destination {
 public:
  explicit Unreplaceable(std::string path) : path_(std::move(path)) {
    ::lstat(path_.c_str(), &before_);
  }
  std::string path() const override { return path_; }
  std::string problem() const override {
    struct stat after {};
    if (::lstat(path_.c_str(), &after) != 0) return path_ + " is gone";
    if (after.st_ino != before_.st_ino || (after.st_mode & S_IFMT) != (before_.st_mode & S_IFMT))
      return path_ + " was replaced by a " + typeOf(path_);
    return "";
  }

 private:
  std::string path_;
  struct stat before_ {};
};

class CharacterDevice : public Unreplaceable {
 public:
  using Unreplaceable::Unreplaceable;
  std::optional<std::string> received(const ProgramResult&) override { return std::nullopt; }
};

// A FIFO or socket, read by this process while the dumper writes.
class ReadWhileWritten : public Unreplaceable {
 public:
  // `unblock` lets the reader go on when the dumper never wrote to the path.
  ReadWhileWritten(std::string path, std::function<int()> openForReading,
                   std::function<void()> unblock)
      : Unreplaceable(std::move(path)), unblock_(std::move(unblock)) {
    reader_ = std::async(std::launch::async, [open = std::move(openForReading)] {
      const int fd = open();
      return fd < 0 ? std::string("(cannot read)") : readAll(fd).get();
    });
  }
  ~ReadWhileWritten() override {
    if (reader_.valid()) received({});
  }
  std::optional<std::string> received(const ProgramResult&) override {
    if (reader_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) unblock_();
    return reader_.get();
  }

 private:
  std::function<void()> unblock_;
  std::future<std::string> reader_;
};

// Opens and closes the FIFO or socket at `path` as a writer would.
void touchAsWriter(const std::string& path, bool socket) {
  int fd = -1;
  if (socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd >= 0) ::close(fd);
}

class StandardOutput : public Destination {
 public:
  std::string path() const override { return "/dev/stdout"; }
  std::optional<std::string> received(const ProgramResult& run) override { return run.out; }
};

// A pseudo-terminal's far end, raw, so that bytes arrive as written.
class Terminal : public Unreplaceable {
 public:
  Terminal(int master, std::string slave, int slaveFd)
      : Unreplaceable(std::move(slave)), master_(master), slaveFd_(slaveFd) {}
  ~Terminal() override {
    ::close(master_);
    ::close(slaveFd_);
  }
  std::optional<std::string> received(const ProgramResult&) override {
    std::string got;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (got.size() < expected && ::poll(&p, 1, 2000) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }
  size_t expected = 0;  // the bytes to wait for

 private:
  int master_, slaveFd_;
};

struct Kind {
  const char* name;
  // Makes the path in `dir`, owned by `owner`.
  std::function<std::unique_ptr<Destination>(const TempDir& dir, uid_t owner)> make;
};

void own(const std::string& path, uid_t owner) {
  if (::lchown(path.c_str(), owner, owner) != 0 && owner != ::geteuid()) std::abort();
}

std::string writeOld(const TempDir& dir, const std::string& name, mode_t mode, uid_t owner) {
  const std::string file = dir.file(name);
  fs::create_directories(fs::path(file).parent_path());
  if (fs::path(file).parent_path() != dir.path()) own(fs::path(file).parent_path(), owner);
  if (!testing::writeFile(file, {'o', 'l', 'd'}) || ::chmod(file.c_str(), mode) != 0) std::abort();
  own(file, owner);
  return file;
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"NewFile",
       [](const TempDir& d, uid_t) {
         return std::make_unique<ReplacedFile>(d.file("new.po"), d.file("new.po"),
                                               0666 & ~currentUmask());
       }},
      {"RegularFileKeepsItsMode",
       [](const TempDir& d, uid_t owner) {
         const std::string file = writeOld(d, "old.po", 0604, owner);
         return std::make_unique<ReplacedFile>(file, file, 0604);
       }},
      {"LinkIsFollowed",
       [](const TempDir& d, uid_t owner) {
         const std::string file = writeOld(d, "sub/real.po", 0640, owner);
         fs::create_directory_symlink("sub", d.file("sub-link"));
         const std::string link = d.file("link.po");
         fs::create_symlink("sub-link/real.po", link);
         own(link, owner);
         return std::make_unique<ReplacedThroughLink>(link, "sub-link/real.po", file, 0640);
       }},
      {"DanglingLinkMakesItsFile",
       [](const TempDir& d, uid_t owner) {
         const std::string link = d.file("dangling.po");
         fs::create_symlink("made.po", link);
         own(link, owner);
         return std::make_unique<ReplacedThroughLink>(link, "made.po", d.file("made.po"),
                                                      0666 & ~currentUmask());
       }},
      // A null device of our own, so that a dumper that replaced it would
      // leave the machine's /dev/null alone.
      {"CharacterDevice",
       [](const TempDir& d, uid_t) -> std::unique_ptr<Destination> {
         const std::string path = d.file("null");
         if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return nullptr;
         ::chmod(path.c_str(), 0666);
         return std::make_unique<CharacterDevice>(path);
       }},
      {"Fifo",
       [](const TempDir& d, uid_t owner) {
         const std::string path = d.file("fifo");
         if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
         own(path, owner);
         return std::make_unique<ReadWhileWritten>(
             path, [path] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); },
             [path] { touchAsWriter(path, false); });
       }},
      {"Socket",
       [](const TempDir& d, uid_t owner) -> std::unique_ptr<Destination> {
         const std::string path = d.file("socket");
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (path.size() >= sizeof address.sun_path) return nullptr;
         path.copy(address.sun_path, path.size());
         const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
             ::listen(listener, 1) != 0)
           std::abort();
         own(path, owner);
         return std::make_unique<ReadWhileWritten>(
             path,
             [listener] {
               const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
               ::close(listener);
               return fd;
             },
             [path] { touchAsWriter(path, true); });
       }},
      {"StandardOutput", [](const TempDir&, uid_t) { return std::make_unique<StandardOutput>(); }},
      {"Terminal",
       [](const TempDir&, uid_t owner) -> std::unique_ptr<Destination> {
         const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return nullptr;
         const std::string slave = ::ptsname(master);
         // Held open here too, so that the terminal outlives the dumper's use.
         const int slaveFd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
         termios raw{};
         ::tcgetattr(slaveFd, &raw);
         ::cfmakeraw(&raw);
         ::tcsetattr(slaveFd, TCSANOW, &raw);
         own(slave, owner);
         return std::make_unique<Terminal>(master, slave, slaveFd);
       }},
  };
  return all;
}

struct Case {
  Kind kind;
  bool asNobody;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.kind.name << (c.asNobody ? " as nobody" : "");
}

class OutputPath : public ::testing::TestWithParam<Case> {};

TEST_P(OutputPath, GetsTheWholeOutputAndStaysWhatItWas) {
  const Case& c = GetParam();
  if (c.asNobody && ::geteuid() != 0) GTEST_SKIP() << "runs as user nobody only under root";
  if (c.asNobody && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to change user";

  // As nobody: a folder nobody can enter and write, holding the archive and a
  // copy of the dumper (the build may be where nobody cannot reach).
  fs::path parent = fs::temp_directory_path();
  if (c.asNobody && !testing::othersCanEnter(parent)) parent = "/tmp";
  if (c.asNobody && !testing::othersCanEnter(parent))
    GTEST_SKIP() << "no temporary directory that user nobody can enter";
  const TempDir dir(parent);
  fs::permissions(dir.path(), fs::perms::all);
  const std::string archive = dir.file("archive.wad");
  build::SubfilePlan texts;
  texts.texts = {"\x03Hi$\n", "\x02Zz"};
  build::buildArchive({{1, true, {texts}}}).writeTo(archive);
  const std::string dumper = dir.file("wadtexts");
  fs::copy_file(WADTEXTS_BIN, dumper);
  fs::permissions(dumper, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::group_exec);

  const uid_t owner = c.asNobody ? kNobody : ::geteuid();
  std::unique_ptr<Destination> destination = c.kind.make(dir, owner);
  if (!destination) GTEST_SKIP() << "this machine cannot make a " << c.kind.name;
  const std::string expected = testing::runProgram({dumper, "--po", archive}, kTimeoutSeconds).out;
  EXPECT_NE(expected, "");
  if (auto* terminal = dynamic_cast<Terminal*>(destination.get()))
    terminal->expected = expected.size();

  std::vector<std::string> command = {dumper, "--po", "-o", destination->path(), archive};
  if (c.asNobody)
    command.insert(command.begin(),
                   {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  const ProgramResult run = testing::runProgram(command, kTimeoutSeconds);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  if (const std::optional<std::string> got = destination->received(run)) {
    EXPECT_EQ(*got, expected);
  }
  EXPECT_EQ(destination->problem(), "");
}

std::vector<Case> everyCase() {
  std::vector<Case> cases;
  for (bool asNobody : {false, true})
    for (const Kind& k : kinds()) cases.push_back({k, asNobody});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, OutputPath, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.kind.name) +
                                  (info.param.asNobody ? "AsNobody" : "AsThisUser");
                         });

}  // namespace
}  // namespace wad
