#include "po_reader.h"

#include <unordered_map>

#include "translation_text.h"

namespace wad::exporting {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One quoted string, `"..."` and nothing after it but white space, appended
// to `out` with its escapes undone. Returns the reason it cannot be read, or
// an empty string.
std::string appendQuoted(std::string_view s, std::string& out) {
  s = trimmed(s);
  if (s.size() < 2 || s.front() != '"') return "a string in double quotes is expected";
  size_t i = 1;
  while (true) {
    // The characters up to the next quote or backslash, appended at once.
    size_t run = i;
    while (run < s.size() && s[run] != '"' && s[run] != '\\') ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= s.size()) return "the string has no closing double quote";
    const char c = s[i++];
    if (c == '"') break;
    if (i >= s.size()) return "the string has no closing double quote";
    const char e = s[i++];
    switch (e) {
      case 'n':
        out += '\n';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 'a':
        out += '\a';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'v':
        out += '\v';
        continue;
      case '\\':
      case '"':
      case '\'':
      case '?':
        out += e;
        continue;
      default:
        break;
    }
    if (e >= '0' && e <= '7') {
      int value = e - '0';
      for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k)
        value = value * 8 + (s[i++] - '0');
      if (value > 0xFF) return "an octal escape above \\377";
      out += char(value);
      continue;
    }
    if (e == 'x' && i < s.size() && hexValue(s[i]) >= 0) {
      int value = 0;
      while (i < s.size() && hexValue(s[i]) >= 0) {
        value = value * 16 + hexValue(s[i++]);
        if (value > 0xFF) return "a \\x escape above \\xFF";
      }
      out += char(value);
      continue;
    }
    return std::string("an unknown escape \\") + e;
  }
  if (!trimmed(s.substr(i)).empty()) return "text after the closing double quote";
  return "";
}

enum class Field { kNone, kContext, kId, kPlural, kString };

struct Message {
  bool fuzzy = false;
  bool hasContext = false, hasId = false, hasString = false, plural = false;
  std::string context, id, string;
  int line = 0;

  void clear() {
    fuzzy = hasContext = hasId = hasString = plural = false;
    context.clear();
    id.clear();
    string.clear();
    line = 0;
  }
};

class PoParser {
 public:
  PoParser(std::string_view fileName, std::string& error) : fileName_(fileName), error_(error) {}

