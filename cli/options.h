// The dumper's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wad::cli {

struct Options {
  // The output form; people's lines when none of these is set.
  bool json = false;
  bool summary = false;
  bool po = false;
  bool csv = false;
  bool body = false;
  bool decoded = false;  // the decoded form: in people's lines, or a JSON field
  bool help = false;
  bool version = false;
  std::optional<int> entry;  // --entry E (or E_N, which sets the subfile too)
  std::optional<int> subfile;
  std::string encoding;  // the code page's name; empty for the default
  std::string output;    // -o FILE (--output=FILE); empty for standard output
  // --find TEXT: only the texts that hold TEXT in any form, in any letter
  // case; with --regex, TEXT is a regular expression. Empty: every text.
  std::string find;
  bool regex = false;
  // With --find: letter case counts.
  bool caseSensitive = false;
  // Why rows are not listed and subfiles have no text table (people's lines,
  // --json or --summary).
  bool explain = false;
  // No progress line on a terminal.
  bool quiet = false;
  std::vector<std::string> archives;  // one or more, in the order given
};

extern const char kUsage[];
// What follows a usage error's one line.
extern const char kTryHelp[];

// Exit statuses; with several archives the dumper exits with the highest.
constexpr int kCompleteStatus = 0;
constexpr int kFailedStatus = 1;
constexpr int kUsageStatus = 2;
constexpr int kInterruptedStatus = 130;  // 128 + SIGINT, as shells report it

// Parses argv; on a usage error returns nothing and sets `error` to one line
// that names the problem.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);

}  // namespace wad::cli
