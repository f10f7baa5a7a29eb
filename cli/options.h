// The dumper's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "printer.h"

namespace wad::cli {

struct Options {
  // --json, --summary, --po, --csv; --body and --decoded for people's lines,
  // --decoded with --json for a JSON field.
  exporting::Form form = exporting::Form::kLines;
  bool help = false;
  bool version = false;
  std::optional<int> entry;  // --entry E (or E_N, which sets the subfile too)
  std::optional<int> subfile;
  std::string encoding;  // the code page's name; empty for the default
  std::string table;     // --table FILE: a table file in place of a code page
  std::string output;    // -o FILE (--output=FILE); empty for standard output
  // -o DIR/ (a name that ends in "/"), --po or --csv only: one template per
  // archive in DIR, named after the archive (exporting::templateName).
  bool outputFolder = false;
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
  // --apply FILE: a translation (PO or CSV) put into a new archive (-o) or
  // only planned (--plan); --grow lets subfiles grow, --use-fuzzy applies
  // fuzzy messages too.
  std::string apply;
  bool plan = false;
  bool grow = false;
  bool useFuzzy = false;
  // --diff A B: what changed from one archive to the other.
  bool diff = false;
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