  std::optional<TranslationFile> parse(std::string_view bytes) {
    bytes = withoutByteOrderMark(bytes);
    int line = 0;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string_view::npos) end = bytes.size();
      std::string_view text = bytes.substr(start, end - start);
      if (text.ends_with('\r')) text.remove_suffix(1);
      start = end + 1;
      if (!readLine(++line, text)) return std::nullopt;
    }
    if (!finish(line)) return std::nullopt;
    return std::move(file_);
  }

 private:
  bool fail(int line, std::string_view reason) {
    error_ = placeError(fileName_, line, reason);
    return false;
  }

  bool readLine(int line, std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.empty()) return finish(line);
    if (t.starts_with("#~") || t.starts_with("#|")) return true;  // obsolete, previous
    if (t.front() == '#') {
      // A comment belongs to the next message: the one before ends here.
      if (current_.hasString && !finish(line)) return false;
      if (t.starts_with("#,")) readFlags(t.substr(2));
      return true;
    }
    if (t.front() == '"') return continueField(line, t);
    const size_t keywordEnd = t.find_first_of(" \t\"");
    const std::string_view keyword = t.substr(0, keywordEnd);
    const std::string_view rest = keywordEnd == std::string_view::npos ? "" : t.substr(keywordEnd);
    if (keyword == "msgctxt" || keyword == "msgid") {
      if ((current_.hasString || (keyword == "msgctxt" && current_.hasId)) && !finish(line))
        return false;
      if (current_.line == 0) current_.line = line;
      if (keyword == "msgctxt") {
        if (current_.hasContext || current_.hasId) return fail(line, "msgctxt where it cannot be");
        current_.hasContext = true;
        return startField(line, Field::kContext, rest);
      }
      if (current_.hasId) return fail(line, "a second msgid in one message");
      current_.hasId = true;
      return startField(line, Field::kId, rest);
    }
    if (keyword == "msgid_plural") {
      if (!current_.hasId) return fail(line, "msgid_plural without msgid");
      current_.plural = true;
      return startField(line, Field::kPlural, rest);
    }
    if (keyword == "msgstr" || keyword.starts_with("msgstr[")) {
      if (!current_.hasId) return fail(line, "msgstr without msgid");
      if (current_.hasString && !current_.plural)
        return fail(line, "a second msgstr in one message");
      current_.hasString = true;
      return startField(line, Field::kString, rest);
    }
    return fail(line, "a line that is neither a comment, a keyword nor a string");
  }

  void readFlags(std::string_view flags) {
    while (!flags.empty()) {
      const size_t comma = flags.find(',');
      if (trimmed(flags.substr(0, comma)) == "fuzzy") current_.fuzzy = true;
      if (comma == std::string_view::npos) break;
      flags.remove_prefix(comma + 1);
    }
  }

  std::string* fieldText(Field field) {
    switch (field) {
      case Field::kContext:
        return &current_.context;
      case Field::kId:
        return &current_.id;
      case Field::kString:
        return &current_.string;
      case Field::kPlural:
        return &scratch_;
      case Field::kNone:
        break;
    }
    return nullptr;
  }

  bool startField(int line, Field field, std::string_view rest) {
    field_ = field;
    return continueField(line, rest);
  }

  bool continueField(int line, std::string_view quoted) {
    std::string* target = fieldText(field_);
    if (!target) return fail(line, "a string that follows no keyword");
    const std::string reason = appendQuoted(quoted, *target);
    return reason.empty() || fail(line, reason);
  }

  // Ends the message in progress, if any.
  bool finish(int line) {
    (void)line;
    field_ = Field::kNone;
    const bool read = keep(current_);
    // The strings keep their room for the next message: each message then
    // costs one allocation per string kept, not one per doubling.
    current_.clear();
    return read;
  }

  bool keep(const Message& m) {
    if (!m.hasId && !m.hasContext) {
      // Flags with no message after them (a comment block alone) are dropped.
      return true;
    }
    if (!m.hasId) return fail(m.line, "msgctxt without msgid");
    if (!m.hasString) return fail(m.line, "msgid without msgstr");
    if (m.plural)
      return fail(m.line, "plural forms (msgid_plural): a text of an archive has one form");
    for (const std::string* s : {&m.context, &m.id, &m.string}) {
      if (!isUtf8(*s)) return fail(m.line, "a string that is not UTF-8");
    }
    if (!m.hasContext && m.id.empty()) return readHeader(m.line, m.string);
    if (!m.hasContext) return fail(m.line, "a message without msgctxt: texts are named by context");
    const auto [it, added] = contextLines_.emplace(m.context, m.line);
    if (!added) {
      return fail(m.line, "the context \"" + m.context + "\" again (first at line " +
                              std::to_string(it->second) + ")");
    }
    file_.messages.push_back({m.context, m.id, m.string, m.fuzzy, m.line});
    return true;
  }

  bool readHeader(int line, std::string_view header) {
    if (sawHeader_) return fail(line, "a second header");
    sawHeader_ = true;
    while (!header.empty()) {
      const size_t end = header.find('\n');
      const std::string_view field = header.substr(0, end);
      header = end == std::string_view::npos ? "" : header.substr(end + 1);
      const size_t colon = field.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = trimmed(field.substr(0, colon));
      const std::string_view value = trimmed(field.substr(colon + 1));
      if (name == "X-Wadtexts-Code-Page") file_.codePage = value;
      if (name == "X-Wadtexts-Archive-SHA-256") file_.archiveSha256 = value;
      if (name == "X-Wadtexts-Table") file_.table = value;
      if (name == "X-Wadtexts-Table-SHA256") file_.tableSha256 = value;
      if (name == "Content-Type") {
        const size_t at = value.find("charset=");
        if (at == std::string_view::npos) continue;
        std::string charset(trimmed(value.substr(at + 8)));
        for (char& c : charset) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (charset != "UTF-8" && charset != "CHARSET")
          return fail(line, "the charset is " + charset + ", not UTF-8 (msgconv --to-code=UTF-8)");
      }
    }
    return true;
  }

  std::string_view fileName_;
  std::string& error_;
  TranslationFile file_;
  Message current_;
  Field field_ = Field::kNone;
  std::string scratch_;
  bool sawHeader_ = false;
  std::unordered_map<std::string, int> contextLines_;
};

}  // namespace

std::optional<TranslationFile> readPo(std::string_view bytes, std::string_view fileName,
                                      std::string& error) {
  return PoParser(fileName, error).parse(bytes);
}

}  // namespace wad::exporting
