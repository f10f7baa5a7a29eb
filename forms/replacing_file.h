// Where an output file's bytes go, by what the path names, as `sort -o` and
// `sed -i` treat it:
// - a regular file, or nothing yet: the file is written whole or not at all.
//   The bytes go to a new file with a temporary name in the same folder, which
//   takes the file's name only when every byte has reached the disk. A failed
//   or abandoned write removes it and leaves any earlier file of that name as
//   it was. A new file's mode follows the umask; a replaced file keeps its mode
//   (and, where allowed, its owner and group).
// - a symbolic link: followed; the file it names is replaced as above and the
//   link stays a link.
// - anything else (a character device such as /dev/null or a terminal, a FIFO,
//   a socket, a name for an open file such as /dev/stdout or /dev/fd/3):
//   written straight into, since it cannot be replaced; it is never unlinked
//   or renamed over. /dev/stdout is this program's standard output itself.
// The bytes may be anything; the file() is a binary stream.
//
// With a writer:
//   ReplacingFile file(path);                      // !isOpen(): error() says why
//   Output out(file.file());
//   PoWriter(...).write(...);
//   if (!out.finish()) report cannotWrite(path, out.error());  // the file goes
//   else if (!file.commit()) report file.error();
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace wad::exporting {

// "cannot write PATH: REASON", for the errno of a failed write.
std::string cannotWrite(std::string_view path, int error);

class ReplacingFile {
 public:
  // Opens where the bytes go: the temporary file beside the file the path
  // names ("NAME.XXXXXX.part"), or the path itself when it cannot be
  // replaced. Opening a FIFO waits for its reader, as any writer's does. On
  // failure isOpen() is false and error() says why.
  explicit ReplacingFile(std::string path);
  // Removes the temporary file unless commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // False when the path is written straight into: what was written before a
  // failure has already gone there.
  bool replaces() const { return replaces_; }
  // REQUIRES: isOpen(), until commit(). A temporary file is open for reading
  // as well (through its descriptor).
  std::FILE* file() { return file_; }
  // The temporary file's path while there is one; else empty.
  const std::string& temporaryPath() const { return temporary_; }
  // Flushes and closes the file; a temporary file is synced first and then
  // renamed to the file's name. False when any of that (or an earlier write to
  // file()) failed; then the temporary file is gone and error() says why.
  bool commit();

  // "cannot write PATH: REASON".
  const std::string& error() const { return error_; }

 private:
  bool openTemporary(bool exists, const struct stat& existing);
  bool openStraight(int descriptor);
  // Takes `fd` as file().
  bool adopt(int fd);
  void fail(int error);
  void discard();

  std::string path_;       // as given: the name in messages
  std::string target_;     // the file renamed over; empty when written straight
  std::string temporary_;  // empty when there is none
  std::FILE* file_ = nullptr;
  bool replaces_ = true;
  std::string error_;
};

}  // namespace wad::exporting
