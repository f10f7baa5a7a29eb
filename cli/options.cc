/*
 * Turns the command line into an Options, or into one line that says what is wrong with it.
 * Arguments become QStrings byte for byte, QCommandLineParser splits them, and the values are then
 * copied out and range-checked. Checks on combinations follow, and the output form is chosen last,
 * when at most one choice is left. The first problem found ends the parse, so the order of the
 * checks decides which message the user sees. Later checks rely on earlier ones, such as the
 * single form name that their messages quote.
 */
#include "options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <string_view>
#include <tuple>
#include <utility>

#include "archive_format.h"
#include "text_matcher.h"
#include "text_notes.h"

namespace wad::cli {

// The limits 1..256 and 1..5 are written out here and in the error messages, while the checks use
// kDirectoryRows and kMaxSubfiles. A change to those constants has to be made in the texts as
// well.
const char kUsage[] =
    "usage: wadtexts [--json | --summary | --po | --csv | --body | --decoded]\n"
    "                [--encoding NAME | --table FILE] [--entry E [--subfile N]]\n"
    "                [--find TEXT [--regex] [--case-sensitive]] [--explain] [-q]\n"
    "                [-o FILE] [--] ARCHIVE...\n"
    "       wadtexts --apply FILE (-o NEW | --plan) [--grow] [--use-fuzzy] [--json]\n"
    "                [--encoding NAME | --table FILE] ARCHIVE\n"
    "       wadtexts --diff [--json] [--encoding NAME] ARCHIVE ARCHIVE\n"
    "       wadtexts -h | -V\n"
    "  Scans WAD archives and prints every text found, by entry and subfile.\n"
    "  Several archives are scanned in parallel and printed whole, in the order given.\n"
    "  --json        one JSON object per line (entry, subfile, text, outcome)\n"
    "  --summary     per entry, the text count of each subfile (\"-\": no text table);\n"
    "                with --find, the count of texts found\n"
    "  --po          a gettext template (POT) for translators, one message per text\n"
    "  --csv         CSV for translators (translate-toolkit and Weblate columns)\n"
    "  --body        show each text's body instead of its escaped form\n"
    "  --decoded     show each whole text decoded from its code page (\\xHH: a control\n"
    "                or unmapped byte, \\\\: a backslash); with --json, a \"decoded\" field\n"
    "  --encoding NAME\n"
    "                the code page of the bodies (windows-1251 when not given; aliases\n"
    "                such as cp1251, cp866, latin1, sjis, utf8 work too)\n"
    "  --table FILE  decode with a character table file (.tbl) instead of a code page;\n"
    "                bytes it has no entry for are [$XX], control codes [label]\n"
    "  --entry E     only entry E (1..256); E_N (as in 2_1): subfile N of entry E\n"
    "  --subfile N   with --entry, only subfile N (1..5)\n"
    "  --find TEXT   only the texts that hold TEXT, in any letter case, in any form\n"
    "                (escaped, body or decoded)\n"
    "  --regex       with --find, TEXT is a regular expression (Perl-like; \\w, \\b and\n"
    "                [[:alpha:]] know every script's letters)\n"
    "  --case-sensitive\n"
    "                with --find, letter case counts\n"
    "  --explain     also say why each row is not listed and each subfile has no text table\n"
    "  -q, --quiet   no progress line on a terminal\n"
    "  -o, --output FILE\n"
    "                write to FILE, whole or not at all, instead of standard output; a\n"
    "                device, FIFO or socket (/dev/null, /dev/stdout) is written straight into;\n"
    "                -o DIR/ with --po or --csv: one template per archive, DIR/NAME.pot or .csv\n"
    "  --apply FILE  put the translations of FILE (PO, or CSV when it ends in .csv) into\n"
    "                a new archive, -o NEW; the archive read is never changed\n"
    "  --plan        with --apply, print where each translated text will go; write nothing\n"
    "  --grow        with --apply, let a subfile grow for texts that find no room\n"
    "  --use-fuzzy   with --apply, apply fuzzy messages too\n"
    "  --diff        list the texts that changed, appeared or went from the first\n"
    "                archive to the second, and the entries that moved\n"
    "  -h, --help    this text\n"
    "  -V, --version the version, and the commit it was built from\n"
    "  --            what follows is an archive, even when it starts with a dash\n"
    "Options take their value as --entry 2, --entry=2, -o FILE or -oFILE.\n"
    "Exit status: 0 scan complete (or written, planned), 1 scan failed (or --entry E not\n"
    "listed, or --apply refused: nothing written), 2 usage error,\n"
    "130 interrupted (Ctrl+C); with several archives the worst of them.\n";

const char kTryHelp[] = "Try 'wadtexts --help'\n";

namespace {

// Accepts the whole text or nothing: "5x" fails because ptr stops before the end, and "", " 5" and
// "+5" fail in from_chars. `out` can change even when the result is false: "300" with a high of
// 256 leaves 300 there, so callers use it after success alone.
bool parseNumber(std::string_view text, int low, int high, int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= low && out <= high;
}

// Each byte one character and back again: a path or a text keeps its bytes,
// whatever the locale and whether or not they are UTF-8.
QString fromBytes(const char* arg) { return QString::fromLatin1(arg); }
// Undoes fromBytes. It loses nothing as long as the string came from there, since Latin-1 has no
// place for characters above U+00FF.
std::string toBytes(const QString& arg) { return arg.toLatin1().toStdString(); }

// Why an option's value is wanted, by the option's name.
std::string needs(const std::string& option) {
  if (option == "--encoding") return option + " needs a code page name";
  if (option == "-o" || option == "--output" || option == "--apply")
    return option + " needs a file name";
  if (option == "--table") return option + " needs a table file";
  if (option == "--find") return option + " needs a text to find";
  // What is left are the options that take a number, --entry and --subfile; a new option with
  // another kind of value needs a line above.
  return option + " needs a number";
}

// What QCommandLineParser found wrong, in one line of ours.
std::string parseError(const QCommandLineParser& parser) {
  // Unknown names are looked at first, because they come as a list and need no reading of the
  // message text. A name of one letter gets one dash, a longer one two.
  if (!parser.unknownOptionNames().isEmpty()) {
    const std::string name = toBytes(parser.unknownOptionNames().front());
    return "unknown option " + std::string(name.size() == 1 ? "-" : "--") + name;
  }
  // "Missing value after '--entry'." or "Unexpected value after '--json=1'."
  const QString text = parser.errorText();
  // Reads the option out of Qt's English wording, which a translated message would not match.
  // Searching for the last quote from the end keeps a value that itself holds a quote in one
  // piece. From '--json=1' this takes --json=1, and the cut at "=" below leaves "--json takes no
  // value".
  const qsizetype open = text.indexOf('\'');
  const std::string option = toBytes(text.mid(open + 1, text.lastIndexOf('\'') - open - 1));
  if (text.startsWith(QStringLiteral("Missing value"))) return needs(option);
  return option.substr(0, option.find('=')) + " takes no value";
}

// The output forms as given on the command line, before one form is chosen.
struct FormsGiven {
  // parseOptions fills these by position. All are bool, so a changed order would still compile and
  // mix up the forms.
  bool json = false, summary = false, po = false, csv = false, body = false, decoded = false;
};

// --apply and --diff: each with its own archives and the options it takes.
bool checkRoundTrip(const Options& o, const FormsGiven& f, std::string& error) {
  // When both are given, --apply is the command and --diff is then reported as the option that
  // does not fit.
  const char* command = !o.apply.empty() ? "--apply" : o.diff ? "--diff" : nullptr;
  if (!command) {
    // Without a command these three would be silently ignored, so they are refused. With --diff
    // the list below refuses them.
    for (const auto& [given, name] : {std::pair{o.plan, "--plan"}, std::pair{o.grow, "--grow"},
                                      std::pair{o.useFuzzy, "--use-fuzzy"}}) {
      if (given) {
        error = std::string(name) + " needs --apply";
        return false;
      }
    }
    return true;
  }
  // The first match is the one reported. --json is absent because both commands take it.
  // --subfile, --regex and --case-sensitive are absent too: each needs an option refused here, and
  // parseOptions turns them down later for lacking it.
  for (const auto& [given, name] :
       {std::pair{o.diff && !o.apply.empty(), "--diff"}, std::pair{f.summary, "--summary"},
        std::pair{f.po, "--po"}, std::pair{f.csv, "--csv"}, std::pair{f.body, "--body"},
        std::pair{f.decoded, "--decoded"}, std::pair{!o.find.empty(), "--find"},
        std::pair{o.entry.has_value(), "--entry"}, std::pair{o.explain, "--explain"},
        std::pair{o.diff && (o.plan || o.grow || o.useFuzzy), "--plan, --grow or --use-fuzzy"},
        std::pair{o.diff && !o.output.empty(), "-o"}}) {
    if (given) {
      error = std::string(command) + " and " + name + " do not go together";
      return false;
    }
  }
  // runDiff reads archives 0 and 1 without looking at the count, so it depends on this check.
  if (o.diff) {
    if (o.archives.size() == 2) return true;
    error = "--diff needs two archives";
    return false;
  }
  if (o.archives.size() != 1) {
    error = "--apply takes one archive";
    return false;
  }
  // Exactly one of --plan and -o must be given. With --plan alone both sides are true, with -o
  // alone both are false; both options or neither make the sides differ, and `plan` then tells
  // which message fits.
  if (o.plan == o.output.empty()) return true;
  error = o.plan ? "--plan writes nothing: it takes no -o" : "--apply needs -o FILE or --plan";
  return false;
}

}  // namespace

// Syntax and number errors are reported even next to --help: "--help --entry 999" fails. The
// checks on combinations come after the return for --help and --version.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
  QStringList args;
  // argv[0] goes in as well, because QCommandLineParser::parse takes the first string for the
  // program's name and skips it.
  for (int i = 0; i < argc; ++i) args << fromBytes(argv[i]);
  QCommandLineParser parser;
  // Letters after one dash are short options: -qh means -q -h, and -oFILE gives -o its value. A
  // long name after a single dash, such as -json, is therefore not --json.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption json(QStringLiteral("json")), summary(QStringLiteral("summary")),
      po(QStringLiteral("po")), csv(QStringLiteral("csv")), body(QStringLiteral("body")),
      decoded(QStringLiteral("decoded")), regex(QStringLiteral("regex")),
      caseSensitive(QStringLiteral("case-sensitive")), explain(QStringLiteral("explain")),
      quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}),
      help(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
      version(QStringList{QStringLiteral("V"), QStringLiteral("version")}),
      plan(QStringLiteral("plan")), grow(QStringLiteral("grow")),
      useFuzzy(QStringLiteral("use-fuzzy")), diff(QStringLiteral("diff"));
  const QCommandLineOption encoding(QStringLiteral("encoding"), {}, QStringLiteral("NAME")),
      table(QStringLiteral("table"), {}, QStringLiteral("FILE")),
      entry(QStringLiteral("entry"), {}, QStringLiteral("E")),
      subfile(QStringLiteral("subfile"), {}, QStringLiteral("N")),
      find(QStringLiteral("find"), {}, QStringLiteral("TEXT")),
      output({QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("FILE")),
      apply(QStringLiteral("apply"), {}, QStringLiteral("FILE"));
  // An option has to be in this list to be known on the command line; declaring it above is not
  // enough.
  parser.addOptions({json,    summary, po,   csv,     body,     decoded, regex, caseSensitive,
                     explain, quiet,   help, version, encoding, table,   entry, subfile,
                     find,    output,  plan, grow,    useFuzzy, diff,    apply});
  if (!parser.parse(args)) {
    error = parseError(parser);
    return std::nullopt;
  }

  Options o;
  const bool isJson = parser.isSet(json);
  const bool isSummary = parser.isSet(summary);
  const bool isPo = parser.isSet(po);
  const bool isCsv = parser.isSet(csv);
  const bool isBody = parser.isSet(body);
  const bool isDecoded = parser.isSet(decoded);
  o.regex = parser.isSet(regex);
  o.caseSensitive = parser.isSet(caseSensitive);
  o.explain = parser.isSet(explain);
  o.quiet = parser.isSet(quiet);
  o.help = parser.isSet(help);
  o.version = parser.isSet(version);
  o.plan = parser.isSet(plan);
  o.grow = parser.isSet(grow);
  o.useFuzzy = parser.isSet(useFuzzy);
  o.diff = parser.isSet(diff);
  for (const QString& a : parser.positionalArguments()) o.archives.push_back(toBytes(a));

  // A text option given empty is as if its value were missing; given twice,
  // the last one counts.
  for (const auto& [option, name, field] :
       {std::tuple{&encoding, "--encoding", &o.encoding}, std::tuple{&table, "--table", &o.table},
        std::tuple{&output, "-o", &o.output}, std::tuple{&find, "--find", &o.find},
        std::tuple{&apply, "--apply", &o.apply}}) {
    // A field left empty means "not given" in all the checks below and in main. That holds because
    // an option given with an empty value is refused here.
    if (!parser.isSet(*option)) continue;
    *field = toBytes(parser.value(*option));
    if (field->empty()) {
      error = needs(name);
      return std::nullopt;
    }
  }
  for (const auto& [option, name, what] :
       {std::tuple{&entry, "--entry", "entry"}, std::tuple{&subfile, "--subfile", "subfile"}}) {
    // value() would quietly take the last of several, and the user would see one entry where two
    // were asked for.
    if (parser.values(*option).size() > 1) {
      error = std::string(name) + " given twice: one " + what + " at a time";
      return std::nullopt;
    }
  }
  if (parser.isSet(entry)) {
    // E, or E_N: the tool's own label for subfile N of entry E.
    const std::string value = toBytes(parser.value(entry));
    // Without an underscore this is npos, and the substr below takes the whole value. "2_1" gives
    // entry 2 and subfile 1; "2_" and "2_1_3" fail at the second number, the one empty and the
    // other not read to its end.
    const size_t underscore = value.find('_');
    int number = 0;
    if (!parseNumber(std::string_view(value).substr(0, underscore), 1, kDirectoryRows, number)) {
      error = "--entry takes an entry number 1..256";
      return std::nullopt;
    }
    // Stored before the subfile is parsed, since that reuses `number`.
    o.entry = number;
    if (underscore != std::string::npos) {
      // Refused even when both name the same subfile, so that neither has to win over the other.
      if (parser.isSet(subfile)) {
        error = "--subfile given twice: one subfile at a time";
        return std::nullopt;
      }
      if (!parseNumber(std::string_view(value).substr(underscore + 1), 1, kMaxSubfiles, number)) {
        error = "--entry " + value + ": the subfile after _ is a number 1..5";
        return std::nullopt;
      }
      o.subfile = number;
    }
  }
  if (parser.isSet(subfile)) {
    int number = 0;
    // The string that toBytes makes lives until the end of this condition, long enough for the
    // view that parseNumber takes.
    if (!parseNumber(toBytes(parser.value(subfile)), 1, kMaxSubfiles, number)) {
      error = "--subfile takes a subfile number 1..5";
      return std::nullopt;
    }
    o.subfile = number;
  }

  // Help and version need no archive, so they leave before the checks that ask for one. The form
  // is still at its default then.
  if (o.help || o.version) return o;
  if (o.archives.empty()) {
    error = "no archive given";
    return std::nullopt;
  }
  if (!o.encoding.empty() && !o.table.empty()) {
    error = "--encoding and --table do not go together: a table file is the encoding";
    return std::nullopt;
  }
  // This comes before the checks on forms, so "--diff --po" is answered in terms of --diff.
  if (!checkRoundTrip(o, {isJson, isSummary, isPo, isCsv, isBody, isDecoded}, error))
    return std::nullopt;
  std::string forms;  // the forms given, "--json and --po"
  for (const auto& [given, name] : {std::pair{isJson, "--json"}, std::pair{isSummary, "--summary"},
                                    std::pair{isPo, "--po"}, std::pair{isCsv, "--csv"}}) {
    if (!given) continue;
    // A second form ends the parse, so after the loop `forms` is empty or holds one name. "--json
    // --po --csv" reports --json and --po.
    if (!forms.empty()) {
      error = forms + " and " + name + " do not go together";
      return std::nullopt;
    }
    forms = name;
  }
  // --body and --decoded choose the people's lines' form; the other forms have
  // their own, but JSON takes the decoded form as a field of its own.
  if (isBody && isDecoded) {
    error = "--body and --decoded do not go together";
    return std::nullopt;
  }
  if (isBody && !forms.empty()) {
    error = forms + " and --body do not go together";
    return std::nullopt;
  }
  // JSON is let through here, and the form chosen at the end then becomes kJsonDecoded.
  if (isDecoded && !forms.empty() && !isJson) {
    error = forms + " and --decoded do not go together";
    return std::nullopt;
  }
  if (o.regex && o.find.empty()) {
    error = "--regex needs --find";
    return std::nullopt;
  }
  if (o.caseSensitive && o.find.empty()) {
    error = "--case-sensitive needs --find";
    return std::nullopt;
  }
  // The pattern is compiled here to test it, so a bad one is a usage error before any archive is
  // scanned. ArchiveOutput requires a valid pattern and counts on this.
  if (o.regex) {
    const text::TextMatcher matcher(QString::fromUtf8(o.find), true);
    if (!matcher.isValid()) {
      error = "--find: bad regular expression \"" + o.find + "\": " + matcher.error().toStdString();
      return std::nullopt;
    }
  }
  if (o.explain && (isPo || isCsv)) {
    error = forms + " and --explain do not go together";
    return std::nullopt;
  }
  // A translator's file names each text by its archive's file name and place,
  // and needs each name once: the same archive twice would give every message
  // twice, and -o DIR/ one template file per name.
  if (isPo || isCsv) {
    // Tested on the path itself, because o.outputFolder is not set until further down. The names
    // compared are those that must be unique: template files in a folder, archive names in a
    // shared file.
    const bool folder = o.output.ends_with('/');
    auto nameOf = [&](const std::string& path) {
      return folder ? exporting::templateName(path, isPo) : exporting::archiveFileName(path);
    };
    for (size_t i = 0; i < o.archives.size(); ++i) {
      // Looks among the archives before this one, so an archive never matches itself. For i = 0
      // the range is empty and find_if returns its end, which the next test reads as no match.
      const auto same =
          std::find_if(o.archives.begin(), o.archives.begin() + long(i),
                       [&](const std::string& a) { return nameOf(a) == nameOf(o.archives[i]); });
      if (same == o.archives.begin() + long(i)) continue;
      // `same` is the earlier archive of the pair. Equal paths are called a repeat; different
      // paths that come to one name are both shown, since the user has to tell them apart.
      error = forms + ": " +
              (*same == o.archives[i] ? o.archives[i] + " is given twice"
                                      : *same + " and " + o.archives[i] + " have one name") +
              "; each text must have one context";
      return std::nullopt;
    }
  }
  // -o DIR/: one template per archive, named after it.
  if (o.output.ends_with('/')) {
    if (!isPo && !isCsv) {
      error = "-o " + o.output + " writes one template per archive: it needs --po or --csv";
      return std::nullopt;
    }
    // main goes by this flag to make a TemplateFolder; without it, the path would be opened as a
    // single output file.
    o.outputFolder = true;
  }
  // An entry given as E_N sets both fields, so what fails here is --subfile on its own.
  if (o.subfile && !o.entry) {
    error = "--subfile needs --entry";
    return std::nullopt;
  }
  using exporting::Form;
  // The checks above leave one flag set at most, except for --json with --decoded, which is why
  // `isDecoded` is asked inside the JSON branch. The order of the other branches does not matter,
  // and no flag at all gives kLines.
  o.form = isJson      ? (isDecoded ? Form::kJsonDecoded : Form::kJson)
           : isSummary ? Form::kSummary
           : isPo      ? Form::kPo
           : isCsv     ? Form::kCsv
           : isBody    ? Form::kBodyLines
           : isDecoded ? Form::kDecodedLines
                       : Form::kLines;
  return o;
}

}  // namespace wad::cli
