// Files for tests: a fresh private directory under the system's temporary
// directory ($TMPDIR, else /tmp), never a fixed name, and whole-file reads and
// writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wad::testing {

// A fresh directory (mode 700), removed with all it holds.
class TempDir {
 public:
  // REQUIRES: `parent`, when given, exists; otherwise the system's temporary
  // directory is used.
  explicit TempDir(const std::filesystem::path& parent = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether a user who is neither the owner nor in the group can enter `dir`:
// every folder from the root down to it lets others through.
bool othersCanEnter(std::filesystem::path dir);

// The whole file; empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);
// Replaces the file's contents; false on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace wad::testing
