// A file written whole or not at all: the output goes to a new file with a
// temporary name in the same folder, which takes the file's name only when
// every byte has reached the disk. A failed or abandoned write removes it and
// leaves any earlier file of that name as it was, so a half-written file never
// looks complete.
//
// With a writer:
//   ReplacingFile file(path);                      // !isOpen(): error() says why
//   Output out(file.file());
//   PoWriter(...).write(...);
//   if (!out.finish()) report cannotWrite(path, out.error());  // the file goes
//   else if (!file.commit()) report file.error();
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace wad::exporting {

// "cannot write PATH: REASON", for the errno of a failed write.
std::string cannotWrite(std::string_view path, int error);

class ReplacingFile {
 public:
  // Creates the temporary file beside `path` ("PATH.XXXXXX.part", with the
  // permissions a new file gets). On failure isOpen() is false and error()
  // says why.
  explicit ReplacingFile(std::string path);
  // Removes the temporary file unless commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // REQUIRES: isOpen(), until commit().
  std::FILE* file() { return file_; }
  // Flushes, syncs and closes the temporary file and renames it to the path.
  // False when any of that (or an earlier write to file()) failed; then the
  // temporary file is gone and error() says why.
  bool commit();

  // "cannot write PATH: REASON".
  const std::string& error() const { return error_; }

 private:
  void fail(int error);
  void discard();

  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace wad::exporting
