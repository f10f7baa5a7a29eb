/*
 * Turns the bytes of a PO file into a TranslationFile in one pass over its lines. readLine sorts
 * each line by how it begins; startField and continueField undo the quoting into one block of
 * strings and record each field as a span of that block. A blank line, a comment or keyword that
 * starts another message, or the end of the input closes the message through finish, and keep then
 * checks it and stores it or reads it as the header. The first error ends the parse and leaves its
 * place and reason in the caller's string.
 */
#include "po_reader.h"

#include <cstring>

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

// Writes one character at a time at the end of the file's block of strings,
// which is as large as the file: what a quoted string holds, its escapes
// undone, is never longer than the string in the file.
class BlockWriter {
 public:
  explicit BlockWriter(TranslationStrings& strings) : strings_(strings) {}

  // False, with nothing written, when the run is larger than the room left in the block.
  bool append(const char* p, size_t n) {
    if (n > strings_.room()) return false;
    if (n == 0) return true;  // an empty file's block has no memory at all
    std::memcpy(strings_.end(), p, n);
    strings_.grew(n);
    return true;
  }
  bool put(char c) { return append(&c, 1); }

 private:
  TranslationStrings& strings_;
};

// One quoted string, `"..."` and nothing after it but white space, appended
// to `out` with its escapes undone. Returns the reason it cannot be read, or
// an empty string.
std::string appendQuoted(std::string_view s, BlockWriter& out) {
  static constexpr const char* kFull = "a string longer than its file";
  s = trimmed(s);
  if (s.size() < 2 || s.front() != '"') return "a string in double quotes is expected";
  size_t i = 1;
  while (true) {
    // The characters up to the next quote or backslash, appended at once.
    const size_t run = findFirstOf<'"', '\\'>(s, i);
    if (!out.append(s.data() + i, run - i)) return kFull;
    i = run;
    if (i >= s.size()) return "the string has no closing double quote";
    const char c = s[i++];
    if (c == '"') break;
    // A backslash as the very last character has nothing to escape, so the string counts as
    // unclosed.
    if (i >= s.size()) return "the string has no closing double quote";
    const char e = s[i++];
    // Zero means that no single-letter escape matched. None of them stands for a NUL, and \0 is
    // read by the octal branch below.
    char plain = 0;
    switch (e) {
      case 'n':
        plain = '\n';
        break;
      case 't':
        plain = '\t';
        break;
      case 'r':
        plain = '\r';
        break;
      case 'a':
        plain = '\a';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'v':
        plain = '\v';
        break;
      case '\\':
      case '"':
      case '\'':
      case '?':
        plain = e;
        break;
      default:
        break;
    }
    if (plain != 0) {
      if (!out.put(plain)) return kFull;
      continue;
    }
    if (e >= '0' && e <= '7') {
      int value = e - '0';
      // At most two more digits are taken, so \1234 is \123 (83, the letter S) followed by a plain
      // 4.
      for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k)
        value = value * 8 + (s[i++] - '0');
      // Three octal digits can reach \777, which is 511, but each escape must give one byte.
      if (value > 0xFF) return "an octal escape above \\377";
      if (!out.put(char(value))) return kFull;
      continue;
    }
    if (e == 'x' && i < s.size() && hexValue(s[i]) >= 0) {
      int value = 0;
      // Takes as many hex digits as follow, as C does: \x0041 is 65, while \x41B comes to 1051 and
      // is refused. Checking the range at each digit also keeps a long run from overflowing the
      // int.
      while (i < s.size() && hexValue(s[i]) >= 0) {
        value = value * 16 + hexValue(s[i++]);
        if (value > 0xFF) return "a \\x escape above \\xFF";
      }
      // One escape gives one byte, so a character may need several: \xC3\xA9 is one letter in
      // UTF-8. That is why keep checks the encoding only once the whole string is put together.
      if (!out.put(char(value))) return kFull;
      continue;
    }
    // An \x with no hex digit after it ends here too, as do \8 and \9.
    return std::string("an unknown escape \\") + e;
  }
  if (!trimmed(s.substr(i)).empty()) return "text after the closing double quote";
  return "";
}

