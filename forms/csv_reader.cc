#include "csv_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "translation_text.h"

namespace wad::exporting {
namespace {

// Reads RFC 4180 rows one at a time, counting the file's lines. The fields
// go to the file's block of strings, which is as large as the file: a field,
// its quotes undone, is never longer than it is in the file.
class CsvRows {
 public:
  CsvRows(std::string_view bytes, TranslationStrings& strings) : bytes_(bytes), strings_(strings) {}

  bool atEnd() const { return pos_ >= bytes_.size(); }
  int line() const { return line_; }

  // The next row's fields, views into the block; false with `reason` set
  // when it cannot be read.
  bool next(std::vector<std::string_view>& fields, std::string& reason) {
    fields.clear();
    size_t start = strings_.size();
    const auto endField = [&] {
      fields.push_back(strings_.since(start));
      start = strings_.size();
    };
    const auto append = [&](const char* p, size_t n) {
      if (n > strings_.room()) return false;
      if (n == 0) return true;  // an empty file's block has no memory at all
      std::memcpy(strings_.end(), p, n);
      strings_.grew(n);
      return true;
    };
    static constexpr const char* kFull = "a field longer than its file";
    bool quoted = false, wasQuoted = false;
    while (pos_ < bytes_.size()) {
      // The characters up to the next one that means something, at once.
      const size_t run = pos_;
      if (quoted) {
        pos_ = findFirstOf<'"', '\n', '\r'>(bytes_, pos_);
      } else if (!wasQuoted) {
        pos_ = findFirstOf<'"', ',', '\n', '\r'>(bytes_, pos_);
      }
      if (!append(bytes_.data() + run, pos_ - run)) {
        reason = kFull;
        return false;
      }
      if (pos_ >= bytes_.size()) break;
      const char* c = bytes_.data() + pos_++;
      bool kept = true;
      if (quoted) {
        if (*c == '"') {
          if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
            kept = append(c, 1);
            ++pos_;
          } else {
            quoted = false;
          }
        } else if (*c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') {
          // A line break inside a field that a conversion of the file's line
          // ends made CRLF: our files spell a text's CR [$0D], never raw.
          ++pos_;
          ++line_;
          kept = append("\n", 1);
        } else {
          if (*c == '\n') ++line_;
          kept = append(c, 1);
        }
        if (!kept) {
          reason = kFull;
          return false;
        }
        continue;
      }
      if (*c == '"') {
        if (wasQuoted || strings_.size() != start) {
          reason = "a double quote inside a field that is not quoted";
          return false;
        }
        quoted = wasQuoted = true;
      } else if (*c == ',') {
        endField();
        wasQuoted = false;
      } else if (*c == '\n' || (*c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n')) {
        if (*c == '\r') ++pos_;
        ++line_;
        endField();
        return true;
      } else if (wasQuoted) {
        reason = "text after a quoted field's closing double quote";
        return false;
      } else if (!append(c, 1)) {
        reason = kFull;
        return false;
      }
    }
    if (quoted) {
      reason = "a quoted field with no closing double quote";
      return false;
    }
    endField();
    return true;
  }

 private:
  std::string_view bytes_;
  TranslationStrings& strings_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

std::optional<TranslationFile> readCsv(std::string_view bytes, std::string_view fileName,
                                       std::string& error) {
  bytes = withoutByteOrderMark(bytes);
  TranslationFile file;
  file.strings = std::make_shared<TranslationStrings>(bytes.size());
  CsvRows rows(bytes, *file.strings);
  std::vector<std::string_view> fields;
  std::string reason;
  auto fail = [&](int line, std::string_view why) {
    error = placeError(fileName, line, why);
    return std::nullopt;
  };
  if (rows.atEnd()) return fail(1, "no header row");
  if (!rows.next(fields, reason)) return fail(rows.line(), reason);
  int context = -1, source = -1, target = -1, fuzzy = -1;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (auto [name, column] : {std::pair{"context", &context}, std::pair{"source", &source},
                                std::pair{"target", &target}, std::pair{"fuzzy", &fuzzy}}) {
      if (fields[i] == name && *column < 0) *column = int(i);
    }
  }
  if (context < 0 || source < 0 || target < 0)
    return fail(1, "the header row lacks a context, source or target column");
  const size_t needed = size_t(std::max({context, source, target, fuzzy})) + 1;

  ContextLines contextLines;  // of views into the block
  // A row holds a context, the text twice and a few short columns.
  file.messages.reserve(likelyMessages(bytes.size(), 128));
  contextLines.reserve(likelyMessages(bytes.size(), 128));
  while (!rows.atEnd()) {
    const int line = rows.line();
    if (!rows.next(fields, reason)) return fail(rows.line(), reason);
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    if (fields.size() < needed) return fail(line, "a row with fewer fields than the header");
    for (const std::string_view f : fields) {
      if (!isUtf8(f)) return fail(line, "a field that is not UTF-8");
    }
    std::string flag(fuzzy >= 0 ? fields[size_t(fuzzy)] : "");
    for (char& c : flag) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!flag.empty() && flag != "true" && flag != "false")
      return fail(line, "fuzzy is \"" + std::string(fields[size_t(fuzzy)]) + "\", not True or False");
    const std::string_view name = fields[size_t(context)];
    if (name.empty()) return fail(line, "a row without a context: texts are named by context");
    if (const int first = contextLines.firstLine(name, line)) {
      return fail(line, "the context \"" + std::string(name) + "\" again (first at line " +
                            std::to_string(first) + ")");
    }
    file.messages.push_back(
        {name, fields[size_t(source)], fields[size_t(target)], flag == "true", line});
  }
  return file;
}

}  // namespace wad::exporting
