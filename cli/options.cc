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

namespace wad::cli {

const char kUsage[] =
    "usage: wadtexts [--json | --summary | --po | --csv | --body | --decoded]\n"
    "                [--encoding NAME] [--entry E [--subfile N]]\n"
    "                [--find TEXT [--regex] [--case-sensitive]] [--explain] [-q]\n"
    "                [-o FILE] [--] ARCHIVE...\n"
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
    "                device, FIFO or socket (/dev/null, /dev/stdout) is written straight into\n"
    "  -h, --help    this text\n"
    "  -V, --version the version, and the commit it was built from\n"
    "  --            what follows is an archive, even when it starts with a dash\n"
    "Options take their value as --entry 2, --entry=2, -o FILE or -oFILE.\n"
    "Exit status: 0 scan complete, 1 scan failed (or --entry E not listed), 2 usage error,\n"
    "130 interrupted (Ctrl+C); with several archives the worst of them.\n";

const char kTryHelp[] = "Try 'wadtexts --help'\n";

namespace {

bool parseNumber(std::string_view text, int low, int high, int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= low && out <= high;
}

// Each byte one character and back again: a path or a text keeps its bytes,
// whatever the locale and whether or not they are UTF-8.
QString fromBytes(const char* arg) { return QString::fromLatin1(arg); }
std::string toBytes(const QString& arg) { return arg.toLatin1().toStdString(); }

// Why an option's value is wanted, by the option's name.
std::string needs(const std::string& option) {
  if (option == "--encoding") return option + " needs a code page name";
  if (option == "-o" || option == "--output") return option + " needs a file name";
  if (option == "--find") return option + " needs a text to find";
  return option + " needs a number";
}

// What QCommandLineParser found wrong, in one line of ours.
std::string parseError(const QCommandLineParser& parser) {
  if (!parser.unknownOptionNames().isEmpty()) {
    const std::string name = toBytes(parser.unknownOptionNames().front());
    return "unknown option " + std::string(name.size() == 1 ? "-" : "--") + name;
  }
  // "Missing value after '--entry'." or "Unexpected value after '--json=1'."
  const QString text = parser.errorText();
  const qsizetype open = text.indexOf('\'');
  const std::string option = toBytes(text.mid(open + 1, text.lastIndexOf('\'') - open - 1));
  if (text.startsWith(QStringLiteral("Missing value"))) return needs(option);
  return option.substr(0, option.find('=')) + " takes no value";
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << fromBytes(argv[i]);
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption json(QStringLiteral("json")), summary(QStringLiteral("summary")),
      po(QStringLiteral("po")), csv(QStringLiteral("csv")), body(QStringLiteral("body")),
      decoded(QStringLiteral("decoded")), regex(QStringLiteral("regex")),
      caseSensitive(QStringLiteral("case-sensitive")), explain(QStringLiteral("explain")),
      quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}),
      help(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
      version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
  const QCommandLineOption encoding(QStringLiteral("encoding"), {}, QStringLiteral("NAME")),
      entry(QStringLiteral("entry"), {}, QStringLiteral("E")),
      subfile(QStringLiteral("subfile"), {}, QStringLiteral("N")),
      find(QStringLiteral("find"), {}, QStringLiteral("TEXT")),
      output({QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("FILE"));
  parser.addOptions({json, summary, po, csv, body, decoded, regex, caseSensitive, explain, quiet,
                     help, version, encoding, entry, subfile, find, output});
  if (!parser.parse(args)) {
    error = parseError(parser);
    return std::nullopt;
  }

  Options o;
  o.json = parser.isSet(json);
  o.summary = parser.isSet(summary);
  o.po = parser.isSet(po);
  o.csv = parser.isSet(csv);
  o.body = parser.isSet(body);
  o.decoded = parser.isSet(decoded);
  o.regex = parser.isSet(regex);
  o.caseSensitive = parser.isSet(caseSensitive);
  o.explain = parser.isSet(explain);
  o.quiet = parser.isSet(quiet);
  o.help = parser.isSet(help);
  o.version = parser.isSet(version);
  for (const QString& a : parser.positionalArguments()) o.archives.push_back(toBytes(a));

  // A text option given empty is as if its value were missing; given twice,
  // the last one counts.
  for (const auto& [option, name, field] :
       {std::tuple{&encoding, "--encoding", &o.encoding}, std::tuple{&output, "-o", &o.output},
        std::tuple{&find, "--find", &o.find}}) {
    if (!parser.isSet(*option)) continue;
    *field = toBytes(parser.value(*option));
    if (field->empty()) {
      error = needs(name);
      return std::nullopt;
    }
  }
  for (const auto& [option, name, what] :
       {std::tuple{&entry, "--entry", "entry"}, std::tuple{&subfile, "--subfile", "subfile"}}) {
    if (parser.values(*option).size() > 1) {
      error = std::string(name) + " given twice: one " + what + " at a time";
      return std::nullopt;
    }
  }
  if (parser.isSet(entry)) {
    // E, or E_N: the tool's own label for subfile N of entry E.
    const std::string value = toBytes(parser.value(entry));
    const size_t underscore = value.find('_');
    int number = 0;
    if (!parseNumber(std::string_view(value).substr(0, underscore), 1, kDirectoryRows, number)) {
      error = "--entry takes an entry number 1..256";
      return std::nullopt;
    }
    o.entry = number;
    if (underscore != std::string::npos) {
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
    if (!parseNumber(toBytes(parser.value(subfile)), 1, kMaxSubfiles, number)) {
      error = "--subfile takes a subfile number 1..5";
      return std::nullopt;
    }
    o.subfile = number;
  }

  if (o.help || o.version) return o;
  if (o.archives.empty()) {
    error = "no archive given";
    return std::nullopt;
  }
  std::string forms;  // the forms given, "--json and --po"
  for (const auto& [given, name] : {std::pair{o.json, "--json"}, std::pair{o.summary, "--summary"},
                                    std::pair{o.po, "--po"}, std::pair{o.csv, "--csv"}}) {
    if (!given) continue;
    if (!forms.empty()) {
      error = forms + " and " + name + " do not go together";
      return std::nullopt;
    }
    forms = name;
  }
  // --body and --decoded choose the people's lines' form; the other forms have
  // their own, but JSON takes the decoded form as a field of its own.
  if (o.body && o.decoded) {
    error = "--body and --decoded do not go together";
    return std::nullopt;
  }
  if (o.body && !forms.empty()) {
    error = forms + " and --body do not go together";
    return std::nullopt;
  }
  if (o.decoded && !forms.empty() && !o.json) {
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
  if (o.regex) {
    const text::TextMatcher matcher(QString::fromUtf8(o.find), true);
    if (!matcher.isValid()) {
      error = "--find: bad regular expression \"" + o.find + "\": " + matcher.error().toStdString();
      return std::nullopt;
    }
  }
  if (o.explain && (o.po || o.csv)) {
    error = forms + " and --explain do not go together";
    return std::nullopt;
  }
  // A translator's file names each text by its archive and place, and needs
  // each name once: the same archive twice would give every message twice.
  if (o.po || o.csv) {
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
  return o;
}

}  // namespace wad::cli