enum class Field { kNone, kContext, kId, kPlural, kString };

// Where a string lies in the file's block of strings.
struct Span {
  // Offsets of the first byte and of the one past the last. A field that was never given stays 0
  // to 0 and reads as empty.
  size_t start = 0, end = 0;
};

// What is known of the message in progress. Flags arrive before its first keyword, so fuzzy may be
// set while line, the line of its first msgctxt or msgid, is still 0.
struct Message {
  bool fuzzy = false;
  bool hasContext = false, hasId = false, hasString = false, plural = false;
  Span context, id, string;
  int line = 0;
};

// Serves a single parse: the result is moved out at the end, and the header mark and the known
// contexts are not reset.
class PoParser {
 public:
  PoParser(std::string_view fileName, std::string& error) : fileName_(fileName), error_(error) {}

  std::optional<TranslationFile> parse(std::string_view bytes) {
    // The mark has to go first, or the first line would match neither a comment nor a keyword.
    bytes = withoutByteOrderMark(bytes);
    file_.strings = std::make_shared<TranslationStrings>(bytes.size());
    // A template's message, its comments included, takes a few hundred bytes.
    file_.messages.reserve(likelyMessages(bytes.size(), 512));
    contextLines_.reserve(likelyMessages(bytes.size(), 512));
    int line = 0;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string_view::npos) end = bytes.size();
      std::string_view text = bytes.substr(start, end - start);
      // isSpace does not count a carriage return, so one left here would be refused as text after
      // the closing quote.
      if (text.ends_with('\r')) text.remove_suffix(1);
      start = end + 1;
      if (!readLine(++line, text)) return std::nullopt;
    }
    // The last message needs no blank line after it, so it is closed here.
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
    // Also forgets the current field, so a quoted line after a blank one is refused rather than
    // joined to the message before.
    if (t.empty()) return finish(line);
    // Has to come before the test for comments in general, which would end a message that already
    // has its msgstr.
    if (t.starts_with("#~") || t.starts_with("#|")) return true;  // obsolete, previous
    if (t.front() == '#') {
      // A comment belongs to the next message: the one before ends here.
      if (current_.hasString && !finish(line)) return false;
      if (t.starts_with("#,")) readFlags(t.substr(2));
      return true;
    }
    if (t.front() == '"') return continueField(line, t);
    // A quote ends the keyword as well, so msgid"a" without a space is read.
    const size_t keywordEnd = t.find_first_of(" \t\"");
    const std::string_view keyword = t.substr(0, keywordEnd);
    const std::string_view rest = keywordEnd == std::string_view::npos ? "" : t.substr(keywordEnd);
    if (keyword == "msgctxt" || keyword == "msgid") {
      // Messages need no blank line between them: a keyword after a msgstr starts the next one. A
      // msgctxt after a msgid does so too, and finish then reports the msgid that has no msgstr.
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
      // Only noted here; the message is read on, and keep refuses it under the line where it
      // began.
      current_.plural = true;
      return startField(line, Field::kPlural, rest);
    }
    if (keyword == "msgstr" || keyword.starts_with("msgstr[")) {
      if (!current_.hasId) return fail(line, "msgstr without msgid");
      // A plural message may have msgstr[0], msgstr[1] and so on, so repeats pass here and leave
      // the refusal to keep.
      if (current_.hasString && !current_.plural)
        return fail(line, "a second msgstr in one message");
      current_.hasString = true;
      return startField(line, Field::kString, rest);
    }
    return fail(line, "a line that is neither a comment, a keyword nor a string");
  }

  // From "fuzzy, max-length:2" only fuzzy is kept; other flags are passed over.
  void readFlags(std::string_view flags) {
    while (!flags.empty()) {
      const size_t comma = flags.find(',');
      if (trimmed(flags.substr(0, comma)) == "fuzzy") current_.fuzzy = true;
      if (comma == std::string_view::npos) break;
      flags.remove_prefix(comma + 1);
    }
  }

  // The span a field's strings go to; a field's lines follow one another,
  // so its strings lie one after another in the block.
  Span* fieldSpan(Field field) {
    switch (field) {
      case Field::kContext:
        return &current_.context;
      case Field::kId:
        return &current_.id;
      case Field::kString:
        return &current_.string;
      case Field::kPlural:
        return &plural_;
      case Field::kNone:
        break;
    }
    return nullptr;
  }

  bool startField(int line, Field field, std::string_view rest) {
    field_ = field;
    // Starts an empty span at the end of the block, and each quoted line then moves only its end.
    // With 10 bytes in the block, an empty string, "ab" and "cd" give a start of 10 and ends of
    // 10, 12 and 14, which reads as abcd.
    if (Span* span = fieldSpan(field)) span->start = span->end = file_.strings->size();
    return continueField(line, rest);
  }

  bool continueField(int line, std::string_view quoted) {
    Span* span = fieldSpan(field_);
    if (!span) return fail(line, "a string that follows no keyword");
    BlockWriter out(*file_.strings);
    const std::string reason = appendQuoted(quoted, out);
    span->end = file_.strings->size();
    return reason.empty() || fail(line, reason);
  }

  // The block holds every field read so far, so what lies after the start is cut to the span's own
  // length.
  std::string_view text(const Span& span) const {
    return file_.strings->since(span.start).substr(0, span.end - span.start);
  }

  // Ends the message in progress, if any.
  bool finish(int line) {
    (void)line;
    field_ = Field::kNone;
    const bool read = keep(current_);
    // Cleared whatever keep returned, so that no flag, span or line number reaches the next
    // message.
    current_ = {};
    return read;
  }

  bool keep(const Message& m) {
    // Also the case at the second of two blank lines, where nothing was begun.
    if (!m.hasId && !m.hasContext) {
      // Flags with no message after them (a comment block alone) are dropped.
      return true;
    }
    if (!m.hasId) return fail(m.line, "msgctxt without msgid");
    if (!m.hasString) return fail(m.line, "msgid without msgstr");
    if (m.plural)
      return fail(m.line, "plural forms (msgid_plural): a text of an archive has one form");
    const std::string_view context = text(m.context), id = text(m.id), string = text(m.string);
    // Checked after the escapes are undone, since octal and hex escapes can make bytes that the
    // file's own text does not show.
    for (const std::string_view s : {context, id, string}) {
      if (!isUtf8(s)) return fail(m.line, "a string that is not UTF-8");
    }
    // The header is the message with an empty msgid and no msgctxt, so it must be recognized
    // before a missing context becomes an error.
    if (!m.hasContext && id.empty()) return readHeader(m.line, string);
    if (!m.hasContext) return fail(m.line, "a message without msgctxt: texts are named by context");
    if (const int first = contextLines_.firstLine(context, m.line)) {
      return fail(m.line, "the context \"" + std::string(context) + "\" again (first at line " +
                              std::to_string(first) + ")");
    }
    file_.messages.push_back({context, id, string, m.fuzzy, m.line});
    return true;
  }

  // The header's msgstr holds one "Name: value" on each line. Lines without a colon and unknown
  // names are passed over, and a name given twice keeps its last value.
  bool readHeader(int line, std::string_view header) {
    if (sawHeader_) return fail(line, "a second header");
    sawHeader_ = true;
    while (!header.empty()) {
      const size_t end = header.find('\n');
      const std::string_view field = header.substr(0, end);
      header = end == std::string_view::npos ? "" : header.substr(end + 1);
      // Only the first colon divides, so a value may hold colons itself.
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
        // Compared in capitals, so utf-8 passes. CHARSET is the word gettext's templates carry
        // until a charset is filled in.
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
  // The field that a line holding only a quoted string continues; kNone between messages.
  Field field_ = Field::kNone;
  Span plural_;  // read, then refused with its message
  bool sawHeader_ = false;
  ContextLines contextLines_;  // of views into the block
};

}  // namespace

std::optional<TranslationFile> readPo(std::string_view bytes, std::string_view fileName,
                                      std::string& error) {
  return PoParser(fileName, error).parse(bytes);
}

}  // namespace wad::exporting
