/*
 * Creates and removes test directories, tests whether other users can reach one, and reads and
 * writes whole files.
 */
#include "temp_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wad::testing {

namespace fs = std::filesystem;

TempDir::TempDir(const fs::path& parent) {
  const fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
  std::string pattern = (base / "wadtexts-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a directory in " + base.string() + ": " +
                             std::strerror(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored; an exception leaving a destructor would end
  // the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool othersCanEnter(fs::path dir) {
  // Made absolute first, because the climb ends only at a root, which a relative path's parents
  // never reach.
  for (dir = fs::absolute(dir);; dir = dir.parent_path()) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH))
      return false;
    if (dir == dir.root_path()) return true;
  }
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace wad::testing
