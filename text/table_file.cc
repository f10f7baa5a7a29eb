/*
 * Reads a table file into a CharacterTable, or gives an error that names the file and, for a bad
 * line, its number and the reason. readTableFile limits the size and passes the contents on to
 * parseTableFile, which cuts them into lines and feeds them in order to one Reader. The Reader
 * chooses the kind of entry by the first character, and add checks it against the bytes and labels
 * of earlier lines. Helpers throw a Refusal, which parseTableFile catches to stop at once, so a
 * file gives a whole table or none.
 */
#include "table_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <map>
#include <string_view>

#include "code_page.h"

namespace wad::text {
namespace {

// A refusal of the line being read.
struct Refusal {
  // Holds no place: parseTableFile puts the file's name and line number in front.
  std::string reason;
};

std::string utf8Of(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) appendUtf8(c, out);
  return out;
}

std::string bytesOfHex(std::u32string_view hex) {
  if (hex.empty()) throw Refusal{"the entry has no hex digits"};
  auto digit = [](char32_t c) {
    if (c >= U'0' && c <= U'9') return int(c - U'0');
    if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
    return -1;
  };
  // Digits are checked before the count, so a mistyped character is named as such and not reported
  // as an odd number of digits.
  for (char32_t c : hex) {
    if (digit(c) < 0)
      throw Refusal{"\"" + utf8Of(hex) + "\" is not hex digits; the line does not parse"};
  }
  if (hex.size() % 2 != 0) throw Refusal{"\"" + utf8Of(hex) + "\" has an odd number of hex digits"};
  std::string bytes;
  // Two digits make a byte: "8140" gives 81 and 40.
  for (size_t i = 0; i < hex.size(); i += 2) bytes += char(digit(hex[i]) * 16 + digit(hex[i + 1]));
  return bytes;
}

// Takes the "\n"s that end `text` off it and counts them.
uint8_t takeLineBreaks(std::u32string& text) {
  int breaks = 0;
  // The file spells a break as a backslash and an "n", hence two characters each: "Yes\n\n" leaves
  // "Yes" and counts 2. The limit keeps the count within uint8_t, and breaks beyond it stay in the
  // text.
  while (text.size() >= 2 && text.ends_with(U"\\n") && breaks < 255) {
    text.resize(text.size() - 2);
    ++breaks;
  }
  return uint8_t(breaks);
}

bool isLabel(std::u32string_view label) {
  if (label.empty()) return false;
  // Letters and digits of any script pass. Commas and "$" do not, which keeps a label apart from
  // its parameters and from "[$XX]".
  for (char32_t c : label) {
    if (!QChar::isLetterOrNumber(c)) return false;
  }
  return true;
}

// "[label]" or, in the older dialect, "<label>"; `older` says which was read.
std::u32string labelOf(std::u32string_view written, bool& older) {
  // The size test comes first because front() needs a character and the cut below takes off two.
  // "<>" passes here and is refused as an empty label.
  older = written.size() >= 2 && written.front() == U'<' && written.back() == U'>';
  const bool newer = written.size() >= 2 && written.front() == U'[' && written.back() == U']';
  if (!older && !newer)
    throw Refusal{"a label is written \"[label]\", not \"" + utf8Of(written) + "\""};
  const std::u32string_view label = written.substr(1, written.size() - 2);
  if (!isLabel(label)) throw Refusal{"label \"" + utf8Of(label) + "\" is not letters and digits"};
  return std::u32string(label);
}

// `list` starts at the comma after the label. For ",%X,%D", `at` goes from 0 to 3 to 6 and reads
// "%X", then "%D". A comma at the end leaves an empty parameter, which is refused.
std::vector<TableEntry::Parameter> parametersOf(std::u32string_view list) {
  std::vector<TableEntry::Parameter> out;
  size_t at = 0;
  while (at < list.size()) {
    const size_t next = std::min(list.find(U',', at + 1), list.size());
    const std::u32string_view p = list.substr(at + 1, next - at - 1);
    // The width is not kept, so "%X" and "%2X" give the same kind.
    if (p == U"%X" || p == U"%2X" || p == U"%x" || p == U"%2x")
      out.push_back(TableEntry::Parameter::kHex);
    else if (p == U"%D" || p == U"%d")
      out.push_back(TableEntry::Parameter::kDecimal);
    else if (p == U"%B" || p == U"%b")
      out.push_back(TableEntry::Parameter::kBinary);
    else
      throw Refusal{"parameter \"" + utf8Of(p) + "\" is none of %X, %2X, %D, %B"};
    at = next;
  }
  return out;
}

class Reader {
 public:
  explicit Reader(std::string name) : name_(std::move(name)) {}

