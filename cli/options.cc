#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "archive_format.h"
#include "text_matcher.h"

namespace wad::cli {

const char kUsage[] =
    "usage: wadtexts [--json | --summary | --po | --csv | --body | --decoded]\n"
    "                [--encoding NAME] [--entry E [--subfile N]] [--find TEXT [--regex]]\n"
    "                [--explain] [--quiet] [-o FILE] ARCHIVE...\n"
    "  Scans WAD archives and prints every text found, by entry and subfile.\n"
    "  Several archives are scanned in parallel and printed whole, in the order given.\n"
    "  --json        one JSON object per line (entry, subfile, text, outcome)\n"
    "  --summary     per entry, the text count of each subfile (\"-\": no text table)\n"
    "  --po          a gettext template (POT) for translators, one message per text\n"
    "  --csv         CSV for translators (translate-toolkit and Weblate columns)\n"
    "  --body        show each text's body instead of its escaped form\n"
    "  --decoded     show each whole text decoded from its code page (\\xHH: a control\n"
    "                or unmapped byte, \\\\: a backslash); with --json, a \"decoded\" field\n"
    "  --encoding NAME\n"
    "                the code page of the bodies (windows-1251 when not given)\n"
    "  --entry E     only entry E (1..256)\n"
    "  --subfile N   with --entry, only subfile N (1..5)\n"
    "  --find TEXT   only the texts that hold TEXT, in any letter case, in any form\n"
    "                (escaped, body or decoded)\n"
    "  --regex       with --find, TEXT is a regular expression (Perl-like)\n"
    "  --explain     also say why each row is not listed and each subfile has no text table\n"
    "  --quiet       no progress line on a terminal\n"
    "  -o FILE       write to FILE, whole or not at all, instead of standard output\n"
    "  --help        this text\n"
    "  --version     the version, and the commit it was built from\n"
    "Exit status: 0 scan complete, 1 scan failed, 2 usage error, 130 interrupted (Ctrl+C);\n"
    "with several archives the worst of them.\n";

const char kTryHelp[] = "Try 'wadtexts --help'\n";

namespace {

bool parseNumber(const char* text, int low, int high, int& out) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && ptr == end && out >= low && out <= high;
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
  Options o;
  bool json = false, summary = false, po = false, csv = false, body = false, decoded = false;
  bool onlyPaths = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An empty argument is a path too: one that cannot be opened.
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      o.archives.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPaths = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--body") {
      body = true;
    } else if (arg == "--decoded") {
      decoded = true;
    } else if (arg == "--regex") {
      o.regex = true;
    } else if (arg == "--summary") {
      summary = true;
    } else if (arg == "--po") {
      po = true;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--explain") {
      o.explain = true;
    } else if (arg == "--quiet" || arg == "-q") {
      o.quiet = true;
    } else if (arg == "--encoding" || arg == "-o" || arg == "--find") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = arg + (arg == "--encoding" ? " needs a code page name"
                       : arg == "-o"       ? " needs a file name"
                                           : " needs a text to find");
        return std::nullopt;
      }
      (arg == "--encoding" ? o.encoding : arg == "-o" ? o.output : o.find) = argv[++i];
    } else if (arg == "--entry" || arg == "--subfile") {
      if (i + 1 >= argc) {
        error = arg + " needs a number";
        return std::nullopt;
      }
      int value = 0;
      const bool isEntry = arg == "--entry";
      if ((isEntry ? o.entry : o.subfile).has_value()) {
        error = arg + " given twice: one " + (isEntry ? "entry" : "subfile") + " at a time";
        return std::nullopt;
      }
      if (!parseNumber(argv[++i], 1, isEntry ? kDirectoryRows : kMaxSubfiles, value)) {
        error = arg + (isEntry ? " takes an entry number 1..256" : " takes a subfile number 1..5");
        return std::nullopt;
      }
      (isEntry ? o.entry : o.subfile) = value;
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  if (o.help || o.version) return o;
  if (o.archives.empty()) {
    error = "no archive given";
    return std::nullopt;
  }
  std::string forms;  // the forms given, "--json and --po"
  for (const auto& [given, name] : {std::pair{json, "--json"}, std::pair{summary, "--summary"},
                                    std::pair{po, "--po"}, std::pair{csv, "--csv"}}) {
    if (!given) continue;
    if (!forms.empty()) {
      error = forms + " and " + name + " do not go together";
      return std::nullopt;
    }
    forms = name;
  }
  // --body and --decoded choose the people's lines' form; the other forms have
  // their own, but JSON takes the decoded form as a field of its own.
  if (body && decoded) {
    error = "--body and --decoded do not go together";
    return std::nullopt;
  }
  if (body && !forms.empty()) {
    error = forms + " and --body do not go together";
    return std::nullopt;
  }
  if (decoded && !forms.empty() && !json) {
    error = forms + " and --decoded do not go together";
    return std::nullopt;
  }
  // A summary counts whole subfiles; a find shows texts.
  if (!o.find.empty() && summary) {
    error = "--summary and --find do not go together";
    return std::nullopt;
  }
  if (o.regex && o.find.empty()) {
    error = "--regex needs --find";
    return std::nullopt;
  }
  if (o.regex) {
    const text::TextMatcher matcher(QString::fromUtf8(o.find), true);
    if (!matcher.isValid()) {
      error = "--find: bad regular expression \"" + o.find + "\": " + matcher.error().toStdString();
      return std::nullopt;
    }
  }
  if (o.explain && (po || csv)) {
    error = forms + " and --explain do not go together";
    return std::nullopt;
  }
  // A translator's file names each text by its archive and place, and needs
  // each name once: the same archive twice would give every message twice.
  if (po || csv) {
    for (size_t i = 0; i < o.archives.size(); ++i) {
      if (std::find(o.archives.begin(), o.archives.begin() + long(i), o.archives[i]) ==
          o.archives.begin() + long(i))
        continue;
      error = forms + ": " + o.archives[i] + " is given twice; each text must have one context";
      return std::nullopt;
    }
  }
  if (o.subfile && !o.entry) {
    error = "--subfile needs --entry";
    return std::nullopt;
  }
  using exporting::Form;
  o.form = json      ? (decoded ? Form::kJsonDecoded : Form::kJson)
           : summary ? Form::kSummary
           : po      ? Form::kPo
           : csv     ? Form::kCsv
           : body    ? Form::kBodyLines
           : decoded ? Form::kDecodedLines
                     : Form::kLines;
  return o;
}

}  // namespace wad::cli
