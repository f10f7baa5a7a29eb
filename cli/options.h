// The dumper's command line.
#pragma once

#include <optional>
#include <string>

namespace wad::cli {

struct Options {
  // The output form; people's lines when none of these is set.
  bool json = false;
  bool summary = false;
  bool po = false;
  bool csv = false;
  bool body = false;
  bool help = false;
  bool version = false;
  std::optional<int> entry;
  std::optional<int> subfile;
  std::string encoding;  // the code page's name; empty for the default
  std::string output;    // -o FILE; empty for standard output
  std::string archive;
};

extern const char kUsage[];

// Parses argv; on a usage error returns nothing and sets `error`.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);

}  // namespace wad::cli