  // Reads one line into the entries; throws Refusal.
  void read(std::u32string line, int number) {
    if (line.empty() || line[0] == U'#') return;
    if (line.find_first_not_of(U" \t") == std::u32string::npos) return;
    TableEntry entry;
    entry.line = number;
    // The first "=" ends the hex, so a text may hold others: "3D==" makes the byte 3D spell "=".
    const size_t equals = line.find(U'=');
    switch (line[0]) {
      case U'!':
      case U'@':
        throw Refusal{"table switching (\"!\" and \"@\" lines) is not supported"};
      case U'*':
        if (equals != std::u32string::npos) throw Refusal{"\"*\" is followed by hex digits only"};
        warn(number, "\"*HEX\" is the older form of \"HEX=\\n\"");
        entry.bytes = bytesOfHex(std::u32string_view(line).substr(1));
        entry.text = U"\n";
        return add(std::move(entry));
      case U'/':
        entry.kind = TableEntry::Kind::kEnd;
        if (equals == std::u32string::npos) {
          warn(number, "\"/HEX\" is the older form of \"/HEX=[end]\"");
          entry.bytes = bytesOfHex(std::u32string_view(line).substr(1));
          entry.text = U"end";
          // This form names no label, and labels must be unique. The first such line gets "end",
          // and a later "/FF" gets "endFF".
          if (labels_.contains(entry.text))
            for (char c : hexOf(entry.bytes)) entry.text += char32_t(c);
          return add(std::move(entry));
        }
        return readLabelled(std::move(entry), line, equals);
      case U'$':
        entry.kind = TableEntry::Kind::kControl;
        if (equals == std::u32string::npos) throw Refusal{"the entry has no \"=\""};
        return readLabelled(std::move(entry), line, equals);
      default:
        break;
    }
    if (equals == std::u32string::npos) throw Refusal{"the entry has no \"=\""};
    entry.bytes = bytesOfHex(std::u32string_view(line).substr(0, equals));
    std::u32string text = line.substr(equals + 1);
    // Returns before add, so the bytes stay free for another line. Their hex has been checked by
    // then.
    if (text.size() == 5 && text.starts_with(U"<$") && text.back() == U'>') {
      warn(number, "\"HEX=<$XX>\" is the older form of a byte shown as \"[$XX]\"; left out");
      return;
    }
    // Breaks at the end must come off before those inside become real line breaks, or none would
    // be left to count. "A\nB\n" keeps one break between A and B and has lineBreaks 1.
    entry.lineBreaks = takeLineBreaks(text);
    for (size_t at = text.find(U"\\n"); at != std::u32string::npos; at = text.find(U"\\n", at))
      text.replace(at, 2, U"\n");
    // "FE=\n" has lost its break to the count by now, so the break is put back as the text.
    if (text.empty()) {
      // Only line breaks: the entry is a line break.
      text.assign(entry.lineBreaks, U'\n');
      // Without this the same breaks would count both as text and as layout.
      entry.lineBreaks = 0;
    }
    if (text.empty()) throw Refusal{"the entry has no text after \"=\""};
    if (text.find_first_of(U"[]") != std::u32string::npos)
      throw Refusal{"a text holds no \"[\" or \"]\" (those are for labels)"};
    entry.text = std::move(text);
    add(std::move(entry));
  }

  std::vector<TableEntry> entries;
  std::vector<std::string> warnings;

 private:
  // appendUnmapped writes "$81$40" for two bytes, and dropping the "$" leaves "8140".
  static std::string hexOf(const std::string& bytes) {
    std::string hex;
    for (char b : bytes) appendUnmapped(Bytes(reinterpret_cast<const uint8_t*>(&b), 1), hex);
    std::erase(hex, '$');
    return hex;
  }

