// The dumper's command line.
#pragma once

#include <optional>
#include <string>

namespace wad::cli {

struct Options {
  bool json = false;
  bool body = false;
  bool summary = false;
  bool help = false;
  bool version = false;
  std::optional<int> entry;
  std::optional<int> subfile;
  std::string archive;
};

extern const char kUsage[];

// Parses argv; on a usage error returns nothing and sets `error`.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);

}  // namespace wad::cli