  void readLabelled(TableEntry entry, const std::u32string& line, size_t equals) {
    // Skips the "/" or "$" in front: in "$05=[color]" the "=" is at 3, so two characters are read.
    entry.bytes = bytesOfHex(std::u32string_view(line).substr(1, equals - 1));
    std::u32string rest = line.substr(equals + 1);
    // The breaks end the line, after any parameters, so they are taken off before the label and
    // the list are split.
    entry.lineBreaks = takeLineBreaks(rest);
    size_t labelEnd = rest.find(U',');
    if (labelEnd == std::u32string::npos) labelEnd = rest.size();
    bool older = false;
    entry.text = labelOf(std::u32string_view(rest).substr(0, labelEnd), older);
    if (older) warn(entry.line, "\"<label>\" is the older form of \"[label]\"");
    if (labelEnd != rest.size()) {
      if (entry.kind != TableEntry::Kind::kControl)
        throw Refusal{"only control codes (\"$HEX=\") have parameters"};
      // The comma goes along, as parametersOf expects it at the start.
      entry.parameters = parametersOf(std::u32string_view(rest).substr(labelEnd));
    }
    add(std::move(entry));
  }

  void add(TableEntry entry) {
    // When the bytes are already there, emplace leaves the old line number, which the refusal then
    // names.
    const auto [same, added] = lines_.emplace(entry.bytes, entry.line);
    if (!added)
      throw Refusal{"the same hex " + hexOf(entry.bytes) + " as line " +
                    std::to_string(same->second)};
    // Texts may repeat under different bytes, and the encoder then takes the shortest. Labels may
    // not, even between an end and a control code.
    if (entry.kind != TableEntry::Kind::kText) {
      const auto [label, fresh] = labels_.emplace(entry.text, entry.line);
      if (!fresh)
        throw Refusal{"label \"" + utf8Of(entry.text) + "\" is used on line " +
                      std::to_string(label->second) + " too"};
    }
    entries.push_back(std::move(entry));
  }

  void warn(int line, const std::string& what) {
    warnings.push_back(name_ + ":" + std::to_string(line) + ": " + what);
  }

  std::string name_;
  std::map<std::string, int> lines_;      // of each byte sequence
  std::map<std::u32string, int> labels_;  // of each label
};

}  // namespace

TableFileResult parseTableFile(const QByteArray& contents, const std::string& name) {
  TableFileResult result;
  Reader reader(name);
  QByteArrayView rest(contents);
  // The byte order mark is cut from the view alone; the hash below still covers the whole
  // contents.
  if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
  int number = 0;
  while (!rest.isEmpty()) {
    // Blank lines and comments count too, so the numbers match those in an editor.
    ++number;
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r') ++end;
    const QByteArrayView raw = rest.first(end);
    // "\r\n" is passed as one line end, and a single "\r" or "\n" as one each.
    qsizetype next = end;
    if (next < rest.size())
      next += rest[next] == '\r' && next + 1 < rest.size() && rest[next + 1] == '\n' ? 2 : 1;
    rest = rest.sliced(next);
    // A new decoder for each line keeps a bad byte from affecting the lines after it.
    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString: decode gives a lazy result that is converted on assignment, and
    // hasError() below knows of bad bytes only after that.
    const QString line = utf8.decode(raw);
    try {
      if (utf8.hasError()) throw Refusal{"the line is not UTF-8"};
      reader.read(charactersOf(line), number);
    } catch (const Refusal& refusal) {
      result.error = name + ":" + std::to_string(number) + ": " + refusal.reason;
      return result;
    }
  }
  // Reached after the last line has been read, so a refused file returns its error without
  // warnings.
  result.warnings = std::move(reader.warnings);
  const QByteArray hash = QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex();
  result.table.emplace(name, hash.toStdString(), std::move(reader.entries));
  return result;
}

TableFileResult readTableFile(const std::string& path) {
  TableFileResult result;
  QFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = "cannot read table file " + path + ": " + file.errorString().toStdString();
    return result;
  }
  // Asking for one byte more than the limit shows that a file is too large without reading the
  // rest of it.
  const QByteArray contents = file.read(kMaxTableFileBytes + 1);
  if (contents.size() > kMaxTableFileBytes) {
    result.error = "table file " + path + " is larger than 16 MiB; no table is that large";
    return result;
  }
  // A read that fails partway can still return some bytes, and without this test they would be
  // parsed as a shorter table.
  if (file.error() != QFileDevice::NoError) {
    result.error = "cannot read table file " + path + ": " + file.errorString().toStdString();
    return result;
  }
  return parseTableFile(contents, QFileInfo(file).fileName().toStdString());
}

}  // namespace wad::text
